/*
 * Drives one WebSocket connection from a test, sending STOMP-style text frames and recording what
 * comes back. The constructor wires the socket's signals to the recorded state: incoming texts
 * pile up in messages, while closed and errorString note how the connection ended. After open()
 * succeeds, the frame helpers all pass through sendFrame() to send(). Signals arrive only while
 * the event loop runs, so a test calls the wait methods, which spin it, before reading that state.
 */
#include "worldpay_test_client.h"

#include "fake_tls.h"

#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace {

constexpr int kWaitMs = 10000;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

WorldpayTestClient::WorldpayTestClient(QUrl origin) : m_origin(std::move(origin))
{
    // The authority is added to a copy of the default configuration, so other sockets are
    // unaffected. It must be set before open(), as the TLS handshake uses it.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificate(FakeTls::authority());
    socket.setSslConfiguration(tls);
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& message) { messages.append(message); });
    connect(&socket, &QWebSocket::disconnected, this, [this] { closed = true; });
    connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] { errorString = socket.errorString(); });
}

// Returns at the first connect or error, so a refusal doesn't use up the full wait. Nothing here
// clears errorString, and leftover text would end a later wait at once.
bool WorldpayTestClient::open(const QString& encodedReference, const std::optional<QByteArray>& authorization,
                              const QByteArray& subprotocol)
{
    // The reference must already be percent-encoded: "a%2Fb" stays one path segment, and strict
    // parsing rejects malformed input instead of repairing it.
    QNetworkRequest request(QUrl(m_origin.toString() + QStringLiteral("/ipc-app/payment/") + encodedReference,
                                 QUrl::StrictMode));
    if (authorization)
        request.setRawHeader("Authorization", *authorization);
    if (!subprotocol.isEmpty())
        request.setRawHeader("Sec-WebSocket-Protocol", subprotocol);
    QSignalSpy connected(&socket, &QWebSocket::connected);
    socket.open(request);
    return QTest::qWaitFor([&connected, this] { return !connected.isEmpty() || !errorString.isEmpty(); }, kWaitMs) &&
           !connected.isEmpty();
}

void WorldpayTestClient::send(const QString& text)
{
    socket.sendTextMessage(text);
}

void WorldpayTestClient::sendFrame(const QString& command, const QList<std::pair<QString, QString>>& headers,
                                   const QString& body)
{
    send(FakeStompFrame{command, headers, body}.text());
}

// The content length counts UTF-8 bytes, not QString units: "é" is one unit but two bytes.
void WorldpayTestClient::sendRequest(const QString& destination, const QString& body)
{
    sendFrame(QStringLiteral("SEND"),
              {{QStringLiteral("destination"), destination},
               {QStringLiteral("content-type"), QStringLiteral("application/json")},
               {QStringLiteral("x-wp-correlation-id"), newId()},
               {QStringLiteral("x-wp-message-id"), newId()},
               {QStringLiteral("x-wp-publisher-id"), QStringLiteral("POS-1")},
               {QStringLiteral("content-length"), QString::number(body.toUtf8().size())}},
              body);
}

// Without a key the header is left out entirely; an empty key still sends it, with no value.
void WorldpayTestClient::sendConnect(const std::optional<QString>& key)
{
    QList<std::pair<QString, QString>> headers{{QStringLiteral("accept-version"), QStringLiteral("1.0,1.1")},
                                               {QStringLiteral("host"), m_origin.host()},
                                               {QStringLiteral("heart-beat"), QStringLiteral("10000,10000")}};
    if (key)
        headers.append({QStringLiteral("x-wp-authorization"), *key});
    sendFrame(QStringLiteral("CONNECT"), headers);
}

void WorldpayTestClient::subscribe(const QString& id, const QString& destination, bool withReceipt)
{
    QList<std::pair<QString, QString>> headers{{QStringLiteral("id"), id},
                                               {QStringLiteral("destination"), destination},
                                               {QStringLiteral("ack"), QStringLiteral("auto")}};
    if (withReceipt)
        headers.append({QStringLiteral("receipt"), QStringLiteral("sub-done")});
    sendFrame(QStringLiteral("SUBSCRIBE"), headers);
}

// The count is a running total: with two messages already held, pass 3 to await the next.
bool WorldpayTestClient::waitForMessages(qsizetype count)
{
    return QTest::qWaitFor([this, count] { return messages.size() >= count; }, kWaitMs);
}

bool WorldpayTestClient::waitForClose()
{
    return QTest::qWaitFor([this] { return closed; }, kWaitMs);
}

// An unreadable message becomes a frame whose command carries the problem, so a failed comparison
// shows the reason.
FakeStompFrame frameOf(const QString& message)
{
    QString problem;
    return readKioskFrame(message, &problem).value_or(FakeStompFrame{QStringLiteral("(unreadable: ") + problem + u')'});
}
