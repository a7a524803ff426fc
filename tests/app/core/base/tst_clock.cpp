/*
 * Checks the kiosk's scalable, settable clock: sleeping, pinned wall time, changes of scale and
 * the turning of kiosk durations into real waits. The clock is shared static state, so cleanup()
 * resets it after each test.
 */
#include "core/base/clock.h"

#include <QTest>

#include <limits>

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Clock::reset(); }

    void scaledSleepPassesKioskTime()
    {
        Clock::setTimeScale(1000);
        const qint64 before = Clock::monotonicMs();
        bool done = false;
        const auto taskBody = [&]() -> QCoro::Task<> {
            co_await Clock::sleep(std::chrono::seconds(30));
            done = true;
        };
        auto task = taskBody();
        // At scale 1000 the 30 s sleep takes about 30 ms of real time, well inside QTRY_VERIFY's
        // five seconds.
        QTRY_VERIFY(done);
        QVERIFY(Clock::monotonicMs() - before >= 30'000);
    }

    void pinnedWallTimeRunsOnFromThePin()
    {
        const QDateTime pin(QDate(2026, 3, 29), QTime(0, 59, 59), Qt::UTC);
        Clock::setNow(pin);
        QVERIFY(Clock::now() >= pin);
        QVERIFY(Clock::now() < pin.addSecs(60));
    }

    void changingTheScaleNeverMovesTimeBack()
    {
        Clock::setTimeScale(500);
        const qint64 fast = Clock::monotonicMs();
        Clock::setTimeScale(1);
        QVERIFY(Clock::monotonicMs() >= fast);
    }

    void realDurationNeverRoundsToZero()
    {
        Clock::setTimeScale(1'000'000);
        // 5 ms over a million is 0.000005 ms, which must round up to 1 ms; a wait of zero stays
        // zero.
        QCOMPARE(Clock::realDuration(std::chrono::milliseconds(5)).count(), 1);
        QCOMPARE(Clock::realDuration(std::chrono::milliseconds(0)).count(), 0);
    }

    void aNearlyHeldClocksWaitNeverWrapsToAShortOne()
    {
        Clock::setTimeScale(1e-9);
        // 15 s over 1e-9 is 1.5e13 ms, far past an int, so the wait is capped.
        QCOMPARE(Clock::realDuration(std::chrono::seconds(15)).count(), std::numeric_limits<int>::max());
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
