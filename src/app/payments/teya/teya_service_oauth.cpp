/*
 * Obtains Teya access tokens by three OAuth grants and starts the device login. The
 * client-credentials, refresh and device-code grants share postGrant, which posts a form to
 * tokenUrl and hands back the response whatever its status, so that each caller can read its own
 * meaning into a refusal. The device login runs in two stages: initiateDeviceAuth asks the kiosk
 * backend to start it, then pollDeviceToken is called repeatedly until it returns a token or
 * throws. Tokens are only returned; keeping them is up to the caller.
 */
#include "payments/teya/teya_service.h"

#include "core/base/item_fields.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_http.h"
#include "core/backend/kiosk_api.h"

#include <QDebug>

using namespace std::chrono_literals;
using teya_http::textAt;

namespace {

constexpr Clock::Duration kTokenLimit = 15s;
// Applies to the single call to the backend, not to the wait for the user's approval, which spans
// many polls.
constexpr Clock::Duration kDeviceAuthLimit = 20s;
const QString kProductionAuthOrigin = QStringLiteral("https://id.teya.com");
// Read stores, read a store's terminals, create payment requests, read a payment request.
const QString kScope = QStringLiteral(
    "poslink/stores/get poslink/stores/id/terminals/get poslink/payment-requests/create poslink/payment-requests/id/get");

QString statusText(int status)
{
    return QString::number(status);
}

// Posts a grant to the token endpoint; the log line names the grant and the status only.
QCoro::Task<HttpResponse> postGrant(teya_http::Fields fields, QString grantLabel)
{
    // Resolved per call, so the grants follow the current setting of the host.
    const QUrl url = TeyaService::tokenUrl();
    // OAuth token endpoints take their parameters as a form, unlike the POSLink calls, which send
    // JSON.
    const teya_http::Headers headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
    const QByteArray body = teya_http::formBody(fields);
    const QByteArray verb = QByteArrayLiteral("POST");
    HttpResponse response = co_await teya_http::send(url, verb, body, headers, kTokenLimit);
    qInfo().noquote() << "[Teya] POST " + url.toString() + " (" + grantLabel + ") → " + statusText(response.status);
    // A refusal is no exception here: pollDeviceToken has to see the error body to tell a pending
    // approval from a failure.
    co_return response;
}

// Falls back to the status when the body names no reason: a 503 with an HTML page reads "HTTP
// 503".
QString failureText(const std::optional<Json>& errorObject, int status)
{
    return TeyaService::_extractErrorMessage(errorObject).value_or(QStringLiteral("HTTP ") + statusText(status));
}

}  // namespace

// Follows the same origin rules as apiUrl but reads its own setting, because the identity host and
// the API host are set separately.
QUrl TeyaService::tokenUrl()
{
    QString origin = qEnvironmentVariable("KIOSK_TEYA_AUTH_URL").trimmed();
    if (origin.isEmpty())
        origin = kProductionAuthOrigin;
    while (origin.endsWith(u'/'))
        origin.chop(1);
    return QUrl(origin + QStringLiteral("/oauth/v2/oauth-token"));
}

// The text is never empty, since grantClientCredentials throws when the reply has no access token.
QCoro::Task<QString> TeyaService::getAccessToken(QString clientId, QString clientSecret)
{
    const Json reply = co_await grantClientCredentials(clientId, clientSecret);
    co_return textAt(reply, "access_token");
}

QCoro::Task<Json> TeyaService::grantClientCredentials(QString clientId, QString clientSecret)
{
    const teya_http::Fields fields = {
        {"grant_type", "client_credentials"}, {"client_id", clientId}, {"client_secret", clientSecret}, {"scope", kScope}};
    const QString label = QStringLiteral("cc");
    const HttpResponse response = co_await postGrant(fields, label);
    if (response.status == 200) {
        Json reply = teya_http::decodeObject(response.body);
        // A 200 alone is not success: without this check an empty token would reach the caller and
        // fail only at the next API call.
        if (textAt(reply, "access_token").isEmpty())
            throw TeyaError(QStringLiteral("No access_token in Teya response"), QString(), response.status);
        co_return reply;
    }
    const std::optional<Json> error = teya_http::objectOrNone(response.body);
    const QString code = error ? textAt(*error, "error") : QString();
    // These two codes say that the client may not use this grant at all, so they get their own
    // exception type for the caller to tell apart. A code such as "invalid_client" goes on to the
    // plain TeyaError below.
    if (code == QLatin1String("unauthorized_client") || code == QLatin1String("unsupported_grant_type"))
        throw TeyaUnauthorizedClientException(_extractErrorMessage(error).value_or(code));
    // Carries the text to show, the OAuth code for decisions, and the HTTP status; the code is
    // empty when the body was no JSON object.
    throw TeyaError(failureText(error, response.status), code, response.status);
}

