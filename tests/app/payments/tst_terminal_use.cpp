#include "await_task.h"

#include "core/base/clock.h"
#include "payments/terminal_use.h"

#include <QTest>
#include <QThread>

#include <optional>

using namespace std::chrono_literals;

namespace {

// The customer's wait for the terminal, in kiosk time; ten real milliseconds at the tests' pace.
constexpr Clock::Duration kWait = 5s;

QString terminal(const char* id)
{
    return TerminalUse::keyOf(QStringLiteral("dojo"), {{"terminal_id", id}});
}

}  // namespace

class TestTerminalUse : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::setTimeScale(500); }
    void cleanup() { Clock::reset(); }

    void terminalLetGoWhileAPaymentWaits_data()
    {
        QTest::addColumn<bool>("otherTerminalToo");
        QTest::addColumn<bool>("asTheWaitRunsOut");

        QTest::newRow("the payment before lets go as the wait runs out") << false << true;
        QTest::newRow("it and a payment on another terminal let go in one turn") << true << false;
    }

    // The payment before lets go of the terminal while the next one waits for it, as that wait runs
    // out or together with a payment on another terminal: the next payment takes the terminal once,
    // and nothing wakes its ended wait again.
    void terminalLetGoWhileAPaymentWaits()
    {
        QFETCH(bool, otherTerminalToo);
        QFETCH(bool, asTheWaitRunsOut);
        std::optional<TerminalUse::Hold> before = awaitTask(TerminalUse::take(terminal("TRM-001"), kWait));
        std::optional<TerminalUse::Hold> other = awaitTask(TerminalUse::take(terminal("TRM-002"), kWait));
        QVERIFY(before && other);

        std::optional<std::optional<TerminalUse::Hold>> next;
        const auto waitForTheTerminal = [&next]() -> QCoro::Task<> {
            QCoro::Task<std::optional<TerminalUse::Hold>> turn = TerminalUse::take(terminal("TRM-001"), kWait);
            next = co_await std::move(turn);
        };
        QCoro::Task<> waiting = waitForTheTerminal();
        QVERIFY(!next);
        before.reset();
        if (otherTerminalToo)
            other.reset();
        // Nothing runs until the wait's time is up: the release and the wait's end meet in one turn.
        if (asTheWaitRunsOut)
            QThread::msleep(3 * Clock::realMs(kWait));
        QTRY_VERIFY(next);
        QVERIFY(*next);
        // What that turn queued runs: the terminal stays this payment's alone.
        QCoreApplication::processEvents();
        QVERIFY(!awaitTask(TerminalUse::take(terminal("TRM-001"), 0s)));
        next->reset();
        QVERIFY(awaitTask(TerminalUse::take(terminal("TRM-001"), 0s)));
    }
};

QTEST_GUILESS_MAIN(TestTerminalUse)
#include "tst_terminal_use.moc"
