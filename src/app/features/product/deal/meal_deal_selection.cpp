/*
 * Keeps the child lines chosen for a meal deal and answers what may still be added, what is
 * missing and what the choice costs. A selection starts empty and is filled by preselect() or
 * restore(), then changed through store(), increase() and decrease(). These share m_lines, where a
 * group has an entry only while it holds a line; firstMissing() relies on that to recognise an
 * empty deal. Limits are computed from the stored quantities through count(), not kept separately.
 * checkCollapse() moves the open group and has to be called after a change, since the changing
 * methods don't call it. selections() turns lines into single units, which restore() folds back.
 */
#include "features/product/deal/meal_deal_selection.h"

#include <QStringList>

#include <algorithm>

namespace {

bool hasChooseOptions(const ProductAddon& addon)
{
    // A choose group without options offers nothing to pick, so it does not count.
    return std::any_of(addon.chooseGroups.begin(), addon.chooseGroups.end(),
                       [](const ChooseGroup& group) { return !group.options.isEmpty(); });
}

QString countedName(int quantity, const QString& name)
{
    return quantity >= 2 ? QString::number(quantity) + QStringLiteral("x ") + name : name;
}

}  // namespace

MealDealSelection::MealDealSelection(MenuProductPtr deal)
    : m_deal(std::move(deal))
{
}

bool MealDealSelection::needsCustomizationModal(const ComboGroupItem& item)
{
    // The item's product is read without a null check, here and in the other item tests. Required
    // selections matter only when the item itself allows customization.
    const std::optional<ProductAddon>& addon = item.product->addon;
    return item.hasCustomization && addon && addon->hasRequiredSelections();
}

bool MealDealSelection::eligibleForMeal(const ComboGroupItem& item)
{
    const std::optional<ProductAddon>& addon = item.product->addon;
    // The withoutMeal flag splits the two meal tests: an item that has it fails here and can pass
    // only choicesNeedMealStep(), so both are never true for one item.
    return !item.product->withoutMeal && item.hasCustomization && addon
           && (!addon->chooseGroups.isEmpty() || addon->hasSidesOrDrinks());
}

bool MealDealSelection::choicesNeedMealStep(const ComboGroupItem& item)
{
    const std::optional<ProductAddon>& addon = item.product->addon;
    return item.product->withoutMeal && addon && (addon->hasSidesOrDrinks() || hasChooseOptions(*addon));
}

bool MealDealSelection::hasMealSelections(const CartItem& line)
{
    // A map that is present but empty means nothing was picked, which is how autoLine() leaves
    // these three fields.
    if (line.selectedSides && !line.selectedSides->isEmpty())
        return true;
    if (line.selectedDrinks && !line.selectedDrinks->isEmpty())
        return true;
    if (!line.chooseSelections)
        return false;
    // The map can hold groups with empty index lists; one group with a picked option is enough.
    return std::any_of(line.chooseSelections->begin(), line.chooseSelections->end(),
                       [](const auto& entry) { return !entry.second.isEmpty(); });
}

CartItem MealDealSelection::autoLine(const ComboGroupItem& item)
{
    const MenuProduct& product = *item.product;
    // The meal maps are set but empty, so hasMealSelections() is false for this line. Without an
    // addon the line is returned like this, with no spicy or crust choices recorded.
    CartItem line{.product = item.product,
                  .quantity = 1,
                  .unitPrice = product.price,
                  .chooseSelections = IndexListMap{},
                  .selectedSides = IndexMap{},
                  .selectedDrinks = IndexMap{}};
    if (!product.addon)
        return line;
    QStringList names;
    IndexMap spicy;
    for (const SpicyGroup& group : product.addon->spicyGroups) {
        const auto level = std::find_if(group.levels.begin(), group.levels.end(),
                                        [](const SpicyLevel& candidate) { return candidate.isDefault; });
        // Choices are stored as positions in the group's list: with the second level as default
        // the value is 1. A group without a default still gets an entry, with -1, and adds no name
        // to the summary.
        spicy.insert(group.id, level == group.levels.end() ? -1 : int(level - group.levels.begin()));
        if (level != group.levels.end())
            names.append(level->name);
    }
    IndexListMap crusts;
    for (const CrustGroup& group : product.addon->crustGroups) {
        // Unlike spicy levels, a crust group may have several defaults and all of them are taken;
        // with none, it is stored with an empty list.
        QList<int> chosen;
        for (int i = 0; i < group.options.size(); ++i) {
            if (group.options[i].isDefault) {
                chosen.append(i);
                names.append(group.options[i].name);
            }
        }
        crusts.insert(group.id, chosen);
    }
    // The deal's price covers the default crusts: their extra prices are not added.
    line.addonSummary = names.join(QStringLiteral(", "));
    line.selectedSpicyGroups = spicy;
    line.selectedCrustGroups = crusts;
    return line;
}

