#include "await_task.h"
#include "core/backend/http_exchange.h"
#include "core/base/clock.h"

#include "streaming_peer.h"

#include <QtTest>

using namespace std::chrono_literals;

// What one exchange reads of a body that has no length, sent by a peer on a thread of its own as
// fast as the connection takes it: the whole body up to the limit, and a body over it cut as soon
// as it is over, never left to run until the exchange's time is up nor read far past the limit.
class TestHttpExchange : public QObject
{
    Q_OBJECT

    static constexpr qint64 kLimit = 256 * 1024;

private slots:
    void init()
    {
        // A body held back at the limit would end by the time limit: 6 s here, not a minute.
        Clock::setTimeScale(10);
    }

    void cleanup() { Clock::reset(); }

    void aBodyWithoutALengthIsReadToTheLimitAndCutPastIt_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("overLimit");
        QTest::newRow("the limit exactly") << kLimit << false;
        QTest::newRow("one byte over the limit") << kLimit + 1 << true;
        QTest::newRow("a body that never ends") << qint64(-1) << true;
    }

    void aBodyWithoutALengthIsReadToTheLimitAndCutPastIt()
    {
        QFETCH(qint64, size);
        StreamingPeer peer(size);
        const HttpResponse response = awaitTask(httpExchange(QNetworkRequest(peer.url()), "GET", {}, 60s, kLimit));
        QCOMPARE(response.status, 200);
        QTEST(response.overLimit, "overLimit");
        QCOMPARE(response.body.size(), response.overLimit ? 0 : size);
        QCOMPARE(response.body, response.overLimit ? QByteArray() : QByteArray(size, '['));
    }
    // A fault mended here: the HTTP client's thread read on without bound while the kiosk's
    // thread was busy, so an endless body piled up hundreds of megabytes before it was cut.
    void anEndlessBodyWaitsForTheKiosksThreadAtTheLimit()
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
        // The body comes while the kiosk's thread is busy elsewhere for a second.
        peer.release();
        QThread::msleep(1000);
        QTRY_VERIFY(done);
        QVERIFY(response.overLimit);
        // The limit, and what the two ends' socket buffers took besides.
        QVERIFY2(peer.bodySent() < kLimit + 24 * 1024 * 1024, qPrintable(QString::number(peer.bodySent())));
    }
};

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
