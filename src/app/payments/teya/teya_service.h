#pragma once

#include "core/base/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

// The kiosk's client of Teya: the OAuth 2 token endpoint of the identity host (client credentials,
// refresh token, device code), the POSLink API (stores, terminals, payment requests) and the
// backend call that starts the device login. Stateless: every credential, id and amount comes in
// as an argument. Failures throw TeyaError with the text to show, TeyaUnauthorizedClientException
// where named, or TransportError when Teya could not be reached in time.
//
// Hosts are the settings KIOSK_TEYA_AUTH_URL and KIOSK_TEYA_API_URL. Log lines carry statuses, ids
// and HTTP codes only, never a token, secret, device code or reply body.
// One poll of the device login.
struct TeyaDevicePoll {
    std::optional<Json> token;  // the token reply, once the user has approved
    bool slowDown = false;      // Teya asks for 5 s more between polls
};

class TeyaService
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    static QUrl tokenUrl();
    static QUrl apiUrl(const QString& encodedPath);

    // Client-credentials grant: the access token.
    static QCoro::Task<QString> getAccessToken(QString clientId, QString clientSecret);
    // The same grant's whole reply ("access_token", "expires_in"), for a set-up that keeps the token.
    static QCoro::Task<Json> grantClientCredentials(QString clientId, QString clientSecret);
    // Refresh-token grant: the token reply ("access_token", optional "refresh_token", "expires_in").
    static QCoro::Task<Json> refreshAccessToken(QString clientId, QString clientSecret, QString refreshToken);
    // Starts the device login through the backend, with the kiosk's bearer token: the reply's "data".
    static QCoro::Task<Json> initiateDeviceAuth(QString clientId, QString clientSecret);
    // Device-code grant: the token reply, or no token while the user has not approved yet.
    static QCoro::Task<TeyaDevicePoll> pollDeviceToken(QString clientId, QString clientSecret, QString deviceCode);

    // JSON lists of the store and terminal objects, in the order of the reply.
    static QCoro::Task<Json> getStores(QString accessToken);
    static QCoro::Task<Json> getTerminals(QString accessToken, QString storeId);
    // The idempotency key names the checkout's payment: a creation sent again with it, after its
    // answer was lost, gives back the request already made instead of a second one on the terminal.
    static QCoro::Task<Json> createPaymentRequest(QString accessToken, qint64 amountMinor, QString currencyCode,
                                                  QString storeId, QString terminalId, QString idempotencyKey);
    static QCoro::Task<Json> getPaymentStatus(QString accessToken, QString paymentRequestId);
    // The terminal's sales in any status, newest first, as a JSON list of payment request objects:
    // at most a page of 100. TeyaError carries the status of a refusal, and 200 for a list that
    // cannot be read.
    static QCoro::Task<Json> listPaymentRequests(QString accessToken, QString storeId, QString terminalId);
    // Asks the terminal to cancel; never fails (a refusal or a lost network is only logged).
    static QCoro::Task<> cancelSession(QString accessToken, QString paymentRequestId);

    static Headers _headers(const QString& accessToken, bool json = false);
    // "message", else "error_description", else "error", as text; none without an object.
    static std::optional<QString> _extractErrorMessage(const std::optional<Json>& errorObject);
};