const QList<ComboGroup>& MealDealSelection::groups() const
{
    // A static list gives the returned reference something lasting to point at when there is no
    // deal, so loops over groups() simply do nothing.
    static const QList<ComboGroup> none;
    return m_deal ? m_deal->comboGroups : none;
}

const ComboGroupItem* MealDealSelection::item(int groupIndex, int itemIndex) const
{
    // Indexes may come from a saved selection, so both are checked before use. The result points
    // into the deal's own list, or is null when out of range.
    if (groupIndex < 0 || groupIndex >= groups().size())
        return nullptr;
    const QList<ComboGroupItem>& items = groups()[groupIndex].items;
    return itemIndex >= 0 && itemIndex < items.size() ? &items[itemIndex] : nullptr;
}

void MealDealSelection::preselect()
{
    for (int g = 0; g < groups().size(); ++g) {
        const ComboGroup& group = groups()[g];
        // Only a required group with exactly one item leaves the customer no decision; this check
        // also makes first() below valid.
        if (group.minItems <= 0 || group.items.size() != 1)
            continue;
        const std::optional<ProductAddon>& addon = group.items.first().product->addon;
        if (addon && addon->hasRequiredSelections())
            continue;
        CartItem line = autoLine(group.items.first());
        // The single item has to cover the whole minimum, so a group that needs 2 starts with a
        // quantity of 2 and is already satisfied.
        line.quantity = group.minItems;
        m_lines[g].insert(0, std::move(line));
    }
}

void MealDealSelection::restore(const QList<ComboItemSelection>& selections)
{
    for (const ComboItemSelection& selection : selections) {
        // The item is looked up before m_lines is touched, so a unit that no longer fits the deal
        // leaves no empty group behind.
        const ComboGroupItem* chosen = item(selection.groupIndex, selection.itemIndex);
        if (!chosen)
            continue;
        GroupLines& lines = m_lines[selection.groupIndex];
        // Each selection stands for one unit: three units of the same item become one line with
        // quantity 3. The options and price come from the first of them.
        if (lines.contains(selection.itemIndex)) {
            ++lines[selection.itemIndex].quantity;
            continue;
        }
        lines.insert(selection.itemIndex, CartItem{.product = chosen->product,
                                                   .quantity = 1,
                                                   .addonSummary = selection.addonSummary,
                                                   .unitPrice = selection.unitPrice,
                                                   .selectedSize = selection.selectedSize,
                                                   .selectedSpicyGroups = selection.selectedSpicyGroups,
                                                   .selectedCrustGroups = selection.selectedCrustGroups,
                                                   .ingredientOptions = selection.ingredientOptions,
                                                   .extraQty = selection.extraQty,
                                                   .chooseSelections = selection.chooseSelections,
                                                   .selectedSides = selection.selectedSides,
                                                   .selectedDrinks = selection.selectedDrinks});
    }
}

int MealDealSelection::count(int groupIndex) const
{
    int sum = 0;
    // Quantities are added, not lines: two fries and one cola make 3. A group with no lines gives
    // 0.
    for (const auto& [itemIndex, line] : m_lines.value(groupIndex))
        sum += line.quantity;
    return sum;
}

bool MealDealSelection::satisfied(int groupIndex) const
{
    // The group index is not checked here, nor in hasRoom(), room() and badge(), so callers must
    // pass an index that exists in groups().
    const int minItems = groups()[groupIndex].minItems;
    return minItems <= 0 || count(groupIndex) >= minItems;
}

bool MealDealSelection::hasRoom(int groupIndex) const
{
    const int maxItems = groups()[groupIndex].maxItems;
    return maxItems == 0 || count(groupIndex) < maxItems;
}

