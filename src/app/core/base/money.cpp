#include "core/base/money.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

namespace money {
namespace {

// The exact decimal expansion of the double, so a tie is a true tie and not printf's
// round-half-to-even on a value that only looks like one.
struct Cents {
    bool negative = false;
    qint64 value = 0;  // magnitude in hundredths
};

Cents toCents(double amount)
{
    if (!std::isfinite(amount))
        return {};
    std::array<char, 1200> buffer{};
    // 1100 fractional digits hold every double's expansion exactly.
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                            std::fabs(amount), std::chars_format::fixed, 1100);
    if (error != std::errc())
        return {};
    const std::string_view digits(buffer.data(), end - buffer.data());
    const auto point = digits.find('.');
    qint64 cents = 0;
    for (char c : digits.substr(0, point))
        cents = cents * 10 + (c - '0');
    const std::string_view fraction = digits.substr(point + 1);
    cents = cents * 100 + (fraction[0] - '0') * 10 + (fraction[1] - '0');
    if (fraction[2] >= '5')
        ++cents;
    return {std::signbit(amount) && cents != 0, cents};
}

}  // namespace

QString format(double amount)
{
    const Cents cents = toCents(amount);
    return QStringLiteral("%1%2.%3")
        .arg(cents.negative ? QStringLiteral("-") : QString())
        .arg(cents.value / 100)
        .arg(cents.value % 100, 2, 10, QLatin1Char('0'));
}

QString text(const QString& currencySymbol, double amount)
{
    return currencySymbol + format(amount);
}

double round2(double amount)
{
    const Cents cents = toCents(amount);
    const double magnitude = static_cast<double>(cents.value) / 100.0;
    return cents.negative ? -magnitude : magnitude;
}

qint64 minorUnits(double amount)
{
    const Cents cents = toCents(amount);
    return cents.negative ? -cents.value : cents.value;
}

}  // namespace money
