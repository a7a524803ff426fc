#pragma once

#include "ordering/cart_item.h"

#include <QString>

#include <optional>

// What the meal step receives when the product options sheet's "Next" hands the line over to it:
// the product sheet's choices as they stand, fixed for the meal step's life.
struct MealStepInputs
{
    MenuProductPtr product;
    std::optional<CartItem> editItem;
    double basePrice = 0;
    QString optionsSummary;
    double sheetTotal = 0;  // the product sheet's total for its quantity, without the meal's choices
    int quantity = 1;
    int selectedSize = 0;
    IndexMap selectedSpicyGroups;
    IndexListMap selectedCrustGroups;
    IngredientChoices ingredientOptions;
    IndexMap extraQty;
    IndexListMap chooseSelections;
    bool isMeal = false;
    std::optional<int> maxQuantity;  // a meal-deal item's room in its group: the line's quantity stays within it
    // The product sheet lies beneath, to come back to through "Customize"; a sheet that had nothing
    // to choose is not opened at all.
    bool productSheetBeneath = true;
};
