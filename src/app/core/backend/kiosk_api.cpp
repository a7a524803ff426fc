/*
 * Calls the backend's JSON API with the token of the stored session. A call reads the token,
 * builds the request, sends it through _executeWithRetry(), which also keeps KioskConfig's offline
 * flag, and then parses the reply and checks its status and success flag. The callers differ in
 * how they fail: post() throws, getOrThrowTransport() throws only transport errors, and get() and
 * postList() log most failures and return nothing.
 */
#include "core/backend/kiosk_api.h"

#include "core/config/config_payload.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "core/base/clock.h"
#include "core/base/error_text.h"
#include "core/base/json_reader.h"
#include "core/base/transport_error.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace {

// Bounds one attempt, not the call: two attempts and the pause between them take at most 60 + 2 +
// 60 = 122 s.
constexpr Clock::Duration kAttemptLimit = 60s;
constexpr Clock::Duration kRetryDelay = 2s;
constexpr qsizetype kLoggedBodyChars = 300;
const QString kProductionBackendOrigin = QStringLiteral("https://api.tavrello.com");

// Enough of a reply body to diagnose it, never the whole of it.
QString loggedBody(const QByteArray& body)
{
    // Decoded before it is cut, so the cut never falls inside a multi-byte UTF-8 sequence.
    const QString text = QString::fromUtf8(body);
    return text.size() > kLoggedBodyChars ? text.left(kLoggedBodyChars) + QStringLiteral("…") : text;
}

// The backend's "message", else its "error", trimmed; empty when it gave neither.
QString backendMessage(const Json& reply)
{
    for (const char* key : {"message", "error"}) {
        if (const Json* value = item_fields::valueAt(reply, key))
            return item_fields::textOf(*value).trimmed();
    }
    return {};
}

bool succeeded(const Json& reply)
{
    return item_fields::trueOnly(reply, "success");
}

}  // namespace

QString kioskWebBase()
{
    // A value of blanks only counts as unset.
    QString origin = qEnvironmentVariable("KIOSK_BACKEND_URL").trimmed();
    if (origin.isEmpty())
        origin = kProductionBackendOrigin;
    // "host//" becomes "host", so the path added below starts with exactly one slash.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin + QStringLiteral("/kiosk");
}

// The path comes without a leading slash, since the prefix already ends in one:
// "menu/check-availability" gives ".../kiosk/api/web/v1/menu/check-availability".
QUrl KioskApi::apiUrl(const QString& path, const QueryParams& params)
{
    QUrl url(kioskWebBase() + QStringLiteral("/api/web/v1/") + path);
    if (!params.isEmpty()) {
        // Every reserved character is escaped, so "+", "&" and "=" inside a value arrive as sent.
        QStringList items;
        for (auto it = params.cbegin(); it != params.cend(); ++it)
            items.append(QString::fromLatin1(QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value())));
        // A value "a+b&c" is "a%2Bb%26c" by now; strict mode takes the text as already encoded and
        // does not escape the percent signs again.
        url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    return url;
}

QString KioskApi::resolveMediaUrl(const QString& pathOrUrl)
{
    QString text = pathOrUrl.trimmed();
    // An empty path stays empty; otherwise it would turn into the bare base URL, which names no
    // picture.
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
        return text;
    // Both "/img/a.png" and "img/a.png" end as the base plus "/img/a.png".
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    return kioskWebBase() + QLatin1Char('/') + text;
}

