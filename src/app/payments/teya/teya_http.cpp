/*
 * Builds form bodies, sends single requests and reads replies as JSON. decode and decodeObject
 * throw a TeyaError for a bad body, while objectOrNone returns none. HTTP statuses are not judged
 * here; that is left to the caller of send.
 */
#include "payments/teya/teya_http.h"

#include "core/base/item_fields.h"
#include "payments/teya/teya_errors.h"

#include <QNetworkRequest>

namespace teya_http {

// Names and values are escaped before joining, so a bare "=" or "&" is always a separator: the
// pair "a b", "c&d" gives a%20b=c%26d.
QByteArray formBody(const Fields& fields)
{
    QByteArrayList pairs;
    for (const auto& [name, value] : fields)
        pairs << QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    return pairs.join('&');
}

QCoro::Task<HttpResponse> send(QUrl url, QByteArray verb, QByteArray body, Headers headers, Clock::Duration limit)
{
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    co_return co_await httpExchange(request, verb, body, limit);
}

Json decode(const QByteArray& body)
{
    try {
        return Json::parse(body.constBegin(), body.constEnd());
    } catch (const Json::parse_error& e) {
        throw TeyaError(QStringLiteral("Invalid JSON in Teya's reply at byte %1").arg(e.byte));
    }
}

Json decodeObject(const QByteArray& body)
{
    Json value = decode(body);
    if (!value.is_object())
        throw TeyaError(QStringLiteral("Teya's reply is not a JSON object"));
    return value;
}

std::optional<Json> objectOrNone(const QByteArray& body)
{
    // With exceptions off, a body that does not parse gives a discarded value, which is no object
    // either, so one check covers both cases.
    Json value = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    return value;
}

QString textAt(const Json& object, const char* key)
{
    const Json* value = item_fields::valueAt(object, key);
    return value ? item_fields::textOf(*value) : QString();
}

Json objectsOf(const Json& list)
{
    Json objects = Json::array();
    // A null list has no elements and gives an empty array.
    for (const Json& element : list) {
        if (element.is_object())
            objects.push_back(element);
    }
    return objects;
}

}  // namespace teya_http
