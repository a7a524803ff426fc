#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The text under a key of a JSON object; empty where the object, the key or the text is missing.
inline QString jsonText(const nlohmann::ordered_json& object, const char* key)
{
    using Json = nlohmann::ordered_json;
    const Json value = object.is_object() ? object.value(key, Json()) : Json();
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}
