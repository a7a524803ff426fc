#pragma once

#include <QSemaphore>
#include <QThread>
#include <QUrl>

class QTcpSocket;

#include <atomic>

// An HTTP server on a thread of its own, as a real one runs beside the kiosk: it answers one
// request with a body without a length, of the given size followed by the end of the connection,
// or one that never ends (-1), writing as fast as the connection takes it whether or not anyone
// reads, and counts the body bytes it handed to the connection. A held peer sends nothing after
// the request until it is released.
class StreamingPeer : public QThread
{
public:
    explicit StreamingPeer(qint64 bodyBytes, bool held = false);
    ~StreamingPeer() override;

    QUrl url() const;
    bool requestRead() const { return m_requestRead; }
    void release() { m_released.release(); }
    qint64 bodySent() const { return m_sent; }

protected:
    void run() override;

private:
    void flushDownTo(QTcpSocket& socket, qint64 queued) const;

    const qint64 m_bodyBytes;
    QSemaphore m_listening;
    QSemaphore m_released;
    std::atomic<bool> m_requestRead = false;
    std::atomic<quint16> m_port = 0;
    std::atomic<qint64> m_sent = 0;
};
