#pragma once

#include "core/base/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The back office's date texts: the date chips, the query dates, and the backend's date-times as the
// orders list, the order detail and the reprint show them.
namespace order_log_dates {

// An ISO 8601 date or date-time: a 4- to 6-digit year, month and day (with or without "-"), then
// optionally "T" or a space and hours with optional minutes, seconds and fraction (with or without
// ":"), then optionally "Z" or a signed offset. A time with "Z" or an offset is moved into the
// kiosk's local time, as staff read the clock on the wall; one without stays as written. None when
// the text is no such date.
std::optional<QDateTime> readIso(const QString& text);

// "05 Mar 2024 - 14:07"; empty for an absent value, the text itself when it is no ISO date.
QString listDateTime(const Json* value);
// "05-03-2024    14:07:09", with the same fallbacks.
QString detailDateTime(const Json* value);
// "05 Mar 2024".
QString chipDate(const QDate& date);
// "2024-03-05", as the backend's date filters take it.
QString queryDate(const QDate& date);

}  // namespace order_log_dates
