#pragma once

#include "printing/option_picks.h"
#include "printing/receipt_order.h"

#include <QStringList>

struct KitchenModOptions {
    bool isMeal = false;                 // sizes at their meal price
    bool excludeSidesAndDrinks = false;  // the preparation lines only
    bool sidesAndDrinksOnly = false;     // the side and drink lines only
};

// The option texts of one cart line or meal-deal item on the kitchen ticket, without indent or
// LF. The ticket asks twice: the preparation lines, then the side and drink lines it prints in
// bold.
QStringList kitchenModLines(const ShopDetails& shop, const QList<OptionPick>& picks, KitchenModOptions options);
