#pragma once

#include "ordering/menu_product.h"
#include "ordering/ordered_map.h"

#include <QList>
#include <QString>

#include <optional>

// Selection maps of a line. They keep the order in which the product sheet inserted their entries,
// because the order items and the summaries list the choices in that order.
using IndexMap = OrderedMap<int, int>;              // index (or group id) -> index or quantity
using IndexListMap = OrderedMap<int, QList<int>>;   // index (or group id) -> chosen indexes
using IngredientChoices = OrderedMap<QString, QString>;  // "group_ingredient" -> regular/extra/remove

// One chosen unit of one item of a meal-deal group, with that item's own choices; an item chosen q
// times is stored as q equal selections.
struct ComboItemSelection
{
    int groupIndex = 0;
    int itemIndex = 0;
    QString addonSummary;
    double unitPrice = 0;
    std::optional<int> selectedSize;
    std::optional<IndexMap> selectedSpicyGroups;
    std::optional<IndexListMap> selectedCrustGroups;
    std::optional<IngredientChoices> ingredientOptions;
    std::optional<IndexMap> extraQty;
    std::optional<IndexListMap> chooseSelections;
    std::optional<IndexMap> selectedSides;
    std::optional<IndexMap> selectedDrinks;

    bool operator==(const ComboItemSelection&) const = default;
};

// One line of the cart. Built with designated initialisers: product, quantity, addonSummary and
// unitPrice always; a selection that is not given stays absent, which is not the same as empty.
struct CartItem
{
    MenuProductPtr product;
    int quantity = 1;
    QString addonSummary;
    double unitPrice = 0;
    std::optional<int> selectedSize;
    std::optional<IndexMap> selectedSpicyGroups;        // SpicyGroup::id -> level index (-1: none)
    std::optional<IndexListMap> selectedCrustGroups;    // CrustGroup::id -> option indexes
    std::optional<IngredientChoices> ingredientOptions;
    std::optional<IndexMap> extraQty;                   // extra ingredient index -> quantity
    std::optional<IndexListMap> chooseSelections;       // choose group index -> option per unit
    std::optional<IndexMap> selectedSides;              // side index -> count
    std::optional<IndexMap> selectedDrinks;             // drink index -> count
    std::optional<QList<ComboItemSelection>> comboSelections;
    bool isMeal = false;

    // Whether a new line merges into this one: same product and the same choices; the quantity,
    // summary and unit price take no part.
    bool isSameAs(const CartItem& other) const;
    double total() const { return unitPrice * quantity; }
    QString displayName() const;
    bool hasMealSelections() const;
};
