// What the meal step's view reads: the header, the "Included by Default" chips and each section
// with its rows, in the shape the view binds to.
#include "features/product/meal/meal_step.h"

#include "core/backend/kiosk_api.h"
#include "core/config/kiosk_config.h"

#include <algorithm>

namespace {

// Shapes the product and the picks into the maps and lists the view binds to. The section methods
// give what stays fixed, such as titles, limits and row names, while the state methods give what
// changes with the picks and are read again after changed(). The two are matched by position, so
// both must skip the same groups and list rows in the same order. Sides and drinks go through
// countedSection() and countedState(), with a flag choosing the list.
QString priceWhenAbove0(double price)
{
    return price > 0 ? KioskConfig::priceText(price) : QString();
}

// The prefix is added only where the name doesn't already start with "choose" in any case: "Dip"
// becomes "Choose Your Dip", while "choose a dip" stays as it is.
QString chooseGroupTitle(const ChooseGroup& group)
{
    const QString name = group.name.trimmed();
    if (name.toLower().startsWith(QLatin1String("choose")))
        return name;
    return QStringLiteral("Choose Your ") + name;
}

// An optional group with a maximum of 1 or less shows no limits. A minimum of 0 with a maximum of
// 3 gives only "Maximum: 3", and from a minimum of 1 both are shown.
QString chooseGroupLimits(const ChooseGroup& group)
{
    if (group.minChoices <= 0 && group.maxChoices <= 1)
        return {};
    if (group.minChoices < 1)
        return QStringLiteral("Maximum: ") + QString::number(group.maxChoices);
    return QStringLiteral("Minimum: %1  Maximum: %2").arg(group.minChoices).arg(group.maxChoices);
}

// A maximum of 0 is shown as the infinity sign, in line with canIncrease(), which treats it as no
// limit.
QString countedLimits(int minQty, int maxQty)
{
    return QStringLiteral("Minimum: %1  Maximum: %2")
        .arg(minQty)
        .arg(maxQty == 0 ? QStringLiteral("\u221E") : QString::number(maxQty));
}

}  // namespace

QString MealStepState::title() const
{
    return m_inputs.isMeal ? m_inputs.product->name + QStringLiteral(" - Meal") : m_inputs.product->name;
}

QString MealStepState::description() const
{
    return m_inputs.product->description;
}

QString MealStepState::priceText() const
{
    return KioskConfig::priceText(m_inputs.basePrice);
}

QString MealStepState::strikePriceText() const
{
    const std::optional<double>& strike = m_inputs.product->strikePrice;
    // The struck-out price is left out for meals, and when it is absent or not above 0.
    if (m_inputs.isMeal || !strike || *strike <= 0)
        return {};
    return KioskConfig::priceText(*strike);
}

QString MealStepState::imageUrl() const
{
    return KioskApi::resolveMediaUrl(m_inputs.product->image.value_or(QString()));
}

QString MealStepState::primaryLabel() const
{
    return m_inputs.editItem ? QStringLiteral("Update Cart") : QStringLiteral("Add to Cart");
}

QStringList MealStepState::includedChips() const
{
    QStringList chips;
    // An empty summary still splits into one empty part, which the check below drops so that no
    // blank chip appears.
    for (const QString& part : m_inputs.optionsSummary.split(QStringLiteral(", "))) {
        if (!part.trimmed().isEmpty())
            chips.append(part.trimmed());
    }
    const ProductAddon* options = addon();
    // The product's own ingredients are listed only when the sheet passed on no ingredient
    // choices.
    if (options && m_inputs.ingredientOptions.isEmpty()) {
        for (const CustomizeGroup& group : options->customizeGroups) {
            for (const CustomizeIngredientItem& ingredient : group.ingredients)
                chips.append(ingredient.name);
        }
    }
    return chips;
}

QVariantList MealStepState::chooseSections() const
{
    QVariantList sections;
    const ProductAddon* options = addon();
    if (!options)
        return sections;
    for (int groupIndex = 0; groupIndex < options->chooseGroups.size(); ++groupIndex) {
        const ChooseGroup& group = options->chooseGroups[groupIndex];
        // Skipping groups without options makes a section's position differ from its group index.
        // If group 0 is empty and group 1 is not, the first section carries index 1, and that
        // index is what the taps and keys expect.
        if (group.options.isEmpty())
            continue;
        QVariantList rows;
        for (const ChooseOption& option : group.options) {
            rows.append(QVariantMap{{QStringLiteral("name"), option.name},
                                    {QStringLiteral("priceText"), priceWhenAbove0(option.price)}});
        }
        sections.append(QVariantMap{{QStringLiteral("index"), groupIndex},
                                    {QStringLiteral("key"), chooseKey(groupIndex)},
                                    {QStringLiteral("title"), chooseGroupTitle(group)},
                                    {QStringLiteral("limits"), chooseGroupLimits(group)},
                                    {QStringLiteral("showStepper"), group.maxChoices > 1},
                                    {QStringLiteral("rows"), rows}});
    }
    return sections;
}

