/*
 * Reads the availability windows of a product and decides whether it may be sold at a given
 * moment. parseTimingSlots unwraps the stored form and makes a TimingSlot of each object it finds;
 * slotsAllow then weighs these slots against the local time. Days and times stay text until
 * slotsAllow interprets them, so a badly entered time does not stop the parsing and merely makes
 * its slot not count. Nothing is kept between calls except the fixed table of day names.
 */
#include "ordering/timing_slot.h"

#include "core/base/item_fields.h"
#include "core/base/json_reader.h"

#include <QStringList>

#include <array>
#include <optional>

using item_fields::firstValue;
using item_fields::textOf;
using item_fields::valueAt;

namespace {

// An array is joined to the comma-separated form that isDayMatch splits again: ["mon", "fri"]
// becomes "mon,fri".
QString daysText(const Json& days)
{
    if (!days.is_array())
        return textOf(days);
    QStringList parts;
    for (const Json& day : days)
        parts.append(textOf(day));
    return parts.join(QLatin1Char(','));
}

// A slot without a status is active. A status that is present must be a one as item_fields::isOne
// sees it, or exactly "ON" or "on"; a text such as "off" makes the slot inactive.
bool isActive(const Json& slot)
{
    const Json* status = valueAt(slot, "status");
    if (!status || item_fields::isOne(*status))
        return true;
    return *status == "ON" || *status == "on";
}

QList<TimingSlot> slotsIn(const Json& container)
{
    QList<TimingSlot> found;
    if (!container.is_array() && !container.is_object())
        return found;
    // An object of slots is read value by value, in the order the object lists them.
    for (const Json& entry : container) {
        if (entry.is_object())
            found.append(TimingSlot::fromJson(entry));
    }
    return found;
}

// The weekday must be 1 (Monday) to 7 (Sunday), as QDate::dayOfWeek counts, since it indexes the
// table. Weekday 3 matches "3", "wednesday" and "wed" in any letter case.
bool isDayMatch(const QString& days, int weekday)
{
    static const std::array<QString, 7> names = {
        QStringLiteral("monday"), QStringLiteral("tuesday"), QStringLiteral("wednesday"),
        QStringLiteral("thursday"), QStringLiteral("friday"), QStringLiteral("saturday"),
        QStringLiteral("sunday")};
    QStringList pieces;
    for (const QString& piece : days.split(QLatin1Char(','))) {
        const QString day = piece.trimmed().toLower();
        if (!day.isEmpty())
            pieces.append(day);
    }
    // No days at all, or nothing but commas and blanks, means the slot applies to the whole week.
    if (pieces.isEmpty())
        return true;
    const QString& name = names[weekday - 1];
    for (const QString& piece : pieces) {
        // Sunday is accepted both as 7 and as 0.
        if (piece == QString::number(weekday) || (weekday == 7 && piece == QLatin1String("0"))
            || piece == name || piece == name.left(3))
            return true;
    }
    return false;
}

// Minutes after midnight of "HH:MM" (further pieces such as seconds are ignored).
std::optional<qint64> minutesOfDay(const QString& time)
{
    // "22:30" gives 1350, and "22" without a colon gives none. The range is not checked, so
    // "24:00" gives 1440, which as a closing time lies after the last minute of the day.
    const QStringList pieces = time.split(QLatin1Char(':'));
    if (pieces.size() < 2)
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = pieces[0].toInt(&hoursOk);
    const int minutes = pieces[1].toInt(&minutesOk);
    if (!hoursOk || !minutesOk)
        return std::nullopt;
    return qint64(hours) * 60 + minutes;
}

bool isUsableTime(const QString& time)
{
    return !time.isEmpty() && time != QLatin1String("--:--");
}

}  // namespace

TimingSlot TimingSlot::fromJson(const Json& slot)
{
    TimingSlot result;
    // A field whose keys are all missing stays empty. Such a slot is still returned, and
    // slotsAllow passes over it.
    if (const Json* days = firstValue(slot, {"day", "available_day", "available_days"}))
        result.days = daysText(*days);
    if (const Json* start = firstValue(slot, {"start_time", "available_from"}))
        result.startTime = textOf(*start);
    if (const Json* end = firstValue(slot, {"end_time", "available_to"}))
        result.endTime = textOf(*end);
    result.active = isActive(slot);
    return result;
}

QList<TimingSlot> parseTimingSlots(const Json& value)
{
    if (!value.is_string())
        return slotsIn(value);
    const std::string text = value.get<std::string>();
    if (QString::fromStdString(text).trimmed().isEmpty())
        return {};
    // Text that does not parse gives a discarded value, which is neither array nor object, so
    // slotsIn returns no slots for it.
    return slotsIn(json_reader::parseOrDiscarded(text));
}

bool slotsAllow(const QList<TimingSlot>& timingSlots, const QDateTime& localNow)
{
    // Without a readable clock no slot can be judged; hiding the whole menu would be worse.
    if (!localNow.isValid())
        return true;
    const qint64 nowMinutes = localNow.time().hour() * 60 + localNow.time().minute();
    const int today = localNow.date().dayOfWeek();
    const int yesterday = localNow.addSecs(-86400).date().dayOfWeek();

    bool available = false;
    bool matchedToday = false;
    for (const TimingSlot& slot : timingSlots) {
        if (!slot.active || !isUsableTime(slot.startTime) || !isUsableTime(slot.endTime))
            continue;
        const std::optional<qint64> start = minutesOfDay(slot.startTime);
        const std::optional<qint64> end = minutesOfDay(slot.endTime);
        if (!start || !end)
            continue;
        // A window that closes at or before its opening runs past midnight: 22:00 to 02:00 is 1320
        // and 120. Equal times therefore cover a full day, split at that time between the slot's
        // day and the next.
        const bool overnight = *start >= *end;
        // The hours after midnight belong to the day the window opened on: a Friday slot from
        // 22:00 to 02:00 covers Saturday 01:30, as 90 is below 120. This must come before the test
        // for today, which would skip the Friday slot on a Saturday.
        if (overnight && isDayMatch(slot.days, yesterday) && nowMinutes < *end)
            available = true;
        if (!isDayMatch(slot.days, today))
            continue;
        matchedToday = true;
        // The closing minute still counts for a window within one day, so 09:00 to 17:00 includes
        // 17:00; the end of an overnight window does not count.
        if (overnight ? nowMinutes >= *start : (*start <= nowMinutes && nowMinutes <= *end))
            available = true;
    }
    // Inactive slots and those with unreadable times never set matchedToday, so they restrict
    // nothing.
    return matchedToday ? available : true;
}
