/*
 * Answers questions about the kiosk from the values held in kioskConfigState(): whether vendor,
 * branch and kiosk are active, whether the weekly hours have the shop open now, which online
 * payment methods apply and what time it is at the branch. No result is stored here, so a changed
 * configuration counts from the next call on. The opening check and the branch time read the time
 * through Clock, and weekdays and times of day are compared as short names and minutes since
 * midnight.
 */
#include "core/config/kiosk_config.h"

#include "core/config/kiosk_config_state.h"
#include "core/base/item_fields.h"
#include "core/base/clock.h"

#include <QTimeZone>

#include <algorithm>

// The rules the kiosk derives from its configuration: active, open, payment methods, local time.
namespace {

const char* const kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

QString dayName(const QDate& date)
{
    // QDate numbers the days from 1 for Monday to 7 for Sunday, hence the minus one; an invalid
    // date gives 0 and must not get here.
    return QLatin1String(kDayNames[date.dayOfWeek() - 1]);
}

// "HH:MM" (parts beyond the second ignored, a part that is not a number counts as 0), or none for
// a missing or unset time.
std::optional<int> minutesOf(const QString& time)
{
    if (time.isEmpty() || time == QLatin1String("--:--"))
        return std::nullopt;
    const QStringList parts = time.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return std::nullopt;
    return parts[0].toInt() * 60 + parts[1].toInt();
}

bool isOnlineEntry(const Json& method)
{
    const Json* id = item_fields::valueAt(method, "id");
    // Either the name or the numeric id 2 is enough; an id stored as the text "2" does not count.
    return item_fields::text(method, "name") == QLatin1String("Online") || (id && id->is_number() && id->get<double>() == 2.0);
}

QStringList textsOf(const Json& list)
{
    QStringList texts;
    for (const Json& entry : list)
        texts.append(item_fields::textOf(entry));
    return texts;
}

}  // namespace

bool KioskConfig::isActiveStatus(int status)
{
    return status == 1;
}

bool KioskConfig::allStatusesActive()
{
    return isActiveStatus(vendorStatus()) && isActiveStatus(branchStatus()) && isActiveStatus(kioskStatus());
}

bool KioskConfig::_checkShopOpenLocally()
{
    // One clock reading serves both the weekday and the minute, so the two cannot disagree around
    // midnight.
    const QDateTime now = Clock::now().toLocalTime();
    // The calendar's day before, not 24 hours earlier: on the night after a clock change those differ.
    const QString today = dayName(now.date());
    const QString yesterday = dayName(now.date().addDays(-1));
    const int nowMin = now.time().hour() * 60 + now.time().minute();

    for (const Json& entry : kioskConfigState().shopOpeningHours) {
        if (!item_fields::trueOnly(entry, "status"))
            continue;
        const QString day = item_fields::text(entry, "day");
        if (day != today && day != yesterday)
            continue;
        const std::optional<int> startMin = minutesOf(item_fields::text(entry, "start"));
        const std::optional<int> endMin = minutesOf(item_fields::text(entry, "end"));
        if (!startMin || !endMin)
            continue;
        // 18:00 to 02:00 gives 1080 >= 120, so it runs past midnight: at 01:30 (90) the entry of
        // the day before still holds, as 90 < 120. Equal times count as overnight too, so 09:00 to
        // 09:00 lasts a full day.
        const bool overnight = *startMin >= *endMin;
        if (day == yesterday && overnight && nowMin < *endMin)
            return true;
        // The end minute is already closed: with 09:00 to 17:00, 16:59 (1019) is open and 17:00
        // (1020) is not.
        if (day == today && (overnight ? nowMin >= *startMin : *startMin <= nowMin && nowMin < *endMin))
            return true;
    }
    return false;
}

bool KioskConfig::isOnlinePaymentEnabled()
{
    const Json& methods = kioskConfigState().paymentMethods;
    return std::any_of(methods.begin(), methods.end(), isOnlineEntry);
}

QStringList KioskConfig::onlinePaymentMethods()
{
    const KioskConfigState& state = kioskConfigState();
    if (state.isTestPaymentEnabled) {
        const Json& test = state.testPaymentConfig;
        // An explicit list wins even when it is empty; the credentials below are looked at only
        // when there is no such array.
        if (const Json* enabled = item_fields::valueAt(test, "enabled_methods"); enabled && enabled->is_array())
            return textsOf(*enabled);
        const auto configured = [&test](const char* key) { return !item_fields::text(test, key).trimmed().isEmpty(); };
        QStringList methods;
        if (configured("dojo_api_key"))
            methods.append(QStringLiteral("dojo"));
        if (configured("teya_client_id"))
            methods.append(QStringLiteral("teya"));
        if (configured("worldpay_environment") || configured("worldpay_activation_code"))
            methods.append(QStringLiteral("worldpay"));
        return methods;
    }
    for (const Json& method : state.paymentMethods) {
        if (!isOnlineEntry(method))
            continue;
        // The first online entry that names its methods decides. One with neither a "methods"
        // array nor a "method" text is passed over for the next.
        if (const Json* list = item_fields::valueAt(method, "methods"); list && list->is_array())
            return textsOf(*list);
        const QString single = item_fields::text(method, "method");
        if (!single.isEmpty())
            return {single};
    }
    return {};
}

QDateTime KioskConfig::localNow()
{
    const QString zoneName = kioskConfigState().branchTimeZone;
    // An empty or unknown zone name falls back to the machine's own time zone.
    const QTimeZone zone(zoneName.toUtf8());
    if (!zoneName.isEmpty() && zone.isValid())
        return Clock::now().toTimeZone(zone);
    return Clock::now().toLocalTime();
}
