#pragma once

#include <QString>

// Every amount the kiosk shows, sends as text or prints goes through here, so all of them round alike.
namespace money {

// Two decimals; an exact half (on the stored double) is rounded away from zero.
QString format(double amount);

// The configured currency symbol followed by the formatted amount, e.g. "£12.50"; a minus sign
// stands after the symbol ("£-1.00").
QString text(const QString& currencySymbol, double amount);

// The amount rounded to two decimals under the same rule, for request bodies.
double round2(double amount);

// Integer minor units (pence, cents) under the same rule, for card terminals.
qint64 minorUnits(double amount);

}  // namespace money
