/*
 * Carries one exchange's frames over a QWebSocket and turns the socket's events into the signals
 * its users listen to. open() creates the object, waits for the opened signal and starts the
 * heart-beat only once the upgrade is through. Incoming text and binary messages share one path
 * through the frame reader and leave as frameReceived, one signal per frame. m_everOpened decides
 * whether an error belongs to the opening or to the running connection, while m_open follows the
 * present state. Closing is a coroutine that keeps the connection alive until it has finished.
 */
#include "payments/worldpay/worldpay_connection.h"

#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_log.h"
#include "payments/worldpay/worldpay_service.h"
#include "core/backend/http_client_factory.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/base/signal_within.h"
#include "core/base/transport_error.h"

#include <QRegularExpression>
#include <QStringDecoder>

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kConnectLimit = 15s;
// Has to agree with the "heart-beat" header that WorldpayExchange sends in CONNECT: 10000 there is
// in milliseconds.
constexpr Clock::Duration kHeartbeatInterval = 10s;
// Leaves the DISCONNECT frame time to go out before the socket is closed.
constexpr Clock::Duration kDisconnectGrace = 150ms;
// Bounds the wait for the closing, so a silent peer cannot keep the connection object alive for
// good.
constexpr Clock::Duration kCloseLimit = 5s;

// The status of a refused upgrade, which Qt gives only inside its error text; 0 when there is none.
int upgradeStatus(const QString& error)
{
    // An error text with "status code: 403" gives 403. The status is looked for by Qt's wording,
    // so a text phrased otherwise counts as having none.
    static const QRegularExpression status(QStringLiteral("status code: (\\d{3})"));
    const QRegularExpressionMatch match = status.match(error);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// Sorts a failed opening from the most telling sign to the least: an HTTP status, then a TLS
// failure, then any other socket error. The status comes first because a server that answered with
// one was reached, whatever the socket code says.
[[noreturn]] void throwOpenFailure(QAbstractSocket::SocketError code, const QString& error)
{
    const int status = upgradeStatus(error);
    if (status == 401 || status == 403) {
        throw WorldpayError(WorldpayError::Kind::accessDenied,
                            QStringLiteral("Access denied: Worldpay refused the connection (HTTP %1)").arg(status));
    }
    if (status != 0)
        throw TransportError(TransportError::Kind::HttpStatus, QStringLiteral("HTTP %1").arg(status), status, true);
    if (code == QAbstractSocket::SslHandshakeFailedError)
        throw TransportError(TransportError::Kind::Tls, QStringLiteral("HandshakeException: ") + error, 0, true);
    // With no host found or the connection refused there was no connection to send over; other
    // network errors do not prove that.
    const bool neverSent = code == QAbstractSocket::HostNotFoundError || code == QAbstractSocket::ConnectionRefusedError;
    throw TransportError(TransportError::Kind::Network, QStringLiteral("SocketException: ") + error, 0, neverSent);
}

}  // namespace

WorldpayConnection::WorldpayConnection(QString logName, int rawLogLimit)
    : m_logName(std::move(logName)), m_rawLogLimit(rawLogLimit)
{
    // A message is held whole before it is handed over: one beyond a frame's bound is refused.
    m_socket.setMaxAllowedIncomingMessageSize(quint64(StompFrameReader::maxFrameLength) * 4);
    connect(&m_heartbeat, &QTimer::timeout, this, &WorldpayConnection::beat);
    connect(&m_socket, &QWebSocket::connected, this, [this] {
        m_open = true;
        m_everOpened = true;
        emit opened({});
    });
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &WorldpayConnection::onError);
    connect(&m_socket, &QWebSocket::disconnected, this, [this] {
        m_heartbeat.stop();
        // Lets open() fail at once when the socket closes before the upgrade, instead of waiting
        // out its 15 s.
        if (!m_everOpened)
            emit opened(QStringLiteral("the connection closed during the upgrade"));
        // The flag falls before the signal goes out, so a listener to closed() already sees
        // isOpen() as false. A connection that never opened emits no closed().
        const bool wasOpen = std::exchange(m_open, false);
        if (wasOpen)
            emit closed();
    });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &WorldpayConnection::receive);
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& bytes) {
        // Stateless: each message is decoded by itself, with no bytes carried over from the one
        // before.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (utf8.hasError()) {
            WorldpayLog::info(m_logName + QStringLiteral(" ← message that is not UTF-8 dropped"));
            return;
        }
        receive(text);
    });
}

WorldpayConnection::~WorldpayConnection()
{
    // Must come before abort(), whose signals would otherwise run the handlers above on an object
    // that is being destroyed.
    m_socket.disconnect(this);
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.abort();
}

QCoro::Task<std::shared_ptr<WorldpayConnection>> WorldpayConnection::open(QNetworkRequest request, QString logName,
                                                                        int rawLogLimit)
{
    // Every connection trusts what the kiosk's HTTP clients trust.
    MyHttpOverrides::client();
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<WorldpayConnection> connection(new WorldpayConnection(std::move(logName), rawLogLimit));
    connection->m_socket.open(request);
    auto opening = signalWithin(connection.get(), &WorldpayConnection::opened, kConnectLimit);
    const auto opened = co_await std::move(opening);
    // Two layers of result: no value means the 15 s passed, a value with text is the reason of a
    // failure, and a value with empty text is success.
    if (!opened) {
        connection->m_socket.abort();
        throw TransportError(TransportError::Kind::Timeout, QStringLiteral("TimeoutException: Worldpay connection timed out"));
    }
    const QString error = *opened;
    if (!error.isEmpty())
        throwOpenFailure(connection->m_socket.error(), error);
    connection->m_heartbeat.start(Clock::realDuration(kHeartbeatInterval));
    co_return connection;
}

