#pragma once

#include "printing/option_picks.h"
#include "printing/receipt_order.h"

#include <QStringList>

// The option texts of one cart line or meal-deal item on the customer receipt, without prefix or
// LF: size, spicy levels, crusts, ingredient changes, extras, choices, sides and drinks.
QStringList buildCustomizationLines(const ShopDetails& shop, const QList<OptionPick>& picks);

// " (£1.50)" for an amount above 0, else nothing.
QString getPrice(const ShopDetails& shop, double amount);

// The choice with its first character upper-cased: "remove" gives "Remove".
QString capitalised(const QString& choice);
