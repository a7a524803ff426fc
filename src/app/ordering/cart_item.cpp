/*
 * Compares cart lines for merging, builds the name to show and tells whether a line carries meal
 * choices.
 */
#include "ordering/cart_item.h"

namespace {

template <typename Map>
bool hasEntries(const std::optional<Map>& map)
{
    // Absent and empty maps both count as no entries here, while isSameAs tells them apart.
    return map && !map->isEmpty();
}

}  // namespace

bool CartItem::isSameAs(const CartItem& other) const
{
    // Products match by id and name, not by pointer; both lines must have a product.
    return product->id == other.product->id && product->name == other.product->name
           && isMeal == other.isMeal && selectedSize == other.selectedSize
           && selectedSpicyGroups == other.selectedSpicyGroups
           && selectedCrustGroups == other.selectedCrustGroups
           && ingredientOptions == other.ingredientOptions && extraQty == other.extraQty
           && chooseSelections == other.chooseSelections && selectedSides == other.selectedSides
           && selectedDrinks == other.selectedDrinks && comboSelections == other.comboSelections;
}

QString CartItem::displayName() const
{
    return isMeal ? product->name + QStringLiteral(" - Meal") : product->name;
}

bool CartItem::hasMealSelections() const
{
    return hasEntries(chooseSelections) || hasEntries(selectedSides) || hasEntries(selectedDrinks);
}