bool WorldpayConnection::isOpen() const
{
    return m_open;
}

bool WorldpayConnection::heartbeatRunning() const
{
    return m_heartbeat.isActive();
}

void WorldpayConnection::send(const QString& command, const StompHeaders& headers, const QString& body)
{
    // build() runs first, so a frame it refuses throws before the socket is touched.
    m_socket.sendTextMessage(StompFrame::build(command, headers, body));
}

void WorldpayConnection::sendRequest(const QString& destination, const QString& publisherId, const QString& body)
{
    // Two ids taken one after the other; random, so that no two messages ever share one.
    const QString correlationId = WorldpayService::_genId();
    const QString messageId = WorldpayService::_genId();
    // content-length counts UTF-8 bytes, not QString characters: a body "é" is one character but
    // has the length 2.
    send(QStringLiteral("SEND"),
         {{QStringLiteral("destination"), destination},
          {QStringLiteral("content-type"), QStringLiteral("application/json")},
          {QStringLiteral("x-wp-correlation-id"), correlationId},
          {QStringLiteral("x-wp-message-id"), messageId},
          {QStringLiteral("x-wp-publisher-id"), publisherId},
          {QStringLiteral("content-length"), QString::number(body.toUtf8().size())}},
         body);
}

// The pointer is taken by value so that the coroutine owns a share across its waits; a reference
// could dangle after the first one.
QCoro::Task<> WorldpayConnection::disconnectAndClose(std::shared_ptr<WorldpayConnection> connection)
{
    connection->m_heartbeat.stop();
    // The sequence runs once per connection, however many paths start it.
    if (!connection->m_open || std::exchange(connection->m_closing, true))
        co_return;
    try {
        WorldpayLog::info(QStringLiteral("Sending DISCONNECT request"));
        connection->send(QStringLiteral("DISCONNECT"), {});
        co_await Clock::sleep(kDisconnectGrace);
        // The peer may have closed during the grace time. Waiting for disconnected would then run
        // to the full 5 s, as the signal has already passed.
        if (connection->m_socket.state() != QAbstractSocket::UnconnectedState) {
            connection->m_socket.close(QWebSocketProtocol::CloseCodeNormal);
            auto closing = signalWithin(&connection->m_socket, &QWebSocket::disconnected, kCloseLimit);
            // The result is not looked at: reaching the limit ends the sequence just as the
            // closing itself does.
            co_await std::move(closing);
        }
        WorldpayLog::info(QStringLiteral("STOMP session closed"));
    } catch (const std::exception& error) {
        WorldpayLog::info(QStringLiteral("STOMP session close error: ") + QString::fromUtf8(error.what()));
    }
}

void WorldpayConnection::closeInBackground(const std::shared_ptr<WorldpayConnection>& connection)
{
    fireAndForget(disconnectAndClose(connection));
}

void WorldpayConnection::receive(const QString& message)
{
    // Logging comes before the check of m_dropped, so messages that arrive after the drop still
    // show in the console.
    if (m_rawLogLimit > 0) {
        WorldpayLog::info(m_logName + QStringLiteral(" ← raw: ") +
                          WorldpayLog::cut(WorldpayLog::withoutCredentials(message), m_rawLogLimit));
    } else {
        WorldpayLog::info(m_logName + QStringLiteral(" ← message of %1 characters").arg(message.size()));
    }
    // The abort is only queued, so more messages can come in before it runs. The reader has
    // emptied its buffer by then and would take the rest of the oversized frame for the start of a
    // new one.
    if (m_dropped)
        return;
    QList<StompFrame> frames;
    try {
        frames = m_reader.read(message);
    } catch (const WorldpayError& error) {
        // The peer sends what no frame can be: the connection goes, and with it the exchange. The
        // socket is aborted once its own signal has returned.
        WorldpayLog::info(m_logName + QStringLiteral(" ← ") + error.message() + QStringLiteral("; connection dropped"));
        m_dropped = true;
        QMetaObject::invokeMethod(&m_socket, &QWebSocket::abort, Qt::QueuedConnection);
        return;
    }
    for (const StompFrame& frame : frames) {
        WorldpayLog::info(m_logName + QStringLiteral(" ← frame command: ") + frame.command);
        emit frameReceived(frame);
    }
}

void WorldpayConnection::onError()
{
    const QString error = m_socket.errorString();
    if (!m_everOpened) {
        // open() reads an empty text as success, so an error without a text needs this substitute.
        emit opened(error.isEmpty() ? QStringLiteral("connection failed") : error);
        return;
    }
    emit socketError(error);
}

void WorldpayConnection::beat()
{
    if (!m_open) {
        m_heartbeat.stop();
        return;
    }
    WorldpayLog::info(QStringLiteral("Sending Heartbeat"));
    // A lone line feed is STOMP's heart-beat. It goes straight to the socket, since build() would
    // make a frame with a NUL of it.
    m_socket.sendTextMessage(QStringLiteral("\n"));
}
