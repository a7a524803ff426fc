/*
 * Turns the picks of one cart line into the option texts of the customer receipt, in the order the
 * picks arrive. The kind of a pick decides its wording and whether a price follows. Counted picks
 * show the unit price times the count, and neighbouring choices of one group are folded into one
 * line.
 */
#include "printing/customization_lines.h"

namespace {

using PickKind = OptionPick::Kind;

// "Bacon (£1.00)" once, "Bacon x 2 (£2.00)" for more.
QString counted(const ShopDetails& shop, const OptionPick& pick)
{
    if (pick.count == 1)
        return pick.name + getPrice(shop, pick.price);
    return pick.name + QStringLiteral(" x ") + QString::number(pick.count) + getPrice(shop, pick.price * pick.count);
}

// "BBQ (£0.50)" once, "BBQ x3 (£1.50)" for more.
QString choicePart(const ShopDetails& shop, const OptionPick& pick)
{
    if (pick.count == 1)
        return pick.name + getPrice(shop, pick.price);
    return pick.name + QStringLiteral(" x") + QString::number(pick.count) + getPrice(shop, pick.price * pick.count);
}

}  // namespace

QStringList buildCustomizationLines(const ShopDetails& shop, const QList<OptionPick>& picks)
{
    QStringList lines;
    for (qsizetype i = 0; i < picks.size(); ++i) {
        const OptionPick& pick = picks[i];
        switch (pick.kind) {
        case PickKind::size:
            lines << QStringLiteral("Size: ") + pick.name + getPrice(shop, pick.price);
            break;
        case PickKind::spicy:
            // A spicy level prints without a price, even if the pick carries one.
            lines << pick.group + QStringLiteral(": ") + pick.name;
            break;
        case PickKind::crust:
            lines << pick.group + QStringLiteral(": ") + pick.name + getPrice(shop, pick.price);
            break;
        case PickKind::ingredient:
            // The price depends on the choice: an "extra" at 0.50 gets its amount after the
            // bracket, while "remove" at the same price prints just "Onion (Remove)".
            lines << pick.name + QStringLiteral(" (") + capitalised(pick.choice) + QLatin1Char(')') +
                         (pick.choice == QLatin1String("extra") ? getPrice(shop, pick.price) : QString());
            break;
        case PickKind::extra:
            lines << QStringLiteral("Extra ") + counted(shop, pick);
            break;
        case PickKind::choice: {
            // A group's options follow each other and share one line.
            QStringList parts{choicePart(shop, pick)};
            // Advances the outer index through the run, so the loop's own ++i lands on the first
            // pick after it. Picks of groups 2, 2, 3 give two lines; groups 2, 3, 2 give three,
            // since the run ends at a different group.
            while (i + 1 < picks.size() && picks[i + 1].kind == PickKind::choice &&
                   picks[i + 1].groupIndex == pick.groupIndex)
                parts << choicePart(shop, picks[++i]);
            lines << pick.group + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
            break;
        }
        case PickKind::side:
            lines << QStringLiteral("Side: ") + counted(shop, pick);
            break;
        case PickKind::drink:
            lines << QStringLiteral("Drink: ") + counted(shop, pick);
            break;
        }
    }
    return lines;
}

QString getPrice(const ShopDetails& shop, double amount)
{
    // The text brings its own leading space, so callers append it directly and a free option
    // leaves no trailing blank.
    return amount > 0 ? QStringLiteral(" (") + amountText(shop, amount) + QLatin1Char(')') : QString();
}

QString capitalised(const QString& choice)
{
    // An empty choice stays empty, as left and mid both give an empty string for it.
    return choice.left(1).toUpper() + choice.mid(1);
}
