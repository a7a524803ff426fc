/*
 * Reads backend date-times and writes dates in fixed layouts. listDateTime and detailDateTime both
 * go through formatted, which hands the value's text to readIso and then either lays out the
 * moment or returns the text unchanged. chipDate also supplies the date half of listDateTime.
 * Month names come from a fixed table, so they do not change with the system language.
 */
#include "ordering/order_log_dates.h"

#include "core/base/item_fields.h"

#include <QRegularExpression>

namespace order_log_dates {
namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString twoDigits(int value)
{
    // Pads to two places but never cuts: 7 gives "07", 12 stays "12".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The shown text of a date-time value, or the fallbacks both formats share.
template <typename Format>
QString formatted(const Json* value, Format format)
{
    if (!value || value->is_null())
        return {};
    const QString text = item_fields::textOf(*value);
    const std::optional<QDateTime> moment = readIso(text);
    return moment ? format(*moment) : text;
}

}  // namespace

std::optional<QDateTime> readIso(const QString& text)
{
    // Compiled once and reused. Groups 1 to 3 hold the date, 4 to 7 the time and 8 the zone. The
    // zone sits inside the optional time part, so "2024-03-05Z" does not match.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4,6})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // Absent parts count as 0: "2024-03-05T14" is 14:00:00, and a bare date is midnight.
    const auto number = [&match](int group) { return match.captured(group).isEmpty() ? 0 : match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int millis = 0;
    // Padded or cut to three digits, never rounded: "5" gives 500 ms, "1239" gives 123.
    if (const QString fraction = match.captured(7); !fraction.isEmpty())
        millis = (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(number(4), number(5), number(6), millis);
    // The pattern checks only digit counts, so month 13, 30 February or hour 25 is turned away
    // here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    const QString zone = match.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time);
    int offsetSeconds = 0;
    if (zone != QLatin1String("Z")) {
        // With sign and colon removed, "+05:30" and "+0530" read alike: 5 × 3600 + 30 × 60 = 19800
        // seconds. A bare "+05" has no minutes.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        if (minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
    }
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
}

QString listDateTime(const Json* value)
{
    return formatted(value, [](const QDateTime& moment) {
        return chipDate(moment.date()) + QStringLiteral(" - ") + twoDigits(moment.time().hour()) + QLatin1Char(':')
               + twoDigits(moment.time().minute());
    });
}

QString detailDateTime(const Json* value)
{
    return formatted(value, [](const QDateTime& moment) {
        const QDate date = moment.date();
        const QTime time = moment.time();
        return twoDigits(date.day()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-')
               + QString::number(date.year()) + QStringLiteral("    ") + twoDigits(time.hour()) + QLatin1Char(':')
               + twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second());
    });
}

QString chipDate(const QDate& date)
{
    // The date must be valid: an invalid QDate has month 0, which would index before the start of
    // the table. readIso has already ensured this for listDateTime.
    return twoDigits(date.day()) + QLatin1Char(' ') + QLatin1String(kMonths[date.month() - 1]) + QLatin1Char(' ')
           + QString::number(date.year());
}

QString queryDate(const QDate& date)
{
    return QString::number(date.year()) + QLatin1Char('-') + twoDigits(date.month()) + QLatin1Char('-')
           + twoDigits(date.day());
}

}  // namespace order_log_dates