QNetworkRequest KioskApi::jsonRequest(const QUrl& url, const std::optional<QString>& token, bool sendsJson)
{
    QNetworkRequest request(url);
    // Tests only whether a token was given: an empty string would still send a bare "Bearer ", so
    // callers check for that first.
    if (token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (sendsJson)
        request.setRawHeader("Content-Type", "application/json");
    return request;
}

// Gives an empty string when the session has no "data" object; _token() turns that into no token.
QString KioskApi::sessionToken(const Json& session)
{
    const Json* data = item_fields::valueAt(session, "data");
    return data && data->is_object() ? config_payload::usableToken(*data) : QString();
}

QCoro::Task<Json> KioskApi::readReply(HttpResponse response, QString path)
{
    try {
        // httpExchange() has already dropped the body, so parsing it would complain about empty
        // text instead of the size. The flag marks the error as over a bound, which gets it logged
        // below.
        if (response.overLimit)
            throw JsonReadError("the reply is over " + std::to_string(reply_limits::json) + " bytes", true);
        co_return co_await json_reader::parseInBackground(std::move(response.body));
    } catch (const JsonReadError& e) {
        if (e.overBound())
            qWarning().noquote() << QStringLiteral("[KioskApi] Refused the reply to %1 (HTTP %2): %3")
                                        .arg(path)
                                        .arg(response.status)
                                        .arg(QString::fromUtf8(e.what()));
        throw;
    }
}

// Turns a parse failure into a discarded value, which is not an object, so post() can report the
// HTTP status instead of the parser's text.
QCoro::Task<Json> KioskApi::readReplyOrDiscarded(HttpResponse response, QString path)
{
    try {
        co_return co_await readReply(std::move(response), std::move(path));
    } catch (const JsonReadError&) {
        co_return Json(Json::value_t::discarded);
    }
}

QCoro::Task<std::optional<QString>> KioskApi::_token()
{
    // Loaded anew for each call, so a changed session counts from the next request on.
    const std::optional<Json> session = co_await KioskStorage::load();
    const QString token = session ? sessionToken(*session) : QString();
    if (token.isEmpty())
        co_return std::nullopt;
    co_return token;
}

QCoro::Task<HttpResponse> KioskApi::_executeWithRetry(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    for (int attempt = 1;; ++attempt) {
        try {
            HttpResponse response = co_await httpExchange(request, verb, body, kAttemptLimit);
            // Any HTTP answer, even a 500, shows that the network works.
            KioskConfig::setInternetOffline(false);
            co_return response;
        } catch (const TransportError& error) {
            if (!error_text::isNetworkError(error))
                throw;
            KioskConfig::setInternetOffline(true);
            // A GET changes nothing and may be repeated. Another verb is repeated only if the
            // request never went out: a POST that fails while waiting for its reply may have been
            // carried out, so it fails at once.
            const bool mayRepeat = verb == "GET" || error.neverSent();
            if (attempt == 2 || !mayRepeat)
                throw;
        }
        // Outside the handler because C++ does not allow co_await inside a catch block.
        co_await Clock::sleep(kRetryDelay);
    }
}

QCoro::Task<Json> KioskApi::post(QString path, Json body, PostOptions options)
{
    const std::optional<QString> token = co_await _token();
    if (!token || token->isEmpty())
        throw KioskApiError("Kiosk is not authenticated. Please re-activate the device.");
    try {
        // Any method text other than "PUT" or "PATCH" is sent as a POST.
        const QByteArray verb = options.method == QLatin1String("PUT")     ? "PUT"
                                : options.method == QLatin1String("PATCH") ? "PATCH"
                                                                           : "POST";
        const HttpResponse response = co_await _executeWithRetry(jsonRequest(apiUrl(path), token, true), verb,
                                                                 QByteArray::fromStdString(body.dump()));
        const Json reply = co_await readReplyOrDiscarded(response, path);
        if (!reply.is_object())
            throw KioskApiError(QStringLiteral("Server returned an invalid response (HTTP %1).").arg(response.status).toStdString());
        if (response.status == 401) {
            // With skipSessionExpiry a 401 is the answer to a PIN and not the end of the session,
            // so the backend's own text is preferred.
            if (!options.skipSessionExpiry)
                throw KioskApiError("Session expired. Please re-activate the device.", response.status);
            const QString message = backendMessage(reply);
            throw KioskApiError(message.isEmpty() ? "Invalid PIN. Please try again." : message.toStdString(), response.status);
        }
        // Both are needed: a 200 without the success flag goes on to the error below, with the
        // backend's message if it gave one.
        if (response.status == 200 && succeeded(reply)) {
            const Json* data = item_fields::valueAt(reply, "data");
            // Missing data becomes an empty object, so the caller always receives an object on
            // success.
            co_return data && data->is_object() ? *data : Json::object();
        }
        const QString message = backendMessage(reply);
        throw KioskApiError(message.isEmpty() ? QStringLiteral("Server error (HTTP %1).").arg(response.status).toStdString()
                                              : message.toStdString(),
                            response.status);
    } catch (const TransportError&) {
        // Rethrown unchanged, as is the KioskApiError below; the last handler would otherwise
        // relabel them and lose their type and status.
        throw;
    } catch (const KioskApiError&) {
        throw;
    } catch (const std::exception& e) {
        throw KioskApiError("Network error: " + std::string(e.what()));
    }
}

QCoro::Task<std::optional<Json>> KioskApi::get(QString path, QueryParams params)
{
    std::optional<Json> data;
    try {
        // Only transport errors arrive here; every other failure has already become an empty
        // result.
        data = co_await getOrThrowTransport(path, params);
    } catch (const TransportError& e) {
        qWarning().noquote() << "[KioskApi.get] ERROR: " + QString::fromUtf8(e.what());
    }
    co_return data;
}

QCoro::Task<std::optional<Json>> KioskApi::getOrThrowTransport(QString path, QueryParams params)
{
    const std::optional<QString> token = co_await _token();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    try {
        const HttpResponse response = co_await _executeWithRetry(jsonRequest(apiUrl(path, params), token, false), "GET", {});
        // An expired session gives an empty result without a log line.
        if (response.status == 401)
            co_return std::nullopt;
        // An oversized reply passes whatever its status, so that readReply() can log the size as
        // the reason.
        if (response.status != 200 && !response.overLimit) {
            qWarning().noquote() << QStringLiteral("[KioskApi.get] HTTP %1. Body: ").arg(response.status) + loggedBody(response.body);
            co_return std::nullopt;
        }
        const Json reply = co_await readReply(response, path);
        if (!reply.is_object())
            throw std::runtime_error("the reply is not a JSON object");
        if (!succeeded(reply)) {
            qWarning().noquote() << "[KioskApi.get] Success is false. Body: " + loggedBody(response.body);
            co_return std::nullopt;
        }
        const Json* data = item_fields::valueAt(reply, "data");
        if (!data)
            co_return std::nullopt;
        // Caught by the last handler of this method, so a wrong shape is logged and ends as an
        // empty result.
        if (!data->is_object())
            throw std::runtime_error("the reply's data is not an object");
        co_return *data;
    } catch (const TransportError&) {
        // Must stand before the general handler, which would swallow the error that callers of
        // this method rely on.
        throw;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[KioskApi.get] ERROR: " + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

// The counterpart of post() for a reply whose data is an array, with a fixed path. It does not
// throw for a failed request: transport errors, too, are logged and end as an empty result.
QCoro::Task<std::optional<Json>> KioskApi::postList(Json body, QueryParams params)
{
    const std::optional<QString> token = co_await _token();
    if (!token || token->isEmpty())
        co_return std::nullopt;
    try {
        const HttpResponse response = co_await _executeWithRetry(
            jsonRequest(apiUrl(QStringLiteral("menu/check-availability"), params), token, true), "POST",
            QByteArray::fromStdString(body.dump()));
        if (response.status != 200 && !response.overLimit)
            co_return std::nullopt;
        // A reply over a bound fails below with its "[KioskApi]" line, whatever its status.
        const Json reply = co_await readReply(response, QStringLiteral("menu/check-availability"));
        // Stays null for a reply that is no object or not successful, which then ends without a
        // log line.
        const Json* data = reply.is_object() && succeeded(reply) ? item_fields::valueAt(reply, "data") : nullptr;
        if (data && data->is_array())
            co_return *data;
    } catch (const std::exception& e) {
        qWarning().noquote() << "[KioskApi.postList] ERROR: " + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}