// Only "access_token" is required of the reply. A new "refresh_token" may be absent, and the
// caller has to allow for that when it stores the result.
QCoro::Task<Json> TeyaService::refreshAccessToken(QString clientId, QString clientSecret, QString refreshToken)
{
    const teya_http::Fields fields = {
        {"grant_type", "refresh_token"}, {"client_id", clientId}, {"client_secret", clientSecret}, {"refresh_token", refreshToken}};
    const QString label = QStringLiteral("refresh");
    const HttpResponse response = co_await postGrant(fields, label);
    if (response.status != 200) {
        const std::optional<Json> error = teya_http::objectOrNone(response.body);
        // Passes the OAuth code along, so a caller can tell a refresh token that is no longer
        // valid ("invalid_grant") from an outage.
        throw TeyaError(failureText(error, response.status), error ? textAt(*error, "error") : QString(), response.status);
    }
    Json reply = teya_http::decodeObject(response.body);
    if (textAt(reply, "access_token").isEmpty())
        throw TeyaError(QStringLiteral("No access_token in refresh response"), QString(), response.status);
    co_return reply;
}

QCoro::Task<Json> TeyaService::initiateDeviceAuth(QString clientId, QString clientSecret)
{
    // Straight to the backend, not through its client: one attempt, its own time limit. The
    // backend only starts Teya's device login for a kiosk it knows, so the kiosk's token goes along.
    const std::optional<QString> kioskToken = co_await KioskApi::_token();
    teya_http::Headers headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    // Without a kiosk token the call still goes out, just with no Authorization header, and the
    // backend's answer decides.
    if (kioskToken)
        headers.emplace_back("Authorization", "Bearer " + kioskToken->toUtf8());
    const Json body = {{"client_id", clientId.toStdString()}, {"client_secret", clientSecret.toStdString()}};
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    const QUrl url = KioskApi::apiUrl(QStringLiteral("kiosk/teya-device-auth"));
    const QByteArray verb = QByteArrayLiteral("POST");
    const HttpResponse response = co_await teya_http::send(url, verb, bytes, headers, kDeviceAuthLimit);
    // Names only the status, because the request body holds the client secret and the reply may
    // hold the device code.
    qInfo().noquote() << "[Teya] POST backend teya-device-auth → " + statusText(response.status);

    const std::optional<Json> reply = teya_http::objectOrNone(response.body);
    // Needs HTTP 200, a JSON object and a "success" that is the boolean true. A missing key gives
    // null, and neither 1 nor the text "true" compares equal, so those replies go on to the error
    // path.
    if (response.status == 200 && reply && reply->value("success", Json()) == Json(true)) {
        const Json data = reply->value("data", Json());
        // A missing "data" comes out as null and is caught here too, so callers can rely on
        // getting an object.
        if (!data.is_object())
            throw TeyaError(QStringLiteral("Unexpected response structure from teya-device-auth"));
        co_return data;
    }
    // Takes "message", then "error", then the HTTP status, skipping empty texts. A 200 with
    // "success" false and no text ends as "Device auth failed: HTTP 200".
    QString reason = reply ? textAt(*reply, "message") : QString();
    if (reason.isEmpty() && reply)
        reason = textAt(*reply, "error");
    if (reason.isEmpty())
        reason = QStringLiteral("HTTP ") + statusText(response.status);
    throw TeyaError(QStringLiteral("Device auth failed: ") + reason);
}

// Makes one poll and does not wait; spacing the calls is the caller's part. There are three ways
// out: a token, no token yet (perhaps with slowDown set), or an exception that ends the login.
QCoro::Task<TeyaDevicePoll> TeyaService::pollDeviceToken(QString clientId, QString clientSecret, QString deviceCode)
{
    const teya_http::Fields fields = {{"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                      {"client_id", clientId},
                                      {"client_secret", clientSecret},
                                      {"device_code", deviceCode}};
    const QString label = QStringLiteral("device poll");
    const HttpResponse response = co_await postGrant(fields, label);
    // Starts as "not approved yet": no token and no request to slow down.
    TeyaDevicePoll poll;
    if (response.status == 200) {
        Json reply = teya_http::decodeObject(response.body);
        // A 200 without an access token leaves the poll as it was, so the caller goes on polling.
        if (!textAt(reply, "access_token").isEmpty())
            poll.token = std::move(reply);
        co_return poll;
    }
    const std::optional<Json> error = teya_http::objectOrNone(response.body);
    const QString code = error ? textAt(*error, "error") : QString();
    // The endpoint reports a pending approval as an error, so this code has to be sorted out
    // before the throw below.
    if (code == QLatin1String("authorization_pending"))
        co_return poll;
    // Also means not approved yet, but the caller must lengthen its interval: from 5 s to 10 s,
    // for example.
    if (code == QLatin1String("slow_down")) {
        poll.slowDown = true;
        co_return poll;
    }
    // Reached by codes that more polling cannot cure, such as "access_denied" or "expired_token",
    // and by replies without a code, such as a server error.
    throw TeyaError(failureText(error, response.status), code);
}

// Shared by the grants here and by createPaymentRequest. Having no value, as opposed to an empty
// text, lets each caller put its own fallback in place with value_or.
std::optional<QString> TeyaService::_extractErrorMessage(const std::optional<Json>& errorObject)
{
    if (!errorObject || !errorObject->is_object())
        return std::nullopt;
    // The order runs from the text meant for people to the bare code: {"error": "invalid_grant",
    // "error_description": "Token expired"} gives "Token expired".
    for (const char* key : {"message", "error_description", "error"}) {
        if (item_fields::valueAt(*errorObject, key))
            return textAt(*errorObject, key);
    }
    return std::nullopt;
}
