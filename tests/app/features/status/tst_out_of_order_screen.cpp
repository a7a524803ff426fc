/*
 * Checks that OutOfOrderScreenState takes its look and names from KioskConfig and moves on at its
 * timer ticks. The tests load a configuration built by config() into the process-wide KioskConfig,
 * construct the state and read its getters. A tick is either awaited through the changed signal or
 * made by calling advance(). KioskConfig and Clock outlive a test, so cleanup() puts both back
 * after each one.
 */
#include "core/config/kiosk_config.h"
#include "features/status/out_of_order_screen.h"
#include "core/base/clock.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The statuses come in the order branch, vendor, kiosk, but the names in the order kiosk, vendor,
// branch. So config(1, 1, 0, "K", "V", "B") switches off the kiosk, not the branch.
Json config(int branch, int vendor, int kiosk, const char* kioskName, const char* vendorName, const char* branchName)
{
    return {{"data",
             {{"kiosk", {{"name", kioskName}, {"status", kiosk}}},
              {"branch", {{"name", branchName}, {"status", branch}}},
              {"vendor", {{"name", vendorName}, {"status", vendor}}}}}};
}

}  // namespace

// The out-of-order screen's look, card values and waiting dots.
class TestOutOfOrderScreen : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        KioskConfig::initialize(config(1, 1, 1, "", "", ""));
        Clock::reset();
    }

    void theLookFollowsTheStatuses_data()
    {
        QTest::addColumn<int>("branch");
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("kiosk");
        QTest::addColumn<bool>("light");
        QTest::newRow("kiosk status 0: unavailable") << 1 << 1 << 0 << true;
        QTest::newRow("branch status 0: unavailable") << 0 << 1 << 1 << true;
        // Status 2 shows that just 1 counts as active: a check for non-zero would pass this row as
        // active.
        QTest::newRow("vendor status 2: unavailable") << 1 << 2 << 1 << true;
        QTest::newRow("all active (stopped by the backend): out of order") << 1 << 1 << 1 << false;
    }

    void theLookFollowsTheStatuses()
    {
        QFETCH(int, branch);
        QFETCH(int, vendor);
        QFETCH(int, kiosk);
        QFETCH(bool, light);
        KioskConfig::initialize(config(branch, vendor, kiosk, "K1", "V1", "B1"));
        const OutOfOrderScreenState state;
        QCOMPARE(state.light(), light);
        // The light look has to agree with allStatusesActive(), so a change to one rule without
        // the other fails here.
        QCOMPARE(KioskConfig::allStatusesActive(), !light);
    }

    void theDotsCycleEvery600Ms()
    {
        // Set before the state is built, so that its timer runs ten times faster: a 600 ms step
        // takes about 60 ms.
        Clock::setTimeScale(10);
        OutOfOrderScreenState state;
        QCOMPARE(state._dots(), QString());
        QStringList seen;
        QSignalSpy ticks(&state, &OutOfOrderScreenState::changed);
        // Four ticks make one full cycle: one, two and three dots, then empty again, which is the
        // starting text.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(ticks.wait(10000));
            seen << state._dots();
        }
        QCOMPARE(seen, (QStringList{".", "..", "...", ""}));
    }

    void aChangedConfigurationShowsAtTheNextTick()
    {
        KioskConfig::initialize(config(1, 1, 1, "Counter 1", "Demo Foods", "York"));
        OutOfOrderScreenState state;
        QCOMPARE(state.kioskName(), QStringLiteral("Counter 1"));
        QCOMPARE(state.vendorName(), QStringLiteral("Demo Foods"));
        QVERIFY(!state.light());

        KioskConfig::initialize(config(1, 1, 0, "Counter 2", "Demo Foods", "Leeds"));
        // Calling advance() directly stands in for a timer tick, so the new configuration is seen
        // without waiting.
        state.advance();
        QVERIFY(state.light());
        QCOMPARE(state.kioskName(), QStringLiteral("Counter 2"));
        QCOMPARE(state.branchName(), QStringLiteral("Leeds"));
    }
};

QTEST_MAIN(TestOutOfOrderScreen)
#include "tst_out_of_order_screen.moc"
