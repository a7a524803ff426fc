#pragma once

#include <QString>

#include <optional>

// The amount as a card terminal takes it: an ISO currency code and whole minor units.
namespace payment_amount {

// The ISO code of the configured currency symbol (£ € $ ¥ ₹ ₩); none for any other symbol, which
// no terminal is asked to charge.
std::optional<QString> currencyCodeFromSymbol(const QString& symbol);
// The amount in minor units: whole units for the currencies without a minor unit, else hundredths,
// rounded (0.29 gives 29, not 28).
qint64 toMinorUnits(const QString& currencyCode, double amount);

}  // namespace payment_amount
