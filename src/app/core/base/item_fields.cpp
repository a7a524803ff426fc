/*
 * Reads typed values out of JSON objects. The keyed readers share one lookup that treats null like
 * an absent key. On top of it the number, object and array readers throw an error naming the key
 * and the type found, while the flag and picture readers answer false or nothing for a wrong type.
 */
#include "core/base/item_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace item_fields {

namespace {

[[noreturn]] void wrongType(const char* key, const char* expected, const Json& value)
{
    throw MenuDataError(std::string("\"") + key + "\" is " + value.type_name() + ", expected "
                        + expected);
}

const Json& number(const char* key, const Json& value)
{
    if (!value.is_number())
        wrongType(key, "a number", value);
    return value;
}

}  // namespace

QString textOf(const Json& value)
{
    if (value.is_null())
        return {};
    // Strings are taken out before dump(), which would add quotes and escapes.
    if (value.is_string())
        return toQString(value.get<std::string>());
    return toQString(value.dump());
}

QString shown(const QString& text)
{
    return text.left(maxShownChars);
}

// The pointer leads into the object itself, so it holds only while the object lives unchanged.
const Json* valueAt(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json* firstValue(const Json& object, std::initializer_list<const char*> keys)
{
    // A null does not end the search: for {"a": null, "b": 5} and the keys a, b the result is the
    // 5.
    for (const char* key : keys) {
        if (const Json* value = valueAt(object, key))
            return value;
    }
    return nullptr;
}

QString text(const Json& object, const char* key, const QString& fallback)
{
    const Json* value = valueAt(object, key);
    return value ? textOf(*value) : fallback;
}

double real(const Json& object, const char* key)
{
    const Json* value = valueAt(object, key);
    return value ? number(key, *value).get<double>() : 0.0;
}

int integer(const Json& object, const char* key, int fallback)
{
    const Json* value = valueAt(object, key);
    if (!value)
        return fallback;
    const Json& n = number(key, *value);
    if (n.is_number_float()) {
        // Cut toward zero; a value beyond the int range saturates instead of overflowing.
        const double cut = std::trunc(n.get<double>());
        // The clamp must come before the cast, since converting an out-of-range double to int is
        // undefined: 3e9 gives 2147483647.
        return int(std::clamp(cut, double(std::numeric_limits<int>::min()),
                              double(std::numeric_limits<int>::max())));
    }
    // Compared as unsigned 64-bit, so a value above the signed range cannot turn negative; no
    // lower bound is needed.
    if (n.is_number_unsigned())
        return int(std::min<std::uint64_t>(n.get<std::uint64_t>(), std::numeric_limits<int>::max()));
    return int(std::clamp<std::int64_t>(n.get<std::int64_t>(), std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

bool trueOnly(const Json& object, const char* key)
{
    const Json* value = valueAt(object, key);
    // The type test comes first because get<bool>() throws on other types.
    return value && value->is_boolean() && value->get<bool>();
}

bool isTrueOrOne(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Compared as a double, so 1 and 1.0 both count.
    return value.is_number() && value.get<double>() == 1.0;
}

bool isOne(const Json& value)
{
    return isTrueOrOne(value) || (value.is_string() && value.get<std::string>() == "1");
}

// Not the opposite of isOne: 2, null or "no" is neither.
bool isZero(const Json& value)
{
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 0.0;
    return value.is_string() && value.get<std::string>() == "0";
}

std::optional<QString> picturePath(const Json* value)
{
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return toQString(value->get<std::string>());
}

std::optional<QString> image(const Json& object)
{
    return picturePath(valueAt(object, "image"));
}

const Json* object(const Json& object, const char* key)
{
    const Json* value = valueAt(object, key);
    if (value && !value->is_object())
        wrongType(key, "an object", *value);
    return value;
}

const Json* objectArray(const Json& object, const char* key)
{
    const Json* value = valueAt(object, key);
    if (!value)
        return nullptr;
    if (!value->is_array())
        wrongType(key, "an array", *value);
    // One bad entry refuses the whole array, and the error gives that entry's type under the
    // array's key; an empty array passes.
    for (const Json& entry : *value) {
        if (!entry.is_object())
            wrongType(key, "an array of objects", entry);
    }
    return value;
}

}  // namespace item_fields
