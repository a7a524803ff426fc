/*
 * Turns dotted text into an IPv4 address, checking the form before any value is read.
 */
#include "printing/printer_address.h"

#include <QRegularExpression>

namespace printer_address {

bool hasDottedForm(const QString& text)
{
    // Anchored at both ends: "$" alone would also let a final line break through.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})")));
    return pattern.match(text).hasMatch();
}

std::optional<QHostAddress> parse(const QString& text)
{
    if (!hasDottedForm(text))
        return std::nullopt;
    quint32 address = 0;
    for (const QString& group : text.split(QLatin1Char('.'))) {
        const uint value = group.toUInt(nullptr, 10);
        // The pattern lets 999 through, so the range is checked here.
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | value;
    }
    return QHostAddress(address);
}

}  // namespace printer_address
