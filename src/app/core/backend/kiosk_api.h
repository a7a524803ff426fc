#pragma once

#include "core/backend/http_exchange.h"
#include "core/base/json.h"

#include <QMap>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// The backend's web base: the origin from the setting KIOSK_BACKEND_URL (the production backend by
// default) followed by "/kiosk".
QString kioskWebBase();

// A refusal or a reply the kiosk cannot use; the message is the text to show.
class KioskApiError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    KioskApiError(const std::string& message, int httpStatus) : std::runtime_error(message), m_httpStatus(httpStatus) {}

    // The status of the backend's own answer (its envelope read); 0 when there was none.
    int httpStatus() const { return m_httpStatus; }

private:
    int m_httpStatus = 0;
};

struct KioskApiPostOptions {
    QString method = QStringLiteral("POST");  // "PUT" and "PATCH" too
    bool skipSessionExpiry = false;            // a 401 carries the backend's own text
};

// The JSON client of the merchant backend for an activated kiosk: bearer token read from the session
// at each call, 60 s per attempt, the offline flag, and the reply envelope
// {"success", "data", "message" | "error"}. Transport failures reach callers as TransportError.
class KioskApi
{
public:
    using QueryParams = QMap<QString, QString>;

    using PostOptions = KioskApiPostOptions;

    // The reply's data object; throws KioskApiError with the text to show, or TransportError.
    static QCoro::Task<Json> post(QString path, Json body, PostOptions options = {});
    // The reply's data object, or none; never throws.
    static QCoro::Task<std::optional<Json>> get(QString path, QueryParams params = {});
    // The same, but a transport failure reaches the caller as TransportError: none then means that
    // the backend answered without usable data.
    static QCoro::Task<std::optional<Json>> getOrThrowTransport(QString path, QueryParams params = {});
    // The availability check, the one call whose data is a list; none on any failure.
    static QCoro::Task<std::optional<Json>> postList(Json body, QueryParams params = {});

    static QUrl apiUrl(const QString& path, const QueryParams& params = {});
    // A full address as it is; a relative media path under the web base.
    static QString resolveMediaUrl(const QString& pathOrUrl);
    // The request with the kiosk's headers: bearer token when given, JSON accepted, JSON sent.
    static QNetworkRequest jsonRequest(const QUrl& url, const std::optional<QString>& token, bool sendsJson);

    // A reply body as JSON, read off the UI thread when it is long. Throws JsonReadError when it is
    // not JSON or passed a bound (its size limit, the reader's nesting bound); a reply over a bound
    // is logged with "[KioskApi]".
    static QCoro::Task<Json> readReply(HttpResponse response, QString path);
    // The same, with a discarded value in place of the failure.
    static QCoro::Task<Json> readReplyOrDiscarded(HttpResponse response, QString path);

    // The bearer token a session holds ("data"."token"), trimmed; empty when it holds no usable one.
    static QString sessionToken(const Json& session);
    static QCoro::Task<std::optional<QString>> _token();
    // GET is tried twice on a network failure; any other method only when the first attempt surely
    // never reached the server, so a change is never applied twice.
    static QCoro::Task<HttpResponse> _executeWithRetry(QNetworkRequest request, QByteArray verb, QByteArray body);
};
