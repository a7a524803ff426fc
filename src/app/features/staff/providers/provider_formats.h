#pragma once

#include "core/base/json.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <initializer_list>

// What the provider set-up pages share: reading texts out of a provider's objects, the dates and
// countdowns they show, and the text of a failure as staff see it.
namespace provider_formats {

// The value of the first of the keys that is present and not null, as text; empty when none is.
QString firstText(const Json& object, std::initializer_list<const char*> keys);

// An ISO 8601 date or date and time (a blank may stand for the "T"; no zone is local time) in the
// kiosk's local time as "5 Mar 2024 · 14:07"; empty for an empty text, a text that does not parse
// as it came.
QString formatDate(const QString& text);

// Whole minutes and seconds, each at least two digits: 300 gives "05:00", 6000 "100:00".
QString formatCountdown(int seconds);

// A status shown as ready, in green: "active" or "available" in any letter case.
bool isReadyStatus(const QString& status);

// "1 store found — tap to select", "2 stores found — tap to select".
QString countLine(qsizetype count, const QString& noun);

// A failure's text less its first "Exception: ". A lost network reads as its own text here: staff
// setting up a terminal need the reason, not the customers' offline notice.
QString failureText(const std::exception& error);

// Between a provider object and the map a page closes with or is pushed with.
QVariant toVariant(const Json& value);
Json fromVariant(const QVariant& value);

}  // namespace provider_formats