const CartItem* MealDealSelection::line(int groupIndex, int itemIndex) const
{
    for (const auto& [group, lines] : m_lines) {
        if (group != groupIndex)
            continue;
        for (const auto& [index, chosen] : lines) {
            // The pointer leads into m_lines, so it should not be kept across a change to the
            // selection.
            if (index == itemIndex)
                return &chosen;
        }
    }
    return nullptr;
}

bool MealDealSelection::isAddable(int groupIndex, int itemIndex) const
{
    // An item that already has a line is not addable; its quantity grows through increase()
    // instead.
    return item(groupIndex, itemIndex) && !line(groupIndex, itemIndex) && hasRoom(groupIndex);
}

bool MealDealSelection::isEditable(int groupIndex, int itemIndex) const
{
    const ComboGroupItem* chosen = item(groupIndex, itemIndex);
    if (!chosen || !chosen->hasCustomization)
        return false;
    const std::optional<ProductAddon>& addon = chosen->product->addon;
    const CartItem* current = line(groupIndex, itemIndex);
    // A line with a summary stays editable even if the product's addon no longer offers anything
    // to customize.
    return (addon && addon->hasAnyCustomizations()) || (current && !current->addonSummary.isEmpty());
}

std::optional<int> MealDealSelection::room(int groupIndex, int itemIndex) const
{
    // As the child sheet reads it: a maximum below 1 sets no limit.
    const int maxItems = groups()[groupIndex].maxItems;
    if (maxItems < 1)
        return std::nullopt;
    const CartItem* current = line(groupIndex, itemIndex);
    // The item's own units are given back, because store() replaces its line. With a maximum of 4,
    // 3 units chosen and 2 of them this item's, the room is 4 - 3 + 2 = 3.
    return maxItems - count(groupIndex) + (current ? current->quantity : 0);
}

bool MealDealSelection::store(int groupIndex, int itemIndex, CartItem line)
{
    const std::optional<int> most = room(groupIndex, itemIndex);
    // No value means no limit. The check comes before m_lines is indexed, so a refused line
    // changes nothing and creates no group entry.
    if (most && line.quantity > *most)
        return false;
    m_lines[groupIndex].insert(itemIndex, std::move(line));
    return true;
}

bool MealDealSelection::increase(int groupIndex, int itemIndex)
{
    // The line must exist before the indexing below, which is meant for a stored line and not for
    // starting a new one.
    if (!line(groupIndex, itemIndex) || !hasRoom(groupIndex))
        return false;
    ++m_lines[groupIndex][itemIndex].quantity;
    return true;
}

void MealDealSelection::decrease(int groupIndex, int itemIndex)
{
    const CartItem* current = line(groupIndex, itemIndex);
    if (!current)
        return;
    if (current->quantity > 1) {
        --m_lines[groupIndex][itemIndex].quantity;
        return;
    }
    m_lines[groupIndex].remove(itemIndex);
    // Dropping the emptied group keeps m_lines.isEmpty() true once nothing is chosen, which
    // firstMissing() depends on.
    if (m_lines[groupIndex].isEmpty())
        m_lines.remove(groupIndex);
}

void MealDealSelection::toggle(int groupIndex)
{
    // Toggling the open group closes it and leaves -1, meaning none; toggling another one replaces
    // it, so two are never open together.
    m_expanded = m_expanded == groupIndex ? -1 : groupIndex;
}

std::optional<int> MealDealSelection::checkCollapse(int groupIndex)
{
    const QList<ComboGroup>& all = groups();
    if (groupIndex < 0 || groupIndex >= all.size())
        return std::nullopt;
    const int maxItems = all[groupIndex].maxItems;
    // A group without a maximum never fills and so stays open. A change in a group that is not the
    // open one leaves the open one alone.
    if (maxItems <= 0 || count(groupIndex) < maxItems || groupIndex != m_expanded)
        return std::nullopt;
    std::optional<int> next;
    // Later groups come first and need only have space left, so optional groups and those without
    // a maximum qualify even when satisfied.
    for (int g = groupIndex + 1; g < all.size() && !next; ++g) {
        if (all[g].maxItems == 0 || count(g) < all[g].maxItems)
            next = g;
    }
    // Earlier groups were passed already and reopen only when short of their minimum. If group 1
    // of three fills, group 2 is full and group 0 has 0 of 1, group 0 opens.
    for (int g = 0; g < groupIndex && !next; ++g) {
        if (all[g].minItems > 0 && count(g) < all[g].minItems)
            next = g;
    }
    // With no candidate all groups close. An empty result also comes from the early returns above,
    // so expandedGroup() tells the two apart.
    m_expanded = next.value_or(-1);
    return next;
}

