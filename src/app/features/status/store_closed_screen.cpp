/*
 * Keeps the closed screen current: the constructor and then a repeating timer call _updateClock,
 * which reads the configuration again, formats hours and time through two static helpers and emits
 * one signal for all properties. Hours or a time zone changed in the configuration therefore
 * appear at the next tick.
 */
#include "features/status/store_closed_screen.h"

#include "core/config/kiosk_config.h"
#include "core/base/item_fields.h"
#include "core/base/clock.h"

#include <QMap>
#include <QTimeZone>

namespace {

QString dayLabel(const QString& day)
{
    static const QMap<QString, QString> labels{
        {QStringLiteral("mon"), QStringLiteral("Mon")}, {QStringLiteral("tue"), QStringLiteral("Tue")},
        {QStringLiteral("wed"), QStringLiteral("Wed")}, {QStringLiteral("thu"), QStringLiteral("Thu")},
        {QStringLiteral("fri"), QStringLiteral("Fri")}, {QStringLiteral("sat"), QStringLiteral("Sat")},
        {QStringLiteral("sun"), QStringLiteral("Sun")},
    };
    // A day missing from the table is shown as it came: "mon" becomes "Mon", but "Monday" stays
    // "Monday".
    return labels.value(day, day);
}

QString fieldText(const Json& entry, const char* key)
{
    // A missing field gives empty text, so an entry without an end still gets its range, as "09:00
    // – ".
    const Json* value = item_fields::valueAt(entry, key);
    return value ? item_fields::textOf(*value) : QString();
}

}  // namespace

StoreClosedScreenState::StoreClosedScreenState(QObject* parent)
    : QObject(parent)
{
    // Fills the values at once; otherwise the screen would stay blank until the first tick.
    _updateClock();
    m_clockTimer.setInterval(Clock::realDuration(clockRefresh));
    connect(&m_clockTimer, &QTimer::timeout, this, &StoreClosedScreenState::_updateClock);
    m_clockTimer.start();
}

void StoreClosedScreenState::_updateClock()
{
    m_brandColor = KioskConfig::brandColor();
    m_kioskName = KioskConfig::kioskName();
    m_vendorName = KioskConfig::vendorName();
    m_branchName = KioskConfig::branchName();
    m_openingHours = _formatHours(KioskConfig::shopOpeningHours());
    m_clockText = _clockAt(Clock::now(), KioskConfig::branchTimeZone());
    emit changed();
}

QString StoreClosedScreenState::_formatHours(const Json& openingHours)
{
    QStringList order;
    QMap<QString, QStringList> ranges;
    if (openingHours.is_array()) {
        for (const Json& entry : openingHours) {
            if (!entry.is_object() || !item_fields::trueOnly(entry, "status"))
                continue;
            const QString label = dayLabel(fieldText(entry, "day"));
            // QMap sorts by key, which would put Fri before Mon, so the order is kept in its own
            // list. The test must come before ranges[label] below, which creates the key.
            if (!ranges.contains(label))
                order.append(label);
            ranges[label].append(fieldText(entry, "start") + QStringLiteral(" \u2013 ") + fieldText(entry, "end"));
        }
    }
    QStringList lines;
    for (const QString& label : std::as_const(order))
        lines.append(label + QStringLiteral(": ") + ranges.value(label).join(QStringLiteral(", ")));
    return lines.join(QLatin1Char('\n'));
}

QString StoreClosedScreenState::_clockAt(const QDateTime& now, const QString& timeZone)
{
    const QTimeZone zone(timeZone.toUtf8());
    // The instant stays the same and only its display moves: 12:00 UTC shows as 14:00 for
    // Europe/Paris in summer.
    const QDateTime shown = !timeZone.isEmpty() && zone.isValid() ? now.toTimeZone(zone) : now.toLocalTime();
    return shown.toString(QStringLiteral("HH:mm"));
}
