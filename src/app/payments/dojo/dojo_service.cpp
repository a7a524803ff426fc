/*
 * Turns each payment operation into one HTTP request and its answer into a JSON object, a
 * DojoError or a log line. An operation builds its path, headers and body, hands them to _send,
 * and awaits the response. Creates pass their answer through _createdObject, which returns the
 * object or throws the refusal's text, while the two reads check for status 200 themselves. The
 * cancel calls catch and log failures, so a cancel can run while a payment is already being given
 * up. Nothing is kept between calls: account and ids come in with each one, and the origin is read
 * anew for every request.
 */
#include "payments/dojo/dojo_service.h"

#include <QDebug>
#include <QNetworkRequest>
#include <QUrl>

using namespace std::chrono_literals;

namespace {

// Bounds the two POSTs that create something; every other request here, cancels and the signature
// answer included, uses the shorter kReadLimit.
constexpr Clock::Duration kCreateLimit = 15s;
constexpr Clock::Duration kReadLimit = 10s;
constexpr QByteArrayView kApiVersion = "2026-02-27";
constexpr qsizetype kShownObjectChars = 200;
const QString kProductionOrigin = QStringLiteral("https://api.dojo.tech");

// Ids come from Dojo's replies: escaped, so that none can reach another path.
QString inPath(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QByteArray bodyOf(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

// The last argument turns exceptions off, so a malformed or empty body gives a discarded value
// instead of a throw. Such a value is not an object, which is why callers test is_object() before
// using the result.
Json parsed(const QByteArray& body)
{
    return Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
}

// A string comes back without its JSON quotes; anything else is shown as its JSON text, so 42
// gives "42" and a nested object stays readable.
QString valueText(const Json& value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : toQString(value.dump());
}

// A value that is there and not null.
const Json* present(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// What a diagnostic line may say about a reply: its id and status, never the whole of it.
QString summaryOf(const Json& reply)
{
    QStringList parts;
    for (const char* key : {"id", "status"}) {
        if (const Json* value = present(reply, key))
            parts.append(QLatin1String(key) + QLatin1Char('=') + valueText(*value));
    }
    return parts.join(QStringLiteral(", "));
}

// Works on its own copy, so the caller's account keeps its reseller id. With the id reset,
// _headers leaves out the reseller-id header, which is how both cancel requests are sent.
DojoAccount withoutReseller(DojoAccount account)
{
    account.resellerId.reset();
    return account;
}

}  // namespace

QString DojoService::apiOrigin()
{
    QString origin = qEnvironmentVariable("KIOSK_DOJO_URL").trimmed();
    if (origin.isEmpty())
        origin = kProductionOrigin;
    // Each path starts with a slash, so slashes at the end of the setting would double it:
    // "host//" becomes "host", and "/payment-intents" then joins cleanly.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

// Takes its arguments by value, like the other coroutines here: the copies live in the coroutine's
// frame and stay valid across co_await even when the caller's own objects are gone. The amount is
// sent as the integer given, with no scaling.
QCoro::Task<Json> DojoService::createPaymentIntent(DojoAccount account, qint64 amountMinor, QString currencyCode,
                                                   std::optional<int> orderLogId)
{
    const QString reference = orderLogId ? QStringLiteral("Kiosk Order %1").arg(*orderLogId) : QStringLiteral("Kiosk Order");
    // Nested braces whose elements are all pairs starting with a string become JSON objects;
    // {"Card"} holds a lone string and so becomes an array of one. Adding or dropping a brace
    // level changes the shape of the request.
    const Json body = {{"amount", {{"value", amountMinor}, {"currencyCode", currencyCode.toStdString()}}},
                       {"reference", reference.toStdString()},
                       {"captureMode", "Auto"},
                       {"paymentMethods", {"Card"}}};
    const HttpResponse response =
        co_await _send("POST", QStringLiteral("/payment-intents"), _headers(account), bodyOf(body), kCreateLimit);
    qInfo().noquote() << "[Dojo] POST payment-intents →" << response.status;
    co_return _createdObject(response, "createPaymentIntent", QStringLiteral("Failed to create payment intent (%1)"));
}

QCoro::Task<Json> DojoService::createTerminalSession(DojoAccount account, QString intentId, QString terminalId)
{
    const Json body = {{"terminalId", terminalId.toStdString()},
                       {"details", {{"sale", {{"paymentIntentId", intentId.toStdString()}}}, {"sessionType", "Sale"}}}};
    qInfo().noquote() << "[Dojo] createTerminalSession request: " + toQString(body.dump());
    const HttpResponse response =
        co_await _send("POST", QStringLiteral("/terminal-sessions"), _headers(account), bodyOf(body), kCreateLimit);
    qInfo().noquote() << "[Dojo] POST terminal-sessions →" << response.status;
    co_return _createdObject(response, "createTerminalSession", QStringLiteral("Failed to create terminal session (%1)"));
}

QCoro::Task<Json> DojoService::getSessionStatus(DojoAccount account, QString sessionId)
{
    const HttpResponse response = co_await _send("GET", QStringLiteral("/terminal-sessions/") + inPath(sessionId),
                                                 _headers(account, false), {}, kReadLimit);
    qInfo().noquote() << "[Dojo] GET terminal-sessions/" + sessionId + " →" << response.status;
    // Dojo's own error text goes only to the log; the exception carries the status code, so a 404
    // throws "Failed to get session status (404)".
    if (response.status != 200) {
        const Json error = parsed(response.body);
        const std::optional<QString> message = _extractErrorMessage(&error);
        qWarning().noquote() << "[Dojo] getSessionStatus error: " + message.value_or(QStringLiteral("(no error text)"));
        throw DojoError(QStringLiteral("Failed to get session status (%1)").arg(response.status).toStdString());
    }
    const Json session = parsed(response.body);
    if (!session.is_object())
        throw DojoError(QStringLiteral("Invalid response from Dojo (%1)").arg(response.status).toStdString());
    // A session without a status is not an error here: the log line ends empty and the object is
    // returned as it is, leaving the caller to handle the absent field.
    const Json* status = present(session, "status");
    qInfo().noquote() << "[Dojo] Session status: " + (status ? valueText(*status) : QString());
    co_return session;
}

QCoro::Task<Json> DojoService::getPaymentIntent(DojoAccount account, QString intentId)
{
    const HttpResponse response = co_await _send("GET", QStringLiteral("/payment-intents/") + inPath(intentId),
                                                 _headers(account, false), {}, kReadLimit);
    qInfo().noquote() << "[Dojo] GET payment-intents/" + intentId + " →" << response.status;
    const Json intent = parsed(response.body);
    // A wrong status and an unusable body share one message, so a 200 whose body is no object
    // reports "(200)".
    if (response.status != 200 || !intent.is_object())
        throw DojoError(QStringLiteral("Failed to get payment intent (%1)").arg(response.status).toStdString());
    co_return intent;
}

// There is no catch here, so an exception from _send reaches the caller, whereas a refusal by Dojo
// shows only as the logged status.
QCoro::Task<> DojoService::acceptSignature(DojoAccount account, QString sessionId)
{
    const Json body = {{"action", "Accept"}};
    const HttpResponse response = co_await _send("PUT", QStringLiteral("/terminal-sessions/%1/signature").arg(inPath(sessionId)),
                                                 _headers(account), bodyOf(body), kReadLimit);
    qInfo().noquote() << "[Dojo] PUT terminal-sessions/" + sessionId + "/signature ->" << response.status;
}

QCoro::Task<> DojoService::cancelSession(DojoAccount account, std::optional<QString> intentId, QString sessionId)
{
    // The failure is caught around this request alone, so the intent is still deleted below when
    // cancelling the session fails.
    try {
        const HttpResponse response =
            co_await _send("PUT", QStringLiteral("/terminal-sessions/%1/cancel").arg(inPath(sessionId)),
                           _headers(withoutReseller(account)), bodyOf(Json::object()), kReadLimit);
        qInfo().noquote() << "[Dojo] PUT terminal-sessions/" + sessionId + "/cancel ->" << response.status;
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Dojo] Error cancelling session: " + QString::fromUtf8(error.what());
    }
    // The full account is passed on because cancelPaymentIntent removes the reseller id itself.
    if (intentId && !intentId->isEmpty())
        co_await cancelPaymentIntent(account, *intentId);
}

QCoro::Task<> DojoService::cancelPaymentIntent(DojoAccount account, QString intentId)
{
    try {
        const HttpResponse response = co_await _send("DELETE", QStringLiteral("/payment-intents/") + inPath(intentId),
                                                     _headers(withoutReseller(account)), {}, kReadLimit);
        qInfo().noquote() << "[Dojo] DELETE payment-intents/" + intentId + " ->" << response.status;
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Dojo] Error cancelling payment intent: " + QString::fromUtf8(error.what());
    }
}

DojoService::Headers DojoService::_headers(const DojoAccount& account, bool includeContentType)
{
    Headers headers{{"Authorization", "Basic " + account.apiKey.toUtf8()}};
    if (includeContentType)
        headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    headers.append({QByteArray("Accept"), QByteArray("application/json")});
    headers.append({QByteArray("version"), kApiVersion.toByteArray()});
    // Unset and empty ids are treated alike: the header is omitted rather than sent blank.
    if (account.softwareHouseId && !account.softwareHouseId->isEmpty())
        headers.append({QByteArray("software-house-id"), account.softwareHouseId->toUtf8()});
    if (account.resellerId && !account.resellerId->isEmpty())
        headers.append({QByteArray("reseller-id"), account.resellerId->toUtf8()});
    return headers;
}

// Looks for the most specific text first: field errors, then a message with its detail, then the
// start of the raw object. Only a null pointer or a value that is no object gives nullopt.
std::optional<QString> DojoService::_extractErrorMessage(const Json* error)
{
    if (!error || !error->is_object())
        return std::nullopt;
    // "problemDetails" is read only when "errors" is absent or null. An empty "errors" object does
    // not lead there; it falls through to the message and detail fields below.
    const Json* fields = present(*error, "errors");
    if (!fields)
        fields = present(*error, "problemDetails");
    if (fields && fields->is_object() && !fields->empty()) {
        QStringList lines;
        // One line per field, with several texts joined by commas: {"amount": ["too low", "not
        // whole"]} gives "amount: too low, not whole".
        for (const auto& [name, value] : fields->items()) {
            QStringList texts;
            if (value.is_array()) {
                for (const Json& item : value)
                    texts.append(valueText(item));
            } else {
                texts.append(valueText(value));
            }
            lines.append(toQString(name) + QStringLiteral(": ") + texts.join(QStringLiteral(", ")));
        }
        return lines.join(QLatin1Char('\n'));
    }

    std::optional<QString> message;
    // The first key present wins, so "title" is used only without a "message", and "error" only
    // without both.
    for (const char* key : {"message", "title", "error"}) {
        if (const Json* value = present(*error, key)) {
            message = valueText(*value);
            break;
        }
    }
    const Json* detailValue = present(*error, "detail");
    const std::optional<QString> detail = detailValue ? std::optional(valueText(*detailValue)) : std::nullopt;
    // Title "Bad request" with detail "Unknown terminal" gives "Bad request: Unknown terminal";
    // when both texts are equal, the text is shown once.
    if (message && detail && *message != *detail)
        return *message + QStringLiteral(": ") + *detail;
    if (detail)
        return detail;
    if (message)
        return message;
    // An object that names no error is shown as it is, cut short so no whole reply reaches a log.
    return toQString(error->dump()).left(kShownObjectChars);
}

// The single way out to the network for the operations above. It does not judge the status, and
// failures of the exchange pass through to the caller, so each operation decides what counts as an
// error.
QCoro::Task<HttpResponse> DojoService::_send(QByteArray verb, QString path, Headers headers, QByteArray body,
                                             Clock::Duration limit)
{
    QNetworkRequest request(QUrl(apiOrigin() + path, QUrl::StrictMode));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    co_return co_await httpExchange(request, verb, body, limit);
}

Json DojoService::_createdObject(const HttpResponse& response, const char* operation, const QString& fallback)
{
    const Json reply = parsed(response.body);
    // Checked before the status, so even a 201 is refused when its body is no JSON object, and the
    // code below can look up keys freely.
    if (!reply.is_object())
        throw DojoError(QStringLiteral("Invalid response from Dojo (%1)").arg(response.status).toStdString());
    // The summary is appended after arg() has run, so a percent sign in Dojo's reply is not taken
    // for a placeholder.
    qInfo().noquote() << QStringLiteral("[Dojo] %1 response: ").arg(QLatin1String(operation)) + summaryOf(reply);
    if (response.status == 200 || response.status == 201)
        return reply;
    const QString message = _extractErrorMessage(&reply).value_or(fallback.arg(response.status));
    qWarning().noquote() << QStringLiteral("[Dojo] %1 error: ").arg(QLatin1String(operation)) + message;
    // The thrown text is the same as the logged one: a 400 with only the title "Bad request"
    // throws "Bad request", without the status code.
    throw DojoError(message.toStdString());
}
