/*
 * Calls the POSLink API to list stores and terminals, start a sale on a terminal, read or list
 * payment requests, and cancel one. Each call builds its URL with apiUrl and its headers with
 * _headers, goes out through teya_http::send, logs the HTTP status and then turns the reply into
 * Json or an exception; cancelSession alone swallows its failures. A payment runs
 * createPaymentRequest first, then getPaymentStatus under the id it gave. How a cancel ended is
 * learnt only from a later status read. Nothing is kept between calls, and the coroutines take
 * their arguments by value so that these outlive a suspension.
 */
#include "payments/teya/teya_service.h"

#include "core/base/item_fields.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_http.h"
#include "core/base/clock.h"

#include <QDebug>

using namespace std::chrono_literals;
using teya_http::textAt;

namespace {

constexpr Clock::Duration kListLimit = 15s;
// A creation that runs out of time may still have reached Teya, so a time-out here does not mean
// that no request exists.
constexpr Clock::Duration kRequestCreateLimit = 15s;
// Bounds one read, not a whole wait: the cancel flow makes up to 10 reads with 2 s between them,
// so reads that all ran to this limit would take 10 × 10 + 9 × 2 = 118 s.
constexpr Clock::Duration kStatusLimit = 10s;
constexpr Clock::Duration kCancelLimit = 10s;
const QString kProductionApiOrigin = QStringLiteral("https://api.teya.com");
const QByteArray kGet = QByteArrayLiteral("GET");
const QByteArray kPost = QByteArrayLiteral("POST");
const QByteArray kPatch = QByteArrayLiteral("PATCH");

// Percent-encodes all but letters, digits and "-._~", so an id stays one path segment or query
// value: "a/b" becomes "a%2Fb".
QString encoded(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void logTeya(const QString& line)
{
    qInfo().noquote() << "[Teya] " + line;
}

// The objects of a terminals reply, wherever it keeps them.
Json terminalsOf(const Json& reply)
{
    if (reply.is_array())
        return teya_http::objectsOf(reply);
    // A scalar or null reply holds no list, and the lookups by key below need an object.
    if (!reply.is_object())
        return Json::array();
    // A list under "terminals" wins even when it is empty; the search below runs only when that
    // key is missing or holds no array.
    if (const auto named = reply.find("terminals"); named != reply.end() && named->is_array())
        return teya_http::objectsOf(*named);
    // Otherwise the first array with at least one object in it is taken: in {"codes": [1, 2],
    // "devices": [{...}]} "codes" is passed over and "devices" is returned.
    for (const auto& [key, value] : reply.items()) {
        if (value.is_array() && std::any_of(value.begin(), value.end(), [](const Json& e) { return e.is_object(); }))
            return teya_http::objectsOf(value);
    }
    return Json::array();
}

}  // namespace

// Expects a path that starts with "/" and is already encoded. The setting is read again at each
// call, and a blank one counts as unset.
QUrl TeyaService::apiUrl(const QString& encodedPath)
{
    QString origin = qEnvironmentVariable("KIOSK_TEYA_API_URL").trimmed();
    if (origin.isEmpty())
        origin = kProductionApiOrigin;
    // The path brings its own slash, so an origin ending in "//" loses both before the two are
    // joined.
    while (origin.endsWith(u'/'))
        origin.chop(1);
    // Strict parsing takes the text as it stands instead of repairing it, so a malformed setting
    // gives an invalid URL rather than a guessed one.
    return QUrl(origin + encodedPath, QUrl::StrictMode);
}

// Callers append their own extra headers to the list this returns; json is set only by the calls
// that send a body.
TeyaService::Headers TeyaService::_headers(const QString& accessToken, bool json)
{
    Headers headers = {{"Authorization", "Bearer " + accessToken.toUtf8()}, {"Accept", "application/json"}};
    if (json)
        headers.emplace_back("Content-Type", "application/json");
    return headers;
}

QCoro::Task<Json> TeyaService::getStores(QString accessToken)
{
    const QUrl url = apiUrl(QStringLiteral("/poslink/v1/stores"));
    const Headers headers = _headers(accessToken);
    const HttpResponse response = co_await teya_http::send(url, kGet, QByteArray(), headers, kListLimit);
    logTeya(QStringLiteral("GET /stores → %1").arg(response.status));
    if (response.status != 200)
        throw TeyaError(QStringLiteral("Failed to get stores (HTTP %1)").arg(response.status));
    const Json reply = teya_http::decode(response.body);
    // Both a bare array and an object with a "stores" array are accepted.
    if (reply.is_array())
        co_return teya_http::objectsOf(reply);
    if (reply.is_object()) {
        if (const auto stores = reply.find("stores"); stores != reply.end() && stores->is_array())
            co_return teya_http::objectsOf(*stores);
    }
    // Any other shape gives an empty list, not an error, so the caller sees the same result as for
    // an account without stores.
    co_return Json::array();
}

QCoro::Task<Json> TeyaService::getTerminals(QString accessToken, QString storeId)
{
    // Ids go into paths encoded, and never through arg(), which would read their "%2F" as a marker.
    const QUrl url = apiUrl(QStringLiteral("/poslink/v1/stores/") + encoded(storeId) + QStringLiteral("/terminals"));
    const Headers headers = _headers(accessToken);
    const HttpResponse response = co_await teya_http::send(url, kGet, QByteArray(), headers, kListLimit);
    logTeya(QStringLiteral("GET /stores/") + storeId + QStringLiteral("/terminals → ") + QString::number(response.status));
    if (response.status != 200)
        throw TeyaError(QStringLiteral("Failed to get terminals (HTTP %1)").arg(response.status));
    Json terminals = terminalsOf(teya_http::decode(response.body));
    // front() must not be called on an empty array, so the log of the keys depends on this check.
    if (!terminals.empty()) {
        // The keys say which reply shape this Teya account gives; their values stay out of the log.
        QStringList keys;
        for (const auto& [key, value] : terminals.front().items())
            keys << QString::fromStdString(key);
        logTeya(QStringLiteral("first terminal keys: ") + keys.join(QStringLiteral(", ")));
    }
    co_return terminals;
}

// Returns Teya's whole reply object, from which the caller takes the request id. After a lost
// answer, recoverLostRequest calls this again with the same arguments and key.
QCoro::Task<Json> TeyaService::createPaymentRequest(QString accessToken, qint64 amountMinor, QString currencyCode,
                                                    QString storeId, QString terminalId, QString idempotencyKey)
{
    // The amount travels as an integer beside its currency. The settlement's sameAmount later
    // matches a listed request on exactly these two fields, so a change of form here must be made
    // there too.
    const Json body = {
        {"store_id", storeId.toStdString()},
        {"terminal_id", terminalId.toStdString()},
        {"transaction_type", "SALE"},
        {"capture_mode", "AUTO"},
        {"auto_capture", true},
        {"integration_type", "KIOSK"},
        {"requested_amount", {{"amount", amountMinor}, {"currency", currencyCode.toStdString()}}},
    };
    logTeya(QStringLiteral("POST /payment-requests body: ") + QString::fromStdString(body.dump()));
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    const QUrl url = apiUrl(QStringLiteral("/poslink/v1/payment-requests"));
    Headers headers = _headers(accessToken, true);
    headers.emplace_back("Idempotency-Key", idempotencyKey.toUtf8());
    const HttpResponse response = co_await teya_http::send(url, kPost, bytes, headers, kRequestCreateLimit);
    // Parsed leniently and before the status check, so that a refusal whose body is no JSON object
    // is still logged and reported with its HTTP status.
    const std::optional<Json> reply = teya_http::objectOrNone(response.body);
    const QString id = reply ? textAt(*reply, "payment_request_id") : QString();
    // The three values go into one arg() call, which fills the markers in a single pass: a "%2"
    // inside an id is not taken for a marker. When "payment_request_id" is empty the log shows
    // "id" instead.
    logTeya(QStringLiteral("POST /payment-requests → %1 | id: %2 | status: %3")
            .arg(QString::number(response.status), id.isEmpty() && reply ? textAt(*reply, "id") : id,
                 reply ? textAt(*reply, "status") : QString()));

    if (response.status == 200 || response.status == 201) {
        // Teya accepted the call, so a request may exist although its id cannot be read; the error
        // carries the 200 or 201 to show that.
        if (!reply)
            throw TeyaError(QStringLiteral("Invalid response from Teya (%1)").arg(response.status), QString(), response.status);
        co_return *reply;
    }
    const QString rawBody = QString::fromUtf8(response.body);
    QString reason = rawBody;
    // The first key present wins: "message", "error_description", "error", then "title", "detail",
    // "type". So {"title": "Bad Request", "detail": "..."} gives "Bad Request", and an object with
    // none of them gives the raw body.
    if (reply) {
        std::optional<QString> found = _extractErrorMessage(reply);
        for (const char* key : {"title", "detail", "type"}) {
            if (!found && item_fields::valueAt(*reply, key))
                found = textAt(*reply, key);
        }
        reason = found.value_or(rawBody);
    }
    throw TeyaError(QStringLiteral("Teya payment request failed (%1): %2").arg(QString::number(response.status), reason),
                    QString(), response.status);
}

// Returns the reply with its "status" spelled as Teya sent it; the cancel flow and the settlement
// upper-case it before they compare.
QCoro::Task<Json> TeyaService::getPaymentStatus(QString accessToken, QString paymentRequestId)
{
    // A fresh query and no-cache headers, so no cache between the kiosk and Teya answers a poll.
    const QUrl url = apiUrl(QStringLiteral("/poslink/v1/payment-requests/") + encoded(paymentRequestId)
                            + QStringLiteral("?_t=") + QString::number(Clock::now().toMSecsSinceEpoch()));
    Headers headers = _headers(accessToken);
    headers.emplace_back("Cache-Control", "no-cache, no-store, must-revalidate");
    headers.emplace_back("Pragma", "no-cache");
    headers.emplace_back("Expires", "0");
    const HttpResponse response = co_await teya_http::send(url, kGet, QByteArray(), headers, kStatusLimit);
    const std::optional<Json> reply = teya_http::objectOrNone(response.body);
    logTeya(QStringLiteral("GET /payment-requests/") + paymentRequestId + QStringLiteral(" → ") + QString::number(response.status)
        + QStringLiteral(" | status: ") + (reply ? textAt(*reply, "status") : QString()));
    // The HTTP status goes into the error because the settlement decides by it: 401 renews the
    // token, while a lasting refusal such as 404 can end the attempts to read a request.
    if (response.status != 200)
        throw TeyaError(QStringLiteral("Failed to get payment status (%1)").arg(response.status), QString(), response.status);
    co_return teya_http::decodeObject(response.body);
}

QCoro::Task<Json> TeyaService::listPaymentRequests(QString accessToken, QString storeId, QString terminalId)
{
    const QUrl url = apiUrl(QStringLiteral("/poslink/v2/payment-requests?store_id=") + encoded(storeId)
                            + QStringLiteral("&terminal_id=") + encoded(terminalId)
                            + QStringLiteral("&transaction_type=SALE&limit=100"));
    const Headers headers = _headers(accessToken);
    const HttpResponse response = co_await teya_http::send(url, kGet, QByteArray(), headers, kListLimit);
    const std::optional<Json> reply = teya_http::objectOrNone(response.body);
    // Points into reply, which therefore has to stay alive and unchanged until the list is
    // returned.
    const Json* listed = reply ? item_fields::valueAt(*reply, "payment_requests") : nullptr;
    const bool readable = listed && listed->is_array();
    logTeya(QStringLiteral("GET /poslink/v2/payment-requests → ") + QString::number(response.status)
        + (readable ? QStringLiteral(" | %1 listed").arg(listed->size()) : QString()));
    // Checked before readability, so a refusal keeps its own status and only an unreadable success
    // reports 200. The settlement treats that 200 as a lasting refusal of the list.
    if (response.status != 200)
        throw TeyaError(QStringLiteral("Failed to list payment requests (HTTP %1)").arg(response.status), QString(), response.status);
    // A list that cannot be read says nothing of what runs at the terminal.
    if (!readable)
        throw TeyaError(QStringLiteral("Invalid response from Teya (%1)").arg(response.status), QString(), response.status);
    co_return teya_http::objectsOf(*listed);
}

// Completes once Teya has answered or the call has failed, and tells the caller neither which nor
// whether the request ended. Callers that need the outcome read the status afterwards, as
// settledStatus and cancelAndRead do.
QCoro::Task<> TeyaService::cancelSession(QString accessToken, QString paymentRequestId)
{
    // Covers building the request as well as sending it, so callers can await this without a
    // handler or start it with fireAndForget.
    try {
        const Json body = {{"status", "CANCELLING"}};
        const QByteArray bytes = QByteArray::fromStdString(body.dump());
        const QUrl url = apiUrl(QStringLiteral("/poslink/v2/payment-requests/") + encoded(paymentRequestId));
        const Headers headers = _headers(accessToken, true);
        // The status is logged and not judged: a 409 completes just like a 200.
        const HttpResponse response = co_await teya_http::send(url, kPatch, bytes, headers, kCancelLimit);
        logTeya(QStringLiteral("PATCH /poslink/v2/payment-requests/") + paymentRequestId + QStringLiteral(" → ")
            + QString::number(response.status));
    } catch (const std::exception& e) {
        logTeya(QStringLiteral("Error cancelling session: ") + QString::fromUtf8(e.what()));
    }
}
