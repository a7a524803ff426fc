/*
 * Turns a configured currency symbol and a decimal amount into an ISO code and an integer amount,
 * without keeping state.
 */
#include "payments/payment_amount.h"

#include <QStringList>

#include <cmath>

namespace payment_amount {

// The whole trimmed text must match: " £ " gives GBP, "GBP" gives none.
std::optional<QString> currencyCodeFromSymbol(const QString& symbol)
{
    static const QList<std::pair<QString, QString>> codes{
        {QStringLiteral("£"), QStringLiteral("GBP")}, {QStringLiteral("€"), QStringLiteral("EUR")},
        {QStringLiteral("$"), QStringLiteral("USD")}, {QStringLiteral("¥"), QStringLiteral("JPY")},
        {QStringLiteral("₹"), QStringLiteral("INR")}, {QStringLiteral("₩"), QStringLiteral("KRW")}};
    const QString trimmed = symbol.trimmed();
    for (const auto& [known, code] : codes) {
        if (trimmed == known)
            return code;
    }
    return std::nullopt;
}

// The code is compared in upper case. 19.99 GBP is multiplied to just under 1999 and rounds to
// 1999; 500 JPY stays 500.
qint64 toMinorUnits(const QString& currencyCode, double amount)
{
    static const QStringList wholeUnits{QStringLiteral("JPY"), QStringLiteral("KRW"), QStringLiteral("VND"),
                                        QStringLiteral("IDR")};
    return std::llround(wholeUnits.contains(currencyCode.toUpper()) ? amount : amount * 100.0);
}

}  // namespace payment_amount