double MealDealSelection::extra() const
{
    double sum = 0;
    for (const auto& [group, lines] : m_lines) {
        // Each line's unit price counts once per unit: 2 at 1.50 and 1 at 0 add 3.00. The deal's
        // own price and quantity are not part of it.
        for (const auto& [index, chosen] : lines)
            sum += chosen.unitPrice * chosen.quantity;
    }
    return sum;
}

QString MealDealSelection::badge(int groupIndex) const
{
    const ComboGroup& group = groups()[groupIndex];
    if (group.minItems <= 0)
        return {};
    // A maximum of 0 is shown as the infinity sign, in line with hasRoom(), which treats it as no
    // limit.
    return QStringLiteral("Min: %1 & Max: %2")
        .arg(group.minItems)
        .arg(group.maxItems == 0 ? QStringLiteral("\u221E") : QString::number(group.maxItems));
}

QString MealDealSelection::groupSummary(int groupIndex) const
{
    QStringList parts;
    for (const auto& [index, chosen] : m_lines.value(groupIndex))
        parts.append(countedName(chosen.quantity, chosen.product->name));
    return parts.join(QStringLiteral(", "));
}

std::optional<MealDealSelection::Missing> MealDealSelection::firstMissing() const
{
    // This holds even when all groups are optional: a deal with nothing chosen is refused, and the
    // message names no group, so the index stays -1.
    if (m_lines.isEmpty())
        return Missing{QStringLiteral("Please select at least one item from the combo options.")};
    for (int g = 0; g < groups().size(); ++g) {
        const ComboGroup& group = groups()[g];
        if (group.minItems > 0 && count(g) < group.minItems) {
            // The plural ending and the name are filled in by one arg() call, so a percent sign
            // followed by a digit in a group's name is not taken for a placeholder. A minimum of 2
            // gives "2 items".
            return Missing{QStringLiteral("Please select minimum %1 item%2 from \"%3\".")
                               .arg(group.minItems)
                               .arg(group.minItems >= 2 ? QStringLiteral("s") : QString(), group.name),
                           g};
        }
    }
    return std::nullopt;
}

QList<ComboItemSelection> MealDealSelection::selections() const
{
    QList<ComboItemSelection> units;
    for (const auto& [group, lines] : m_lines) {
        for (const auto& [index, chosen] : lines) {
            const ComboItemSelection unit{.groupIndex = group,
                                          .itemIndex = index,
                                          .addonSummary = chosen.addonSummary,
                                          .unitPrice = chosen.unitPrice,
                                          .selectedSize = chosen.selectedSize,
                                          .selectedSpicyGroups = chosen.selectedSpicyGroups,
                                          .selectedCrustGroups = chosen.selectedCrustGroups,
                                          .ingredientOptions = chosen.ingredientOptions,
                                          .extraQty = chosen.extraQty,
                                          .chooseSelections = chosen.chooseSelections,
                                          .selectedSides = chosen.selectedSides,
                                          .selectedDrinks = chosen.selectedDrinks};
            // A quantity of 3 becomes three identical units, the form restore() counts back into
            // one line.
            for (int n = 0; n < chosen.quantity; ++n)
                units.append(unit);
        }
    }
    return units;
}

QString MealDealSelection::summary() const
{
    QStringList parts;
    for (const auto& [group, lines] : m_lines) {
        for (const auto& [index, chosen] : lines) {
            QString part = chosen.product->name;
            if (!chosen.addonSummary.isEmpty())
                part += QStringLiteral(" (") + chosen.addonSummary + QLatin1Char(')');
            // The count goes before the name and its options together, as in "2x Wings (Hot),
            // Cola".
            parts.append(countedName(chosen.quantity, part));
        }
    }
    return parts.join(QStringLiteral(", "));
}
