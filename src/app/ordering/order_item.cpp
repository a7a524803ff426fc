/*
 * Builds the backend's JSON for cart lines by resolving the indexes and ids stored in each line
 * against the product's lists. listFrom calls fromCartItem per line, which gathers option keys
 * from _extractCustomizations and, for a meal deal with selections, _comboGroups, then writes the
 * fixed keys and copies the options in after them. The option helpers share one pattern: a missing
 * selection or an empty product list gives an empty value, indexes are range-checked before use,
 * and addWhenNotEmpty drops what stayed empty. Nothing is kept between calls, and the cart is only
 * read.
 */
#include "ordering/order_item.h"

#include "core/base/money.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

template <typename List>
bool validIndex(const List& list, int index)
{
    // Must come before any operator[] on the product lists, as QList does not promise to catch a
    // bad index itself.
    return index >= 0 && index < list.size();
}

// How often each value occurs, in the order of first occurrence.
template <typename T>
QList<std::pair<T, int>> countInOrder(const QList<T>& values)
{
    // A list searched from the front keeps the order of first occurrence, which a hash would lose:
    // {2, 0, 2} gives (2, 2), (0, 1).
    QList<std::pair<T, int>> counts;
    for (const T& value : values) {
        auto it = std::find_if(counts.begin(), counts.end(), [&value](const auto& entry) { return entry.first == value; });
        if (it == counts.end())
            counts.append({value, 1});
        else
            ++it->second;
    }
    return counts;
}

Json idOrNull(const std::optional<int>& id)
{
    // A product without an id still sends its id key, with null as the value.
    return id ? Json(*id) : Json(nullptr);
}

Json sizeOf(const CartItem& line, const ProductAddon& addon)
{
    // Null, unlike an empty array, stands for "no size" here; addWhenNotEmpty drops both. Index 0
    // is a real choice, so the test is on the optional and not on the number.
    if (!line.selectedSize || addon.sizes.isEmpty() || !validIndex(addon.sizes, *line.selectedSize))
        return nullptr;
    const ProductSize& size = addon.sizes[*line.selectedSize];
    return {{"name", toStdString(size.name)}, {"price", money::round2(size.getEffectivePrice(line.isMeal))}};
}

// Level names by group, in the product's group order; a group is found by its id.
QString spicyLevelOf(const CartItem& line, const ProductAddon& addon)
{
    if (!line.selectedSpicyGroups || addon.spicyGroups.isEmpty())
        return {};
    QStringList names;
    for (const SpicyGroup& group : addon.spicyGroups) {
        // value() returns 0 for a missing key, and 0 is a valid level, so without this test a
        // group the customer never touched would be sent with its first level.
        if (!line.selectedSpicyGroups->contains(group.id))
            continue;
        const int level = line.selectedSpicyGroups->value(group.id);
        if (validIndex(group.levels, level))
            names.append(group.levels[level].name);
    }
    return names.join(QStringLiteral(", "));
}

Json crustOf(const CartItem& line, const ProductAddon& addon)
{
    Json crusts = Json::array();
    if (!line.selectedCrustGroups || addon.crustGroups.isEmpty())
        return crusts;
    for (const CrustGroup& group : addon.crustGroups) {
        // No contains test is needed here: a group that was not chosen yields an empty list and
        // the loop does not run. A group may add several entries, one for each chosen option.
        for (int index : line.selectedCrustGroups->value(group.id)) {
            if (validIndex(group.options, index)) {
                const CrustOption& option = group.options[index];
                crusts.push_back(
                    {{"name", toStdString(option.name)}, {"extra_price", money::round2(option.extraPrice)}});
            }
        }
    }
    return crusts;
}

// Keys are "<customise group index>_<ingredient index>"; anything else is not a choice of this product.
Json customizeGroupsOf(const CartItem& line, const ProductAddon& addon)
{
    Json choices = Json::array();
    if (!line.ingredientOptions || addon.customizeGroups.isEmpty())
        return choices;
    for (const auto& [key, choice] : *line.ingredientOptions) {
        const QStringList parts = key.split(QLatin1Char('_'));
        // "1_0" is the first ingredient of the second group. "1" and "1_0_2" stop here, "a_0" and
        // "1_" fail the number test below, and "-1_0" parses but fails the range check.
        if (parts.size() != 2)
            continue;
        bool groupOk = false;
        bool ingredientOk = false;
        const int groupIndex = parts[0].toInt(&groupOk);
        const int ingredientIndex = parts[1].toInt(&ingredientOk);
        if (!groupOk || !ingredientOk || !validIndex(addon.customizeGroups, groupIndex))
            continue;
        const CustomizeGroup& group = addon.customizeGroups[groupIndex];
        if (!validIndex(group.ingredients, ingredientIndex))
            continue;
        choices.push_back({{"type_name", toStdString(group.ingredients[ingredientIndex].name)},
                           {"selected", toStdString(choice)}});
    }
    return choices;
}

