/*
 * Obtains a licence key from Worldpay by opening a connection, sending one STOMP request and
 * waiting for the message that answers it. A table of texts and destinations per kind drives one
 * exchange class and one coroutine, so registration and refresh differ in data, in the request
 * body and in whether authorisation goes along. The exchange's callbacks report a key or a
 * failure; the coroutine waits for that outcome and turns it into a return value or an exception.
 * A refresh also runs under the terminal lock and after running sales, while a registration starts
 * at once.
 */
#include "payments/worldpay/worldpay_endpoint.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_exchange.h"
#include "payments/worldpay/worldpay_log.h"
#include "payments/worldpay/worldpay_sale.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_terminal_lock.h"
#include "core/base/transport_error.h"

// The registration and the licence-key refresh: one request, one reply holding a licence key.

using namespace std::chrono_literals;

namespace {

// Runs from the start of the wait, after the connection has opened. The timeout log line spells
// out the 30 seconds, so the two have to change together.
constexpr Clock::Duration kReplyLimit = 30s;
constexpr int kRawLogLimit = 300;

// What tells the two exchanges apart.
struct KeyExchangeKind
{
    QString logName;
    QString subscriptionId;
    QString subscription;
    QString destination;
    QString connectLine;
    QString connectedLine;
    QString requestLine;
    // Takes the key's length in place of %1, so the key itself stays out of this line.
    QString keyLine;
    QString noKeyError;
    QString invalidReplyError;
    QString timeoutError;
    QString closedError;
    // Ends in an equals sign because onClosed appends "null" or "present".
    QString closeLine;
};

// The values go to the fields by position, and each is a QString: two swapped lines would still
// compile and show only at run time, as a wrong destination or text.
const KeyExchangeKind kRegistration{
    QStringLiteral("register"),
    QStringLiteral("sub-reg"),
    QStringLiteral("/client/v1/pos/registration"),
    QStringLiteral("/v1/pos/registration"),
    QStringLiteral(" → sending CONNECT frame"),
    QStringLiteral(" ← CONNECTED. Subscribing + sending registration payload..."),
    QStringLiteral(" → Sending License request (/v1/pos/registration) body: "),
    QStringLiteral(" ← license key received (length %1)"),
    QStringLiteral("No license key in registration response"),
    QStringLiteral("Invalid registration response"),
    QStringLiteral("Worldpay server ignored the registration request. Please verify the activation code is valid and unused."),
    QStringLiteral("Connection closed without a license key"),
    QStringLiteral(" ← WebSocket closed. licenseKey="),
};

const KeyExchangeKind kRefresh{
    QStringLiteral("refreshToken"),
    QStringLiteral("sub-refresh"),
    QStringLiteral("/client/v1/pos/registration/refresh"),
    QStringLiteral("/v1/pos/registration/refresh"),
    QStringLiteral(" → sending CONNECT frame (x-wp-authorization)"),
    QStringLiteral(" ← CONNECTED. Subscribing + sending refresh..."),
    QStringLiteral(" → Sending Refresh license request (/v1/pos/registration/refresh) body: "),
    QStringLiteral(" ← new license key received (length %1)"),
    QStringLiteral("No license key in refresh response"),
    QStringLiteral("Invalid refresh response"),
    QStringLiteral("Worldpay token refresh timed out"),
    QStringLiteral("Connection closed without a new license key"),
    QStringLiteral(" ← WebSocket closed. newKey="),
};

// Ends with the first MESSAGE, whether it holds a key or not. The key is read through key() once
// the outcome is known; until then it is empty.
class KeyExchange : public WorldpayExchange
{
public:
    KeyExchange(const KeyExchangeKind& kind, QString posId, QString body)
        : WorldpayExchange(kind.logName, {{kind.subscriptionId, kind.subscription}}, kind.destination, std::move(posId))
        , m_kind(kind)
        , m_body(std::move(body))
    {
    }

    using WorldpayExchange::start;
    QString key() const { return m_key; }

protected:
    QString connectedLine() const override { return m_kind.connectedLine; }
    QString requestBody() override { return m_body; }
    void logRequest(const QString& body) override
    {
        // A registration body carries the activation code, so it passes the filter before it is
        // logged.
        log(m_kind.requestLine + WorldpayLog::withoutCredentials(body));
    }