QVariantList MealStepState::chooseStates() const
{
    QVariantList states;
    const ProductAddon* options = addon();
    if (!options)
        return states;
    for (int groupIndex = 0; groupIndex < options->chooseGroups.size(); ++groupIndex) {
        const ChooseGroup& group = options->chooseGroups[groupIndex];
        // Must stay the same test as in chooseSections(), or the states would be matched to the
        // wrong sections.
        if (group.options.isEmpty())
            continue;
        const IndexMap counts = m_chooseQty.value(groupIndex);
        const bool open = m_openSection == chooseKey(groupIndex);
        // A single group can take another option even when it has a pick, because the new one
        // replaces the old.
        const bool canTake = isSingle(group) || sumOf(counts) < group.maxChoices;
        QStringList chips;
        // A closed section shows its picks as chips; while it is open, the rows show them already.
        if (!open) {
            for (const auto& [option, count] : counts) {
                if (count > 0 && option >= 0 && option < group.options.size()) {
                    chips.append(count > 1 ? group.options[option].name + QStringLiteral(" \u00D7") + QString::number(count)
                                           : group.options[option].name);
                }
            }
        }
        QVariantList rows;
        for (int option = 0; option < group.options.size(); ++option) {
            const int count = counts.value(option, 0);
            // "+" looks enabled only for an option not yet picked that the group can still take.
            rows.append(QVariantMap{{QStringLiteral("quantity"), count},
                                    {QStringLiteral("picked"), count > 0},
                                    {QStringLiteral("plusActive"), count == 0 && canTake}});
        }
        // A group that "Add to Cart" reported stays marked incomplete, even once its minimum is
        // met, until the next tapAdd() resets the mark.
        states.append(QVariantMap{{QStringLiteral("chips"), chips},
                                  {QStringLiteral("complete"), isChooseGroupComplete(groupIndex) && m_errorChooseGroup != groupIndex},
                                  {QStringLiteral("open"), open},
                                  {QStringLiteral("rows"), rows}});
    }
    return states;
}

QVariantMap MealStepState::sidesSection() const
{
    return countedSection(true);
}

QVariantMap MealStepState::drinksSection() const
{
    return countedSection(false);
}

QVariantMap MealStepState::sidesState() const
{
    return countedState(true);
}

QVariantMap MealStepState::drinksState() const
{
    return countedState(false);
}

QVariantMap MealStepState::countedSection(bool isSides) const
{
    const ProductAddon* options = addon();
    // The view gets "present" as false and an empty row list, so both keys exist even without
    // items.
    if (!options || (isSides ? options->sides.isEmpty() : options->drinks.isEmpty()))
        return {{QStringLiteral("present"), false}, {QStringLiteral("rows"), QVariantList()}};
    const int minQty = isSides ? options->sidesMinQty : options->drinksMinQty;
    const int maxQty = isSides ? options->sidesMaxQty : options->drinksMaxQty;
    QVariantList rows;
    // Takes any item type with a name, price and image, so that one lambda serves both lists.
    const auto addRow = [&rows](const auto& item) {
        rows.append(QVariantMap{{QStringLiteral("name"), item.name},
                                {QStringLiteral("priceText"), priceWhenAbove0(item.price)},
                                {QStringLiteral("imageUrl"), KioskApi::resolveMediaUrl(item.image.value_or(QString()))}});
    };
    if (isSides)
        std::for_each(options->sides.begin(), options->sides.end(), addRow);
    else
        std::for_each(options->drinks.begin(), options->drinks.end(), addRow);
    return {{QStringLiteral("present"), true},
            {QStringLiteral("key"), isSides ? sidesKey : drinksKey},
            {QStringLiteral("title"), isSides ? QStringLiteral("Choose your sides") : QStringLiteral("Choose your drinks")},
            {QStringLiteral("limits"), countedLimits(minQty, maxQty)},
            {QStringLiteral("showStepper"), maxQty != 1},
            {QStringLiteral("rows"), rows}};
}

QVariantMap MealStepState::countedState(bool isSides) const
{
    const ProductAddon* options = addon();
    if (!options)
        return {};
    const IndexMap& counts = isSides ? m_sideQty : m_drinkQty;
    const int itemCount = int(isSides ? options->sides.size() : options->drinks.size());
    const int maxQty = isSides ? options->sidesMaxQty : options->drinksMaxQty;
    // Repeats the rule of canIncrease(), because sides() and drinks() hand out writable counts and
    // can't be called from a const method.
    const bool canAdd = maxQty == 0 || sumOf(counts) < maxQty;
    QVariantList rows;
    for (int index = 0; index < itemCount; ++index) {
        const int count = counts.value(index, 0);
        // Unlike in choose groups, "+" stays active on a row that is already picked, as long as
        // the whole list has room. With a maximum of 3 and counts {0: 2}, every row can still take
        // one more.
        rows.append(QVariantMap{{QStringLiteral("quantity"), count},
                                {QStringLiteral("picked"), count > 0},
                                {QStringLiteral("plusActive"), canAdd}});
    }
    // The error marks work as for choose groups: set by a failed "Add to Cart" and kept until the
    // next one.
    const bool complete = isSides ? isSidesComplete() && !m_sidesError : isDrinksComplete() && !m_drinksError;
    return {{QStringLiteral("complete"), complete},
            {QStringLiteral("open"), m_openSection == (isSides ? sidesKey : drinksKey)},
            {QStringLiteral("rows"), rows}};
}
