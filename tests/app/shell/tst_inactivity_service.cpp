/*
 * Drives the inactivity service through its singleton, with kiosk time sped up so that a 30 s idle
 * count ends in 300 ms. A table of step scripts checks when the count runs, holds or starts over.
 * The tests after it cover a second start with a new action, the dismissal of a registered dialog
 * through the navigator, and the payment cancel routine. Service, navigator and kiosk
 * configuration outlive a single test, so init() and cleanup() bring them back to a known state
 * around each one.
 */
#include "await_task.h"
#include "core/config/kiosk_config.h"
#include "kiosk_time.h"
#include "shell/navigator.h"
#include "shell/inactivity_service.h"
#include "core/base/clock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

Navigator::Route route(const QString& name, Navigator::Kind kind = Navigator::Kind::Screen)
{
    Navigator::Route r;
    r.name = name;
    r.kind = kind;
    return r;
}

// The co_return is never reached, but it makes this function a coroutine: the exception is kept in
// the returned task and comes out where that task is awaited. A plain function would throw at the
// call, before there was a task to await.
QCoro::Task<> failingCancel()
{
    throw std::runtime_error("terminal unreachable");
    co_return;
}

}  // namespace

class TestInactivityService : public QObject
{
    Q_OBJECT

    InactivityService* service = InactivityService::instance();
    int timeouts = 0;

    void startCounting()
    {
        service->start([this] { ++timeouts; });
    }

    // Past the 30 s count: a count that runs is waited out to its end, however late a loaded
    // machine fires its timer; where none runs, 45 s pass.
    void idle()
    {
        // The limit of 10000 is real milliseconds, against 300 for a whole count, so only a count
        // that never ends runs into it.
        if (service->timerRunning())
            QTRY_VERIFY_WITH_TIMEOUT(!service->timerRunning(), 10000);
        else
            waitKioskTime(45s);
    }

    // One step of the table's scripts.
    void apply(const QString& step)
    {
        // A step name that matches no branch fails the test, so a misspelt script cannot pass as
        // one that does nothing.
        if (step == "start")
            startCounting();
        else if (step == "reset")
            service->reset();
        else if (step == "pause")
            service->pause();
        else if (step == "resume")
            service->resume();
        else if (step == "stop")
            service->stop();
        else if (step == "pay")
            service->setIsPaymentProcessing(true);
        else if (step == "paid")
            service->setIsPaymentProcessing(false);
        else if (step == "screen")
            service->setPaymentScreenShowing(true);
        else if (step == "screen gone")
            service->setPaymentScreenShowing(false);
        else if (step == "offline")
            KioskConfig::setInternetOffline(true);
        else if (step == "online")
            KioskConfig::setInternetOffline(false);
        else if (step == "idle")
            idle();
        else
            QFAIL(qPrintable("unknown step " + step));
    }

private slots:
    void init()
    {
        timeouts = 0;
        // 30 s pass in 300 ms.
        Clock::setTimeScale(100);
        // The navigator is attached first, since a replacement asked for while it is detached is
        // only retried later. The tests read the depth at once and build on a stack of exactly one
        // route.
        Navigator::instance()->attach();
        Navigator::instance()->replaceAll(route(QStringLiteral("Menu Screen")));
    }

    void cleanup()
    {
        // stop() also forgets the payment flag, the payment screen and the cancel routine, so
        // these need no reset of their own. The dialog is unregistered separately because the
        // tests register objects that live on their own stack.
        service->stop();
        service->unregisterDialog();
        KioskConfig::setInternetOffline(false);
        Clock::reset();
    }

