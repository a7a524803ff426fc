/*
 * Turns the picks of one cart line into the option texts of the kitchen ticket, one line per pick.
 * Two flags split the result into preparation lines, which start with a dash, and side and drink
 * lines, which do not. A choice belongs to one part or the other by the name of its group.
 */
#include "printing/kitchen_mod_lines.h"

#include "printing/customization_lines.h"

namespace {

using PickKind = OptionPick::Kind;

// "  +£1.50" for an amount above 0, else nothing.
QString priceStr(const ShopDetails& shop, double amount)
{
    return amount > 0 ? QStringLiteral("  +") + amountText(shop, amount) : QString();
}

// "Cola  +£1.50" once, "Cola x 2  +£3.00" for more.
QString countedMod(const ShopDetails& shop, const OptionPick& pick)
{
    if (pick.count == 1)
        return pick.name + priceStr(shop, pick.price);
    return pick.name + QStringLiteral(" x ") + QString::number(pick.count) + priceStr(shop, pick.price * pick.count);
}

bool isSideOrDrinkGroup(const QString& name)
{
    // Matches anywhere in the name and in any letter case, so "Choose a Side" and "Soft Drinks"
    // both count.
    const QString lower = name.toLower();
    return lower.contains(QLatin1String("side")) || lower.contains(QLatin1String("drink"));
}

}  // namespace

QStringList kitchenModLines(const ShopDetails& shop, const QList<OptionPick>& picks, KitchenModOptions options)
{
    // With default options both parts are on. Setting both flags turns both off and gives an empty
    // list.
    const bool preparation = !options.sidesAndDrinksOnly;
    const bool sidesAndDrinks = !options.excludeSidesAndDrinks;
    const QString dash = QStringLiteral("- ");
    QStringList lines;
    for (const OptionPick& pick : picks) {
        switch (pick.kind) {
        case PickKind::size:
            if (preparation)
                lines << dash + pick.name + priceStr(shop, options.isMeal ? pick.mealPrice : pick.price);
            break;
        case PickKind::spicy:
        case PickKind::crust:
            // The group name and price are left out here, unlike the crust line on the customer
            // receipt.
            if (preparation)
                lines << dash + pick.name;
            break;
        case PickKind::ingredient:
            if (preparation)
                lines << dash + pick.name + QStringLiteral(" (") + capitalised(pick.choice) + QLatin1Char(')');
            break;
        case PickKind::extra:
            if (preparation)
                lines << dash + countedMod(shop, pick);
            break;
        // The group name picks which flag applies: a choice from "Drinks" prints as "Cola" with
        // the sides, one from "Sauces" as "- BBQ" with the preparation lines. Choices are not
        // merged, so two from one group take two lines.
        case PickKind::choice:
            // Side and drink groups print with the sides, without the dash.
            if (isSideOrDrinkGroup(pick.group) ? sidesAndDrinks : preparation)
                lines << (isSideOrDrinkGroup(pick.group) ? QString() : dash) + countedMod(shop, pick);
            break;
        case PickKind::side:
        case PickKind::drink:
            if (sidesAndDrinks)
                lines << countedMod(shop, pick);
            break;
        }
    }
    return lines;
}
