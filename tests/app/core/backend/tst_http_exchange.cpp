#include "await_task.h"
#include "core/backend/http_exchange.h"
#include "core/base/transport_error.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>

using namespace std::chrono_literals;

namespace {

constexpr qint64 kLimit = 256 * 1024;

// A peer on a thread of its own, as a server is: it answers one request with a body without a
// length, of the given size and then the end of the connection, or one that never ends (-1), and
// counts the bytes it handed to the connection. It writes whether or not anyone reads. Held, it
// sends nothing after the request until it is let go.
class StreamingPeer : public QThread
{
public:
    explicit StreamingPeer(qint64 bodyBytes, bool held = false)
        : m_bodyBytes(bodyBytes)
    {
        if (!held)
            m_go.release();
        start();
        m_listening.acquire();
    }

    ~StreamingPeer() override
    {
        requestInterruption();
        wait();
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/kiosk/config").arg(m_port.load())); }
    bool requestRead() const { return m_requestRead; }
    void letGo() { m_go.release(); }
    qint64 bodySent() const { return m_sent; }

protected:
    void run() override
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
        while (!m_go.tryAcquire(1, 50)) {
            if (isInterruptionRequested())
                return;
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        static const QByteArray chunk(64 * 1024, '[');
        qint64 left = m_bodyBytes;
        while (socket->state() == QAbstractSocket::ConnectedState && left != 0 && !isInterruptionRequested()) {
            const qint64 size = left < 0 ? chunk.size() : std::min<qint64>(left, chunk.size());
            socket->write(chunk.constData(), size);
            m_sent += size;
            if (left > 0)
                left -= size;
            while (socket->bytesToWrite() > 0 && socket->state() == QAbstractSocket::ConnectedState
                   && !isInterruptionRequested())
                socket->waitForBytesWritten(50);
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(1000);
    }

private:
    const qint64 m_bodyBytes;
    QSemaphore m_listening;
    QSemaphore m_go;
    std::atomic<bool> m_requestRead = false;
    std::atomic<quint16> m_port = 0;
    std::atomic<qint64> m_sent = 0;
};

HttpResponse exchangeWith(const StreamingPeer& peer)
{
    return awaitTask(httpExchange(QNetworkRequest(peer.url()), "GET", {}, 60s, kLimit));
}

}  // namespace

// What one exchange reads of a body that has no length: the whole body up to the limit, and no
// more than the limit of one that goes on, however long the kiosk's thread is busy elsewhere.
class TestHttpExchange : public QObject
{
    Q_OBJECT

private slots:
    void aBodyWithoutALengthIsReadToTheLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("overLimit");
        QTest::newRow("the limit exactly") << kLimit << false;
        QTest::newRow("one byte over the limit") << kLimit + 1 << true;
        QTest::newRow("a body that never ends") << qint64(-1) << true;
    }

    void aBodyWithoutALengthIsReadToTheLimit()
    {
        QFETCH(qint64, size);
        StreamingPeer peer(size);
        const HttpResponse response = exchangeWith(peer);
        QCOMPARE(response.status, 200);
        QTEST(response.overLimit, "overLimit");
        QCOMPARE(response.body.size(), response.overLimit ? 0 : size);
    }

    // A fault mended here: the client read on while the thread that checks the limit was busy,
    // and an endless body piled up hundreds of megabytes before it was cut.
    void anEndlessBodyIsCutAtTheLimitWhileTheKioskIsBusy()
    {
        StreamingPeer peer(-1, true);
        bool done = false;
        HttpResponse response;
        const auto exchange = [&]() -> QCoro::Task<> {
            response = co_await httpExchange(QNetworkRequest(peer.url()), "GET", {}, 60s, kLimit);
            done = true;
        };
        QCoro::Task<> running = exchange();
        QTRY_VERIFY(peer.requestRead());
        // The body starts while the kiosk's thread lays out a screen.
        peer.letGo();
        QThread::msleep(500);
        QTRY_VERIFY(done);
        QVERIFY(response.overLimit);
        // The limit, and what the two ends' socket buffers hold besides.
        QVERIFY2(peer.bodySent() < kLimit + 64 * 1024 * 1024, qPrintable(QString::number(peer.bodySent())));
    }
};

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