Json additionalIngredientsOf(const CartItem& line, const ProductAddon& addon)
{
    Json extras = Json::array();
    if (!line.extraQty || addon.extraIngredients.isEmpty())
        return extras;
    for (const auto& [index, quantity] : *line.extraQty) {
        // A quantity of zero or less counts as not chosen, so it is never sent as an entry.
        if (!validIndex(addon.extraIngredients, index) || quantity <= 0)
            continue;
        const ExtraIngredient& extra = addon.extraIngredients[index];
        // The unit price: the backend multiplies by "qty" itself.
        extras.push_back(
            {{"name", toStdString(extra.name)}, {"qty", quantity}, {"extra_price", money::round2(extra.price)}});
    }
    return extras;
}

Json chooseGroupsOf(const CartItem& line, const ProductAddon& addon)
{
    Json groups = Json::array();
    if (!line.chooseSelections || addon.chooseGroups.isEmpty())
        return groups;
    for (const auto& [groupIndex, optionIndexes] : *line.chooseSelections) {
        if (!validIndex(addon.chooseGroups, groupIndex))
            continue;
        const ChooseGroup& group = addon.chooseGroups[groupIndex];
        Json options = Json::array();
        // The cart stores a repeated option as a repeated index, and the repeats become "qty": {1,
        // 1, 3} gives option 1 with 2 and option 3 with 1. An index outside the list is dropped
        // together with its count.
        for (const auto& [optionIndex, count] : countInOrder(optionIndexes)) {
            if (!validIndex(group.options, optionIndex))
                continue;
            const ChooseOption& option = group.options[optionIndex];
            options.push_back(
                {{"name", toStdString(option.name)}, {"price", money::round2(option.price)}, {"qty", count}});
        }
        // A group whose options were all left out is not sent at all, not even as a name with an
        // empty list.
        if (!options.empty())
            groups.push_back({{"name", toStdString(group.name)}, {"selected_options", options}});
    }
    return groups;
}

// Sides list "price" before "qty", drinks "qty" before "price", as the backend reads them.
enum class QtyPlace { last, beforePrice };

// Works for any item type with a name and a price; sides and drinks share it and differ only in
// the place of "qty".
template <typename Item>
Json countedItemsOf(const std::optional<IndexMap>& counts, const QList<Item>& items, QtyPlace qtyPlace)
{
    Json entries = Json::array();
    if (!counts || items.isEmpty())
        return entries;
    for (const auto& [index, quantity] : *counts) {
        if (!validIndex(items, index) || quantity <= 0)
            continue;
        const Item& item = items[index];
        const double price = money::round2(item.price);
        // Both branches carry the same three values. Merging them would change the key order, and
        // so the bytes sent, for sides or drinks.
        if (qtyPlace == QtyPlace::last)
            entries.push_back({{"name", toStdString(item.name)}, {"price", price}, {"qty", quantity}});
        else
            entries.push_back({{"name", toStdString(item.name)}, {"qty", quantity}, {"price", price}});
    }
    return entries;
}

void addWhenNotEmpty(Json& object, const char* key, const Json& value)
{
    // empty() is true for null and for arrays and objects without content, but false for numbers
    // and strings.
    if (!value.is_null() && !value.empty())
        object[key] = value;
}

}  // namespace

Json OrderItem::listFrom(const QList<CartItem>& lines)
{
    Json items = Json::array();
    for (const CartItem& line : lines)
        items.push_back(fromCartItem(line));
    return items;
}

