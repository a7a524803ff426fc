/*
 * Turns the index-based selections of a cart line or meal-deal item into named, priced picks by
 * looking each index up in the product's addon. One template serves both kinds of selection and
 * appends category by category, which fixes the order of the result. Indexes outside the menu's
 * lists are dropped before any lookup, so a selection that no longer fits the menu yields fewer
 * picks and not a bad read. Meal deals are first folded into one entry per distinct item, whose
 * selection can then be passed through the same lookup.
 */
#include "printing/option_picks.h"

#include <algorithm>

namespace {

using PickKind = OptionPick::Kind;

// Tests the lower bound too, since stored indexes are signed.
bool inRange(qsizetype index, qsizetype size)
{
    return index >= 0 && index < size;
}

// The valid indexes of a pick list, each once, in the order first picked, with how often.
QList<std::pair<int, int>> countPicks(const QList<int>& picks, qsizetype size)
{
    // With size 3, the picks 2, 0, 2, 7 give (2, twice) and (0, once); 7 is dropped.
    QList<std::pair<int, int>> counted;
    for (const int pick : picks) {
        if (!inRange(pick, size))
            continue;
        const auto known = std::find_if(counted.begin(), counted.end(),
                                        [pick](const std::pair<int, int>& entry) { return entry.first == pick; });
        if (known == counted.end())
            counted.append({pick, 1});
        else
            ++known->second;
    }
    return counted;
}

// Works for any list whose items have a name and a price. Picks follow the order of the quantity
// map, and entries with a quantity of zero or less are left out.
template <typename Items>
void addPortions(QList<OptionPick>& picks, PickKind kind, const Items& items, const std::optional<IndexMap>& quantities)
{
    if (!quantities)
        return;
    for (const auto& [index, quantity] : *quantities) {
        if (quantity > 0 && inRange(index, items.size()))
            picks.append({kind, {}, 0, items[index].name, {}, quantity, items[index].price});
    }
}

void addIngredients(QList<OptionPick>& picks, const ProductAddon& addon, const IngredientChoices& choices)
{
    // With no stored choices every ingredient would read as regular, so the walk can be skipped.
    if (choices.isEmpty())
        return;
    for (qsizetype i = 0; i < addon.customizeGroups.size(); ++i) {
        const QList<CustomizeIngredientItem>& ingredients = addon.customizeGroups[i].ingredients;
        for (qsizetype j = 0; j < ingredients.size(); ++j) {
            // Keys join the group index and the ingredient index: "1_0" is the first ingredient of
            // the second group. A missing key means regular.
            const QString choice = choices.value(QStringLiteral("%1_%2").arg(i).arg(j), QStringLiteral("regular"));
            // The comparison ignores case, but the pick keeps the choice as stored. The
            // ingredient's price is recorded for a removal as well, so a caller that adds up
            // prices must look at the choice first.
            if (choice.toLower() != QLatin1String("regular"))
                picks.append({PickKind::ingredient, {}, 0, ingredients[j].name, choice, 1, ingredients[j].price});
        }
    }
}

void addChoices(QList<OptionPick>& picks, const ProductAddon& addon, const IndexListMap& selections)
{
    for (const auto& [groupIndex, chosen] : selections) {
        // A group index that is out of range drops all the options chosen under it.
        if (!inRange(groupIndex, addon.chooseGroups.size()))
            continue;
        const ChooseGroup& group = addon.chooseGroups[groupIndex];
        for (const auto& [index, count] : countPicks(chosen, group.options.size()))
            picks.append({PickKind::choice, group.name, groupIndex, group.options[index].name, {}, count,
                          group.options[index].price});
    }
}

// A cart line and a meal-deal item carry the same eight selections.
template <typename Line>
QList<OptionPick> picksOf(const ProductAddon* addonOrNull, const Line& selections)
{
    if (!addonOrNull)
        return {};
    const ProductAddon& addon = *addonOrNull;
    QList<OptionPick> picks;
    if (selections.selectedSize && inRange(*selections.selectedSize, addon.sizes.size())) {
        const ProductSize& size = addon.sizes[*selections.selectedSize];
        // Both prices are passed on, because whether the line is a meal is not decided here.
        picks.append({PickKind::size, {}, 0, size.name, {}, 1, size.price, size.mealPrice});
    }
    if (selections.selectedSpicyGroups) {
        for (const SpicyGroup& group : addon.spicyGroups) {
            // Without this test a missing group would read as level 0 and list the first level as
            // if it had been chosen.
            if (!selections.selectedSpicyGroups->contains(group.id))
                continue;
            const int level = selections.selectedSpicyGroups->value(group.id);
            if (inRange(level, group.levels.size()))
                picks.append({PickKind::spicy, group.typeLabel, 0, group.levels[level].name});
        }
    }
    if (selections.selectedCrustGroups) {
        for (const CrustGroup& group : addon.crustGroups) {
            // A group without a selection gives an empty list. Unlike choices, repeated crust
            // indexes are not merged: each becomes a pick of its own with a count of 1.
            for (const int index : selections.selectedCrustGroups->value(group.id)) {
                if (inRange(index, group.options.size()))
                    picks.append({PickKind::crust, group.typeLabel, 0, group.options[index].name, {}, 1,
                                  group.options[index].extraPrice});
            }
        }
    }
    if (selections.ingredientOptions)
        addIngredients(picks, addon, *selections.ingredientOptions);
    addPortions(picks, PickKind::extra, addon.extraIngredients, selections.extraQty);
    if (selections.chooseSelections)
        addChoices(picks, addon, *selections.chooseSelections);
    addPortions(picks, PickKind::side, addon.sides, selections.selectedSides);
    addPortions(picks, PickKind::drink, addon.drinks, selections.selectedDrinks);
    return picks;
}

}  // namespace

QList<OptionPick> optionPicks(const ProductAddon* addon, const CartItem& line)
{
    return picksOf(addon, line);
}

QList<OptionPick> optionPicks(const ProductAddon* addon, const ComboItemSelection& item)
{
    return picksOf(addon, item);
}

// The group and product pointers in the result point into the line's product, so the result must
// not outlive it.
QList<ComboLine> comboLines(const CartItem& line)
{
    if (!line.product || !line.product->isCombo || !line.comboSelections)
        return {};
    const QList<ComboGroup>& groups = line.product->comboGroups;
    QList<ComboLine> items;
    for (const ComboItemSelection& selection : *line.comboSelections) {
        const auto known = std::find_if(items.begin(), items.end(), [&selection](const ComboLine& item) {
            return item.groupIndex == selection.groupIndex && item.selection.itemIndex == selection.itemIndex;
        });
        // Selections (0,1), (1,0), (0,1) give two entries: (0,1) with count 2 and the options of
        // the third selection, then (1,0) with count 1. This may run before the range checks
        // because only valid items are ever added.
        if (known != items.end()) {
            known->selection = selection;
            ++known->count;
            continue;
        }
        if (!inRange(selection.groupIndex, groups.size()))
            continue;
        const ComboGroup& group = groups[selection.groupIndex];
        if (!inRange(selection.itemIndex, group.items.size()) || !group.items[selection.itemIndex].product)
            continue;
        items.append({selection.groupIndex, &group, group.items[selection.itemIndex].product.get(), selection, 1});
    }
    return items;
}
