#pragma once

#include "ordering/cart_item.h"

#include <QList>

// One chosen option of a line, in the order the documents list them: size, spicy levels, crusts,
// ingredient changes, extras, choices, sides, drinks. Selections that point outside the addon's
// lists are left out.
struct OptionPick {
    enum class Kind { size, spicy, crust, ingredient, extra, choice, side, drink };
    Kind kind = Kind::size;
    QString group;       // spicy and crust: the group's type label; choice: the group's name
    int groupIndex = 0;  // choice: the group's index
    QString name;
    QString choice;      // ingredient: "extra", "remove" ... as stored (never "regular")
    int count = 1;       // extras, choices, sides, drinks: how many
    double price = 0;    // the price of one; crust: its extra price
    double mealPrice = 0;  // size: its price on a meal
};

// The picks of a cart line, or of one meal-deal item, among the options of the product's addon;
// none without an addon.
QList<OptionPick> optionPicks(const ProductAddon* addon, const CartItem& line);
QList<OptionPick> optionPicks(const ProductAddon* addon, const ComboItemSelection& item);

// The addon of a product, null when it has none.
inline const ProductAddon* addonOf(const MenuProduct& product)
{
    return product.addon ? &*product.addon : nullptr;
}

// One item of a meal deal as the documents list it: the selections of one group item taken
// together, in the order of their first selection; the last one speaks for the item's options.
struct ComboLine {
    int groupIndex = 0;
    const ComboGroup* group = nullptr;
    const MenuProduct* product = nullptr;
    ComboItemSelection selection;
    int count = 0;
};

// The meal-deal items of a line whose product is a meal deal with selections; selections that
// point outside the deal are left out.
QList<ComboLine> comboLines(const CartItem& line);
