#pragma once

#include "core/backend/http_exchange.h"
#include "core/base/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

#include <qcoro/qcorotask.h>

// The credentials of a Dojo account as the configuration gives them; an id that is none or empty
// is not sent.
struct DojoAccount {
    QString apiKey;
    std::optional<QString> resellerId;
    std::optional<QString> softwareHouseId;
};

// A refusal or an answer from Dojo the kiosk cannot use; the message is the text to show.
class DojoError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The kiosk's client of Dojo's payment API on the host the setting KIOSK_DOJO_URL names: payment
// intents, terminal sessions on a card terminal, the signature answer, cancels and the terminal
// list. Static operations without state.
// Refusals throw DojoError; transport failures reach callers as TransportError.
class DojoService
{
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // The API's origin: KIOSK_DOJO_URL, else Dojo's production host.
    static QString apiOrigin();

    // The intent object; its "reference" names the order log when there is one.
    static QCoro::Task<Json> createPaymentIntent(DojoAccount account, qint64 amountMinor, QString currencyCode,
                                                 std::optional<int> orderLogId);
    static QCoro::Task<Json> createTerminalSession(DojoAccount account, QString intentId, QString terminalId);
    static QCoro::Task<Json> getSessionStatus(DojoAccount account, QString sessionId);
    // The intent with its "status" (Created, Authorized, Captured, Reversed, Refunded, Canceled).
    static QCoro::Task<Json> getPaymentIntent(DojoAccount account, QString intentId);
    // Fails only when the request cannot be made; the answer is not examined.
    static QCoro::Task<> acceptSignature(DojoAccount account, QString sessionId);
    // Cancels the session, then deletes the intent when there is one. Never fails.
    static QCoro::Task<> cancelSession(DojoAccount account, std::optional<QString> intentId, QString sessionId);
    // Never fails.
    static QCoro::Task<> cancelPaymentIntent(DojoAccount account, QString intentId);
    // Tries "/terminals", then "/connect/terminals".
    static QCoro::Task<QList<Json>> fetchTerminals(DojoAccount account);

private:
    // Authorization, Content-Type (when asked), Accept, version, software-house-id, reseller-id.
    static Headers _headers(const DojoAccount& account, bool includeContentType = true);
    static std::optional<QString> _extractErrorMessage(const Json* error);
    static QList<Json> _parseTerminalList(const Json& value);
    static QCoro::Task<HttpResponse> _send(QByteArray verb, QString path, Headers headers, QByteArray body,
                                           Clock::Duration limit);
    // The object of a create's answer, or the refusal it holds.
    static Json _createdObject(const HttpResponse& response, const char* operation, const QString& fallback);
};
