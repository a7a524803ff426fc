#pragma once

#include "receipts/option_selections.h"
#include "receipts/receipt_order.h"

#include <QStringList>

// The option texts of one cart line or meal-deal item on the customer receipt, without prefix or
// LF: size, spicy levels, crusts, ingredient changes, extras, choices, sides and drinks. None
// without an addon.
QStringList buildCustomizationLines(const ShopDetails& shop, const ProductAddon* addon,
                                    const OptionSelections& selections);

// " (£1.50)" for an amount above 0, else nothing.
QString getPrice(const ShopDetails& shop, double amount);

// The choice with its first character upper-cased: "remove" gives "Remove".
QString capitalised(const QString& choice);