    void onMessage(const StompFrame& frame) override
    {
        log(QStringLiteral(" ← MESSAGE body: ") + WorldpayLog::withoutCredentials(frame.body));
        const QByteArray body = frame.body.toUtf8();
        // The last argument turns exceptions off: broken JSON gives a discarded value, which is
        // not an object and so takes the first branch.
        const Json reply = Json::parse(body.cbegin(), body.cend(), nullptr, false);
        // A key that is absent, null, not a string or empty counts as no key:
        // {"pointOfSaleLicenseKey":""} ends with noKeyError, while [] or plain text ends with
        // invalidReplyError.
        if (!reply.is_object()) {
            log(QStringLiteral(" ← MESSAGE JSON decode error: the reply is not a JSON object"));
            fail(std::make_exception_ptr(WorldpayError(WorldpayError::Kind::invalidReply, m_kind.invalidReplyError)));
        } else if (const auto key = reply.find("pointOfSaleLicenseKey");
                   key != reply.end() && key->is_string() && !key->get<std::string>().empty()) {
            m_key = toQString(key->get<std::string>());
            log(m_kind.keyLine.arg(m_key.size()));
            succeed();
        } else {
            log(QStringLiteral(" ← MESSAGE has no license key. decoded: ") +
                WorldpayLog::withoutCredentials(toQString(reply.dump())));
            fail(std::make_exception_ptr(WorldpayError(WorldpayError::Kind::invalidReply, m_kind.noKeyError)));
        }
        // Reached from all three branches, as no second reply is expected. The outcome is reported
        // before the close, because onClosed reports a failure of its own.
        WorldpayConnection::closeInBackground(connection());
    }

    void logErrorFrame(const StompFrame& frame, const QString& text) override
    {
        QStringList headers;
        for (const auto& [name, value] : frame.headers)
            headers.append(name + u':' + value);
        log(QStringLiteral(" ← ERROR frame. message=") + text + QStringLiteral(" headers={") +
            headers.join(QStringLiteral(", ")) + QStringLiteral("} body=") + frame.body);
    }

    // A TransportError rather than a WorldpayError, so that callers can tell a broken network from
    // an answer of Worldpay by the type.
    void onSocketError(const QString& error) override
    {
        fail(std::make_exception_ptr(TransportError(TransportError::Kind::Network, QStringLiteral("SocketException: ") + error)));
    }

    void onClosed() override
    {
        // The line tells whether a key had come before the close.
        log(m_kind.closeLine + (m_key.isEmpty() ? QStringLiteral("null") : QStringLiteral("present")));
        fail(std::make_exception_ptr(WorldpayError(WorldpayError::Kind::connectionLost, m_kind.closedError)));
    }

private:
    // A reference, not a copy: the kind has to outlive the exchange, as the two constants above
    // do.
    const KeyExchangeKind& m_kind;
    QString m_body;
    QString m_key;
};

// Runs one exchange from connecting to its key, or throws what ended it. The strings are taken by
// value because the coroutine goes on after the caller's arguments may be gone. Without a licence
// key, as in a registration, no authorisation value is built.
QCoro::Task<QString> exchangeKey(const KeyExchangeKind& kind, QString paypointRef, std::optional<QString> licenseKey,
                                 QString posId, QString body, bool live)
{
    // Comes first, so that a POS ID refused here costs no connection.
    WorldpayEndpoint::requireSingleLine(posId, QStringLiteral("POS ID"));
    const QUrl url = WorldpayService::_wsUrl(paypointRef, live);
    const QNetworkRequest request = WorldpayEndpoint::upgradeRequest(url, licenseKey);
    WorldpayLog::info(kind.logName + QStringLiteral(" → connecting to ") + url.toString());
    QCoro::Task<std::shared_ptr<WorldpayConnection>> opening = WorldpayConnection::open(request, kind.logName, kRawLogLimit);
    const std::shared_ptr<WorldpayConnection> connection = co_await std::move(opening);
    WorldpayLog::info(kind.logName + QStringLiteral(" → STOMP connection opened"));

    const auto exchange = std::make_shared<KeyExchange>(kind, posId, body);
    WorldpayLog::info(kind.logName + kind.connectLine);
    std::optional<QString> wpAuthorization;
    if (licenseKey)
        wpAuthorization = WorldpayEndpoint::wpAuthorization(*licenseKey);
    exchange->start(connection, url.host(), wpAuthorization);

    const bool ended = co_await exchange->waitForOutcome(kReplyLimit);
    std::exception_ptr failure = exchange->failure();
    // A wait that ran out gets its error here; from this point on a null failure means that a key
    // has come.
    if (!ended) {
        WorldpayLog::info(kind.logName + QStringLiteral(" ← TIMEOUT after 30s"));
        failure = std::make_exception_ptr(
            TransportError(TransportError::Kind::Timeout, QStringLiteral("TimeoutException: ") + kind.timeoutError));
    }
    exchange->stopListening();
    // Nothing is closed on this path: onMessage began closing the connection when it took the key.
    if (!failure) {
        WorldpayLog::info(kind.logName + QStringLiteral(" → success"));
        co_return exchange->key();
    }
    // Thrown and caught here only to read its text for the log; the same exception goes on to the
    // caller below.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        WorldpayLog::info(kind.logName + QStringLiteral(" → failed: ") + QString::fromUtf8(error.what()));
    }
    // After a timeout or a socket error no reply has closed the connection, so it is done here.
    WorldpayConnection::closeInBackground(connection);
    std::rethrow_exception(failure);
}

