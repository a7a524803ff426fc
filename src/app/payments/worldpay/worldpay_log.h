#pragma once

#include <QString>

// Console lines of the Worldpay service: "[Worldpay] " and the text, which never carries a licence
// key or an activation code.
namespace WorldpayLog {

void info(const QString& line);
// The text with the values of the licence key, the activation code and the authorisation header
// left out; their lengths stay.
QString withoutCredentials(const QString& text);
// At most limit characters of the text.
QString cut(const QString& text, int limit);

}  // namespace WorldpayLog
