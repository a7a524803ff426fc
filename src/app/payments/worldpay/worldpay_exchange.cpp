/*
 * Runs the steps shared by the exchanges, driven by the signals of one connection. start() hooks
 * up the listeners and sends CONNECT, handle() sorts each incoming frame by its command, and the
 * virtual methods of the subclass decide what a message, a socket error or the closing means.
 * succeed() and fail() lead to the one ended signal, which waitForOutcome() waits for. A frame
 * that cannot be built becomes the exchange's failure instead of an exception to the caller.
 */
#include "payments/worldpay/worldpay_exchange.h"

#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_log.h"
#include "core/base/signal_within.h"

WorldpayExchange::WorldpayExchange(QString logName, QList<Subscription> subscriptions, QString requestDestination,
                                   QString publisherId)
    : m_logName(std::move(logName))
    , m_subscriptions(std::move(subscriptions))
    , m_requestDestination(std::move(requestDestination))
    , m_publisherId(std::move(publisherId))
{
}

WorldpayExchange::~WorldpayExchange() = default;

void WorldpayExchange::start(std::shared_ptr<WorldpayConnection> connection, const QString& host,
                             const std::optional<QString>& wpAuthorization)
{
    m_connection = std::move(connection);
    StompHeaders headers{{QStringLiteral("accept-version"), QStringLiteral("1.0,1.1")},
                         {QStringLiteral("host"), host},
                         {QStringLiteral("heart-beat"), QStringLiteral("10000,10000")}};
    if (wpAuthorization)
        headers.append({QStringLiteral("x-wp-authorization"), *wpAuthorization});
    // The listeners are in place before CONNECT goes out, so no reply can slip by. All of them
    // have this object as receiver, which lets stopListening() remove them in one call.
    connect(m_connection.get(), &WorldpayConnection::frameReceived, this, &WorldpayExchange::handle);
    connect(m_connection.get(), &WorldpayConnection::socketError, this, [this](const QString& error) {
        log(QStringLiteral(" ← WebSocket error: ") + error);
        // The first error ends the listening.
        stopListening();
        onSocketError(error);
    });
    connect(m_connection.get(), &WorldpayConnection::closed, this, &WorldpayExchange::onClosed);
    try {
        m_connection->send(QStringLiteral("CONNECT"), headers);
    } catch (const WorldpayError&) {
        fail(std::current_exception());
    }
}

QCoro::Task<bool> WorldpayExchange::waitForOutcome(Clock::Duration limit)
{
    // start() can fail before anyone waits, when CONNECT is refused by build(). The ended signal
    // is over by then, so waiting for it would last the whole limit.
    if (m_ended)
        co_return true;
    auto ending = signalWithin(this, &WorldpayExchange::ended, limit);
    const auto outcome = co_await std::move(ending);
    // The flag is read again because the outcome may arrive just as the limit passes; it then
    // still counts.
    co_return outcome.has_value() || m_ended;
}

// Only the signals are cut: the socket stays open and its heart-beat goes on. Before start() there
// is no connection and nothing happens.
void WorldpayExchange::stopListening()
{
    if (m_connection)
        m_connection->disconnect(this);
}

void WorldpayExchange::succeed()
{
    if (std::exchange(m_ended, true))
        return;
    emit ended();
}

void WorldpayExchange::fail(std::exception_ptr failure)
{
    if (std::exchange(m_ended, true))
        return;
    // Stored before the signal, so that whoever wakes on ended finds the failure in place.
    m_failure = std::move(failure);
    emit ended();
}

void WorldpayExchange::sendRequest()
{
    // Set before the body is made: a second call sends nothing, even when the first one failed.
    if (std::exchange(m_requestSent, true))
        return;
    const QString body = requestBody();
    logRequest(body);
    try {
        m_connection->sendRequest(m_requestDestination, m_publisherId, body);
    } catch (const WorldpayError&) {
        fail(std::current_exception());
    }
}

void WorldpayExchange::onErrorFrame(const QString& text)
{
    fail(std::make_exception_ptr(WorldpayError(WorldpayError::kindOfRefusal(text), text)));
}

void WorldpayExchange::log(const QString& line) const
{
    WorldpayLog::info(m_logName + line);
}

void WorldpayExchange::handle(const StompFrame& frame)
{
    // A second CONNECTED must not subscribe again; it falls through to the log line at the end.
    if (frame.command == QLatin1String("CONNECTED") && !m_connected) {
        m_connected = true;
        log(connectedLine());
        try {
            for (qsizetype i = 0; i < m_subscriptions.size(); ++i) {
                StompHeaders headers{{QStringLiteral("id"), m_subscriptions[i].id},
                                     {QStringLiteral("destination"), m_subscriptions[i].destination},
                                     {QStringLiteral("ack"), QStringLiteral("auto")}};
                // One receipt is enough, as the frames go out in order: of two subscriptions only
                // the second, index 1, asks for it.
                if (i == m_subscriptions.size() - 1)
                    headers.append({QStringLiteral("receipt"), QStringLiteral("sub-done")});
                m_connection->send(QStringLiteral("SUBSCRIBE"), headers);
            }
        } catch (const WorldpayError&) {
            fail(std::current_exception());
        }
        return;
    }
    if (frame.command == QLatin1String("RECEIPT") && frame.header(u"receipt-id") == QLatin1String("sub-done")) {
        onSubscribed();
        return;
    }
    if (frame.command == QLatin1String("MESSAGE")) {
        onMessage(frame);
        return;
    }
    if (frame.command == QLatin1String("ERROR")) {
        // The choice goes by the presence of the header, so an empty "message" still wins over the
        // body.
        const QString text = frame.hasHeader(u"message") ? frame.header(u"message") : frame.body;
        logErrorFrame(frame, text);
        onErrorFrame(text);
        return;
    }
    // Other commands, a repeated CONNECTED and receipts with another id end here: they are logged
    // and the exchange goes on.
    QStringList headers;
    for (const auto& [name, value] : frame.headers)
        headers.append(name + u':' + value);
    log(QStringLiteral(" ← unhandled frame: ") + frame.command + QStringLiteral(" headers={") + headers.join(QStringLiteral(", ")) +
        u'}');
}