// Built outside the coroutine: GCC 12 rejects string literals in braced lists inside one.
QString registrationBody(const QString& posId, const QString& posReference, const QString& activationCode)
{
    // Built as JSON rather than by joining strings, so quotes and backslashes in a typed code are
    // escaped.
    const Json body{{"pointOfSaleId", toStdString(posId)},
                    {"pointOfSaleReference", toStdString(posReference)},
                    {"pointOfSaleActivationCode", toStdString(activationCode)}};
    return toQString(body.dump());
}

}  // namespace

// Returns the key without storing it and takes no terminal lock; saving the key is up to the
// caller.
QCoro::Task<QString> WorldpayService::registerPointOfSale(QString paypointRef, QString activationCode, QString posId,
                                                          QString posReference, bool live)
{
    const QString body = registrationBody(posId, posReference, activationCode);
    QCoro::Task<QString> exchange = exchangeKey(kRegistration, paypointRef, std::nullopt, posId, body, live);
    co_return co_await std::move(exchange);
}

// Returns the key that is valid afterwards; the caller has to store it. Two callers may come with
// the same key A: the first receives B and reports the replacement, and the second, once its turn
// comes, finds B in its hold and returns it without a request.
QCoro::Task<QString> WorldpayService::refreshToken(QString licenseKey, QString paypointRef, QString posId, bool live)
{
    QCoro::Task<std::optional<WorldpayTerminalLock::Hold>> turn = WorldpayTerminalLock::acquire(licenseKey);
    // Lives until the coroutine ends, so the turn covers the wait for sales, the exchange and the
    // report of the new key.
    const std::optional<WorldpayTerminalLock::Hold> hold = co_await std::move(turn);
    // The refresh this one waited for has already replaced the key: its new key is this one's too,
    // for presenting the retired key again would be refused.
    if (hold->licenseKey() != licenseKey) {
        WorldpayLog::info(QStringLiteral("refreshToken → the key was refreshed meanwhile; the new key is taken"));
        co_return hold->licenseKey();
    }
    // A new key may end the sessions of the old one: a sale's payment flow finishes on its key first.
    co_await WorldpaySale::waitUntilNoneInProgress();
    const std::optional<QString> key = licenseKey;
    // The body is an empty object because the key travels in the authorisation.
    QCoro::Task<QString> exchange = exchangeKey(kRefresh, paypointRef, key, posId, QStringLiteral("{}"), live);
    const QString newKey = co_await std::move(exchange);
    // Reported while the hold is still alive, so the next one in the queue finds the new key. If
    // the exchange throws, this is skipped and the old key stands.
    WorldpayTerminalLock::keyReplaced(licenseKey, newKey);
    co_return newKey;
}
