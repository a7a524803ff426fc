#pragma once

#include "core/base/json.h"

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>

// A menu item whose values have the wrong JSON type. The whole item is refused: a half-read
// product could be sold at a wrong price or without its options.
class MenuDataError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Readers of the fields of the backend's item objects: a missing or null key gives the field's
// default, a value of the wrong type throws MenuDataError.
namespace item_fields {

// The most characters of a backend's text the kiosk shows: laying out a megabyte of text would
// hold the screen for a minute and take gigabytes.
inline constexpr qsizetype maxShownChars = 500;

// The text form of any value: a string as it is, null as empty text, anything else as JSON text.
QString textOf(const Json& value);
// A text as it is shown: its first maxShownChars characters.
QString shown(const QString& text);

// The value under key, or nullptr when the key is absent or null.
const Json* valueAt(const Json& object, const char* key);
// The value of the first of the keys that is present and not null, or nullptr.
const Json* firstValue(const Json& object, std::initializer_list<const char*> keys);

QString text(const Json& object, const char* key, const QString& fallback = {});
double real(const Json& object, const char* key);
int integer(const Json& object, const char* key, int fallback);
// True only for the JSON value true.
bool trueOnly(const Json& object, const char* key);
// True for true or the number 1.
bool isTrueOrOne(const Json& value);
// True for true, the number 1 or the text "1".
bool isOne(const Json& value);
// True for false, the number 0 or the text "0".
bool isZero(const Json& value);
// A picture address: the value when it is text and not empty. Any other value is no address, so
// a number or a list never turns into a request for "/kiosk/true" or the like.
std::optional<QString> picturePath(const Json* value);
// The picture address under "image".
std::optional<QString> image(const Json& object);

// The object under key, or nullptr when the key is absent or null.
const Json* object(const Json& object, const char* key);
// The array under key (nullptr when absent or null), each of its entries checked to be an object.
const Json* objectArray(const Json& object, const char* key);

// The entries of the array under key, each parsed by parse, in array order.
template <typename Parse>
auto list(const Json& object, const char* key, Parse parse)
{
    QList<decltype(parse(object))> result;
    if (const Json* entries = objectArray(object, key)) {
        for (const Json& entry : *entries)
            result.append(parse(entry));
    }
    return result;
}

}  // namespace item_fields