    // Each row holds a script, then the state expected after its last step. "active" and
    // "counting" differ on purpose: after an expiry or under a payment screen the service is still
    // active while no timer runs, whereas pause, a payment and stop make it inactive.
    void idleTimer_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("counting");
        QTest::addColumn<int>("expectedTimeouts");
        QTest::newRow("not started: nothing runs") << QStringList{"reset", "idle"} << false << false << 0;
        QTest::newRow("start counts") << QStringList{"start"} << true << true << 0;
        QTest::newRow("expiry runs the action once") << QStringList{"start", "idle"} << true << false << 1;
        // The first idle expires (1) and leaves no timer; the reset starts a new count, and the
        // second idle expires again (2).
        QTest::newRow("a reset after expiry counts again") << QStringList{"start", "idle", "reset", "idle"} << true << false << 2;
        QTest::newRow("pause holds") << QStringList{"start", "pause", "idle"} << false << false << 0;
        QTest::newRow("reset while paused does nothing") << QStringList{"start", "pause", "reset", "idle"} << false << false << 0;
        QTest::newRow("resume counts again") << QStringList{"start", "pause", "resume"} << true << true << 0;
        QTest::newRow("payment holds") << QStringList{"start", "pay", "idle"} << false << false << 0;
        QTest::newRow("reset while paying does nothing") << QStringList{"start", "pay", "reset"} << false << false << 0;
        QTest::newRow("resume while paying does nothing") << QStringList{"start", "pay", "resume"} << false << false << 0;
        QTest::newRow("resume after the payment counts") << QStringList{"start", "pay", "paid", "resume", "idle"} << true << false << 1;
        // The end of a payment leaves the service inactive until someone calls resume(), unlike
        // the end of a payment screen below, which starts a fresh count by itself.
        QTest::newRow("the end of a payment alone does not count") << QStringList{"start", "pay", "paid"} << false << false << 0;
        QTest::newRow("a payment screen holds") << QStringList{"start", "screen", "idle"} << true << false << 0;
        QTest::newRow("a touch on the payment screen does not count") << QStringList{"start", "screen", "reset", "idle"} << true << false << 0;
        QTest::newRow("resume on the payment screen does not count") << QStringList{"start", "screen", "resume", "idle"} << true << false << 0;
        QTest::newRow("the payment screen gone counts afresh") << QStringList{"start", "screen", "screen gone"} << true << true << 0;
        QTest::newRow("a paused service stays paused after the screen") << QStringList{"start", "pause", "screen", "screen gone"} << false << false << 0;
        QTest::newRow("stop forgets the payment screen") << QStringList{"start", "screen", "stop", "start", "idle"} << true << false << 1;
        // The count still runs while offline; it is the action at its end that is skipped. Hence
        // no timer and no timeout after the idle step, yet the service stays active for a later
        // reset.
        QTest::newRow("expiry while offline is dropped") << QStringList{"start", "offline", "idle"} << true << false << 0;
        QTest::newRow("the next touch after offline counts") << QStringList{"start", "offline", "idle", "online", "reset", "idle"} << true << false << 1;
        QTest::newRow("stop returns to idle") << QStringList{"start", "stop", "reset", "idle"} << false << false << 0;
    }

    // The steps run in order on the one service, and the state is read straight after the last of
    // them. A row that expects a running count must therefore not end in "idle".
    void idleTimer()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, active);
        QFETCH(bool, counting);
        QFETCH(int, expectedTimeouts);
        for (const QString& step : steps)
            apply(step);
        QCOMPARE(service->active(), active);
        QCOMPARE(service->timerRunning(), counting);
        QCOMPARE(timeouts, expectedTimeouts);
    }

    void startAgainReplacesTheActionAndCountsAfresh()
    {
        // The second start comes 20 s into the first count, by a timer that fires before the
        // count's however late a loaded machine runs them.
        startCounting();
        int replaced = 0;
        qint64 startedAgainAt = -1;
        qint64 replacedAt = -1;
        // 20 s of kiosk time are 200 ms here, so this fires 100 ms before the first count would
        // end. The new action should then run at about 50 s on the kiosk's clock, not at 30 s.
        QTimer::singleShot(Clock::realMs(20s), this, [&] {
            service->start([&] {
                ++replaced;
                replacedAt = Clock::monotonicMs();
            });
            startedAgainAt = Clock::monotonicMs();
        });
        QTRY_COMPARE_WITH_TIMEOUT(replaced, 1, 10000);
        QCOMPARE(timeouts, 0);
        // 30 s after the second start, not 10 s as counted on from the first.
        QVERIFY2(replacedAt - startedAgainAt > 20000, qPrintable(QString::number(replacedAt - startedAgainAt)));
    }

    // The counter goes up even when no dialog is registered, so listeners hear of the dismissal
    // either way. The depth of 1 shows that the screen itself was not popped in place of a dialog.
    void dismissWithoutDialogStillRaisesTheSignal()
    {
        QSignalSpy signal(service, &InactivityService::dismissSignalChanged);
        const int before = service->dismissSignal();
        service->dismissDialog();
        QCOMPARE(service->dismissSignal(), before + 1);
        QCOMPARE(signal.size(), 1);
        QCOMPARE(Navigator::instance()->depth(), 1);
    }

    void dismissClosesTheRegisteredDialogOnly()
    {
        QObject dialog;
        // The push takes effect at once, while its task completes only after the route has closed.
        // The task is therefore kept and awaited at the end, when the dismissal has already closed
        // the dialog.
        QCoro::Task<QVariant> shown = Navigator::instance()->push(route({}, Navigator::Kind::Dialog));
        service->registerDialog(&dialog);
        QVERIFY(service->dialogShowing());
        service->dismissDialog();
        QCOMPARE(Navigator::instance()->depth(), 1);
        QVERIFY(!service->dialogShowing());
        awaitTask(std::move(shown));
    }

    // Starting a payment raises the dismiss signal before the service closes anything. The stack
    // goes from 3 routes to 2 when the listener pops the dialog; a second pop by the service would
    // take "Cart" away and leave 1.
    void dialogThatClosedItselfOnTheSignalIsNotClosedTwice()
    {
        QObject dialog;
        QCoro::Task<QVariant> below = Navigator::instance()->push(route(QStringLiteral("Cart")));
        QCoro::Task<QVariant> shown = Navigator::instance()->push(route({}, Navigator::Kind::Dialog));
        service->registerDialog(&dialog);
        // The dialog listens to the signal and pops itself first.
        connect(service, &InactivityService::dismissSignalChanged, &dialog, [] { Navigator::instance()->pop(); });
        service->setIsPaymentProcessing(true);
        QCOMPARE(Navigator::instance()->depth(), 2);
        QCOMPARE(Navigator::instance()->topRouteName(), QStringLiteral("Cart"));
        QVERIFY(!service->dialogShowing());
        QVERIFY(!service->active());
        awaitTask(std::move(shown));
        // "Cart" is still open at this point, and its task cannot complete until that route is
        // popped.
        Navigator::instance()->pop();
        awaitTask(std::move(below));
    }

    // A dialog already up when a payment screen opens goes: its count-down would end the payment.
    void paymentScreenClosesTheOpenDialog()
    {
        QObject dialog;
        QCoro::Task<QVariant> shown = Navigator::instance()->push(route({}, Navigator::Kind::Dialog));
        service->registerDialog(&dialog);
        service->setPaymentScreenShowing(true);
        QCOMPARE(Navigator::instance()->depth(), 1);
        QVERIFY(!service->dialogShowing());
        awaitTask(std::move(shown));
    }

    // Here a dialog is registered but no dialog route was pushed. The service has to drop the
    // registration without popping the only screen.
    void dismissWithNothingToCloseClearsTheRegistration()
    {
        QObject dialog;
        service->registerDialog(&dialog);
        service->dismissDialog();
        QCOMPARE(Navigator::instance()->depth(), 1);
        QVERIFY(!service->dialogShowing());
    }

    void stopDuringPaymentForgetsTheFlagAndTheCancelRoutine()
    {
        service->paymentCancelCallback = [] () -> QCoro::Task<> { co_return; };
        service->setIsPaymentProcessing(true);
        service->stop();
        QVERIFY(!service->isPaymentProcessing());
        QVERIFY(!service->paymentCancelCallback);
    }

    // The routine stays registered after a run, so a second cancel could use it again. Once it is
    // unregistered, cancelActivePayment() still completes and the count stays at 1.
    void cancelActivePaymentRunsTheRoutineAndKeepsIt()
    {
        int cancels = 0;
        service->paymentCancelCallback = [&cancels]() -> QCoro::Task<> {
            ++cancels;
            co_return;
        };
        awaitTask(service->cancelActivePayment());
        QCOMPARE(cancels, 1);
        QVERIFY(service->paymentCancelCallback);
        service->unregisterPaymentCancelCallback();
        awaitTask(service->cancelActivePayment());
        QCOMPARE(cancels, 1);
    }

    void failingCancelIsLoggedAndCompletes()
    {
        service->paymentCancelCallback = failingCancel;
        // The expected warning must be announced before the call. The text has to match exactly,
        // including the exception's own message at its end, and the test also fails if the warning
        // never comes.
        QTest::ignoreMessage(QtWarningMsg, "[Inactivity] cancelActivePayment error: terminal unreachable");
        awaitTask(service->cancelActivePayment());
    }
};

QTEST_GUILESS_MAIN(TestInactivityService)
#include "tst_inactivity_service.moc"
