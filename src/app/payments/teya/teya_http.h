#pragma once

#include "core/backend/http_exchange.h"
#include "core/base/json.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// What the Teya calls share: form bodies, the sending of one request, and reading replies.
namespace teya_http {

using Fields = QList<std::pair<QString, QString>>;
using Headers = QList<std::pair<QByteArray, QByteArray>>;

// Every reserved character of a name or value is escaped, so "+", "&" and "=" arrive as sent.
QByteArray formBody(const Fields& fields);

QCoro::Task<HttpResponse> send(QUrl url, QByteArray verb, QByteArray body, Headers headers, Clock::Duration limit);

// The reply as a JSON value; TeyaError when it is not JSON (the text names the byte, never the body).
Json decode(const QByteArray& body);
// The reply as a JSON object; TeyaError when it is not JSON or not an object.
Json decodeObject(const QByteArray& body);
// The reply as a JSON object, or none when it is empty, not JSON or not an object.
std::optional<Json> objectOrNone(const QByteArray& body);

// The value under key as text (a string as it is, another value as its JSON text); empty when
// absent or null.
QString textAt(const Json& object, const char* key);
// The object elements of a JSON list, in order; other elements are dropped.
Json objectsOf(const Json& list);

}  // namespace teya_http
