#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// Every body, reply and stored file: ordered keys and the integer/float distinction survive a round
// trip, which the wire formats rely on.
using Json = nlohmann::ordered_json;

inline QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

inline std::string toStdString(const QString& text)
{
    return text.toStdString();
}
