/*
 * Serves a single connection from a thread with blocking socket calls. The constructor waits for
 * the port, run() reads the request and waits for the release, then sends the body in chunks.
 * Atomics and semaphores carry the state between the two threads.
 */
#include "streaming_peer.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <memory>

StreamingPeer::StreamingPeer(qint64 bodyBytes, bool held)
    : m_bodyBytes(bodyBytes)
{
    // A peer that is not held gets its permit in advance, so run() passes the gate at once.
    if (!held)
        m_released.release();
    start();
    // Waits until run() has stored the port, so url() is complete once the constructor returns.
    m_listening.acquire();
}

StreamingPeer::~StreamingPeer()
{
    requestInterruption();
    // The thread uses the members, so it must end before they are destroyed.
    wait();
}

QUrl StreamingPeer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/kiosk/config").arg(m_port.load()));
}

void StreamingPeer::flushDownTo(QTcpSocket& socket, qint64 queued) const
{
    while (socket.bytesToWrite() > queued && socket.state() == QAbstractSocket::ConnectedState && !isInterruptionRequested())
        socket.waitForBytesWritten(50);
}

void StreamingPeer::run()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    m_port = server.serverPort();
    m_listening.release();
    while (!server.hasPendingConnections() && !isInterruptionRequested())
        server.waitForNewConnection(50);
    if (isInterruptionRequested())
        return;
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    QByteArray request;
    while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(5000))
        request += socket->readAll();
    m_requestRead = true;
    while (!m_released.tryAcquire(1, 50)) {
        if (isInterruptionRequested())
            return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
    static const QByteArray chunk(64 * 1024, '[');
    qint64 left = m_bodyBytes;
    // A size of -1 never reaches 0 and streams until the client leaves; 100000 bytes go out as
    // 65536 and 34464.
    while (socket->state() == QAbstractSocket::ConnectedState && left != 0 && !isInterruptionRequested()) {
        const qint64 size = left < 0 ? chunk.size() : std::min<qint64>(left, chunk.size());
        socket->write(chunk.constData(), size);
        m_sent += size;
        if (left > 0)
            left -= size;
        // A little ahead of the connection, never more: what is counted has left or is about to.
        flushDownTo(*socket, 4 * chunk.size());
    }
    flushDownTo(*socket, 0);
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(1000);
}
