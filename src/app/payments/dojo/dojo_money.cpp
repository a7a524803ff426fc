/*
 * Converts amounts to the whole-number minor units a terminal is given, and currency symbols to
 * their codes.
 */
#include "payments/dojo/dojo_service.h"

#include <cmath>

// The amounts and currencies that every card terminal receives.
namespace {

struct SymbolCode {
    QStringView symbol;
    QStringView code;
};

constexpr SymbolCode kKnownSymbols[] = {
    {u"£", u"GBP"}, {u"€", u"EUR"}, {u"$", u"USD"}, {u"¥", u"JPY"}, {u"₹", u"INR"}, {u"₩", u"KRW"},
};

// Written in capitals because toMinorUnits raises the code to upper case before comparing.
constexpr QStringView kWithoutMinorUnit[] = {u"JPY", u"KRW", u"VND", u"IDR"};

}  // namespace

// 12.34 with "GBP" gives 1234, and 500 with "JPY" stays 500. Rounding matters: 19.99 * 100.0 falls
// just below 1999 in floating point, and a plain cast would lose a penny.
qint64 DojoService::toMinorUnits(const QString& currencyCode, double amount)
{
    const QString code = currencyCode.toUpper();
    for (QStringView whole : kWithoutMinorUnit) {
        if (code == whole)
            return std::llround(amount);
    }
    return std::llround(amount * 100.0);
}

std::optional<QString> DojoService::currencyCodeFromSymbol(const QString& symbol)
{
    for (const SymbolCode& known : kKnownSymbols) {
        if (symbol == known.symbol)
            return known.code.toString();
    }
    return std::nullopt;
}