Json OrderItem::fromCartItem(const CartItem& line)
{
    // A line must have its product set before it gets here, as the pointer is dereferenced without
    // a test.
    const MenuProduct& product = *line.product;
    Json options = product.addon ? _extractCustomizations(line, *product.addon) : Json::object();
    // Added after the add-on options, so "groups" comes last in the entry.
    if (product.isCombo && line.comboSelections)
        addWhenNotEmpty(options, "groups", _comboGroups(line));

    Json entry = Json::object();
    entry["item_type"] = product.isCombo ? 2 : 1;
    if (product.isCombo) {
        entry["combo_id"] = idOrNull(product.id);
        entry["combo_name"] = toStdString(product.name);
    } else {
        entry["item_id"] = idOrNull(product.id);
        // A plain item is sent under the line's display name, a meal deal under the product's own
        // name.
        entry["item_name"] = toStdString(line.displayName());
    }
    entry["quantity"] = line.quantity;
    entry["item_price"] = money::round2(line.unitPrice);
    // From the unrounded unit price, so 3 × (5 / 3) is 5 and not 5.01.
    entry["item_total_price"] = money::round2(line.unitPrice * line.quantity);
    // Assignment replaces a key that already exists, so a new option key must not share its name
    // with one of the fixed keys above.
    for (const auto& [key, value] : options.items())
        entry[key] = value;
    return entry;
}

Json OrderItem::_extractCustomizations(const CartItem& line, const ProductAddon& addon)
{
    Json options = Json::object();
    addWhenNotEmpty(options, "size", sizeOf(line, addon));
    // Tested here and not through addWhenNotEmpty, which would let a text without characters pass
    // and send an empty "spicy_level".
    if (const QString spicy = spicyLevelOf(line, addon); !spicy.isEmpty())
        options["spicy_level"] = toStdString(spicy);
    addWhenNotEmpty(options, "crust", crustOf(line, addon));
    addWhenNotEmpty(options, "customize_groups", customizeGroupsOf(line, addon));
    addWhenNotEmpty(options, "additional_ingredients", additionalIngredientsOf(line, addon));
    addWhenNotEmpty(options, "choose_groups", chooseGroupsOf(line, addon));
    addWhenNotEmpty(options, "sides", countedItemsOf(line.selectedSides, addon.sides, QtyPlace::last));
    addWhenNotEmpty(options, "drinks", countedItemsOf(line.selectedDrinks, addon.drinks, QtyPlace::beforePrice));
    return options;
}

Json OrderItem::_comboGroups(const CartItem& line)
{
    Json groups = Json::array();
    if (!line.comboSelections)
        return groups;
    const QList<ComboGroup>& dealGroups = line.product->comboGroups;

    // Groups are sent in the order the customer first picked from them, not in the deal's order:
    // picks from groups 2, 0, 2 give 2, 0.
    QList<int> groupOrder;
    for (const ComboItemSelection& selection : *line.comboSelections) {
        if (!groupOrder.contains(selection.groupIndex))
            groupOrder.append(selection.groupIndex);
    }

    for (int groupIndex : groupOrder) {
        if (!validIndex(dealGroups, groupIndex))
            continue;
        const ComboGroup& group = dealGroups[groupIndex];
        // Equal labels are one entry: the count in front, the last unit price recorded times the count.
        QList<QString> labels;
        QHash<QString, std::pair<int, double>> countAndPrice;
        for (const ComboItemSelection& selection : *line.comboSelections) {
            // Only this group's picks are taken, and one whose item is no longer in the group's
            // list is passed over.
            if (selection.groupIndex != groupIndex || !validIndex(group.items, selection.itemIndex))
                continue;
            const MenuProductPtr& item = group.items[selection.itemIndex].product;
            QString label = item ? item->name : QString();
            // The add-on summary is part of the label, so the same product with different add-ons
            // stays in separate entries.
            if (!selection.addonSummary.isEmpty())
                label += QStringLiteral(" - ") + selection.addonSummary;
            if (!labels.contains(label))
                labels.append(label);
            // The first access to a label creates a pair of zeros, so the count starts at 0. The
            // binding must be a reference, or the changes would go to a copy.
            auto& [count, unitPrice] = countAndPrice[label];
            ++count;
            unitPrice = selection.unitPrice;
        }
        Json items = Json::array();
        for (const QString& label : labels) {
            const auto [count, unitPrice] = countAndPrice.value(label);
            // Two picks of "Cola" at 1.50 become "2 × Cola" with a price of 3.00; a single pick
            // keeps the bare label. The label is filled in last, so a "%1" inside a product name
            // is not taken for a placeholder.
            const QString name = count >= 2 ? QStringLiteral("%1 × %2").arg(count).arg(label) : label;
            items.push_back({{"name", toStdString(name)}, {"price", unitPrice * count}});
        }
        if (!items.empty())
            groups.push_back({{"name", toStdString(group.name)}, {"selected_items", items}});
    }
    return groups;
}
