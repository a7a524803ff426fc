/*
 * Checks the texts of the store-closed screen at two levels. _formatHours() and _clockAt() are
 * called directly with their input, which keeps the tables free of configuration and timers. The
 * last test builds a whole StoreClosedScreenState from KioskConfig under a set clock and waits for
 * its refresh. KioskConfig and Clock are process-wide, so cleanup() restores both.
 */
#include "core/config/kiosk_config.h"
#include "features/status/store_closed_screen.h"
#include "core/base/clock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// The store-closed screen's texts: the opening hours by day and the branch's clock.
class TestStoreClosedScreen : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        KioskConfig::initialize({{"data", {{"branch", {{"timezone", "UTC"}, {"shop_opening_hours", Json::array()}}}}}});
        Clock::reset();
    }

    void openingHoursAreGroupedByDay_data()
    {
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("text");
        // An en dash with a space on each side. It is written as an escape, so the expected text
        // does not depend on the source file's encoding.
        const QString dash = QStringLiteral(" \u2013 ");
        QTest::newRow("two ranges on one day, one on the next")
            << R"([{"day":"mon","start":"09:00","end":"12:00","status":true},
                   {"day":"mon","start":"13:00","end":"17:00","status":true},
                   {"day":"tue","start":"09:00","end":"17:00","status":true}])"
            << "Mon: 09:00" + dash + "12:00, 13:00" + dash + "17:00\nTue: 09:00" + dash + "17:00";
        // Tuesday comes first because its entry does, and its second range joins that line
        // although Monday lies between them. The days are neither sorted by the week nor split
        // when they come back.
        QTest::newRow("days in the order they first appear")
            << R"([{"day":"tue","start":"10:00","end":"11:00","status":true},
                   {"day":"mon","start":"08:00","end":"09:00","status":true},
                   {"day":"tue","start":"12:00","end":"13:00","status":true}])"
            << "Tue: 10:00" + dash + "11:00, 12:00" + dash + "13:00\nMon: 08:00" + dash + "09:00";
        QTest::newRow("an unknown day keeps its own text")
            << R"([{"day":"holiday","start":"10:00","end":"14:00","status":true}])"
            << "holiday: 10:00" + dash + "14:00";
        // The times are not parsed: "9" is not padded to "09:00", and "--:--" passes through
        // unchanged.
        QTest::newRow("times shown as they come")
            << R"([{"day":"sun","start":"9","end":"--:--","status":true}])" << "Sun: 9" + dash + "--:--";
        // The number 1 and the texts "1" and "true" are left out just like false. With no entry
        // left the result is an empty text, without any day names.
        QTest::newRow("only the boolean true switches an entry on")
            << R"([{"day":"mon","start":"09:00","end":"17:00","status":1},
                   {"day":"tue","start":"09:00","end":"17:00","status":"1"},
                   {"day":"wed","start":"09:00","end":"17:00","status":"true"},
                   {"day":"thu","start":"09:00","end":"17:00","status":false}])"
            << "";
        QTest::newRow("empty list") << "[]" << "";
    }

    void openingHoursAreGroupedByDay()
    {
        QFETCH(QString, hours);
        QFETCH(QString, text);
        QCOMPARE(StoreClosedScreenState::_formatHours(Json::parse(hours.toStdString())), text);
    }

    void theClockShowsTheBranchTime_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("clock");
        // A January date keeps daylight saving out of it: 09:05 UTC is 18:05 in Tokyo (nine hours
        // ahead) and 04:05 in New York (five hours behind).
        const QDateTime utc(QDate(2024, 1, 15), QTime(9, 5), QTimeZone::utc());
        QTest::newRow("branch zone") << "Asia/Tokyo" << "18:05";
        QTest::newRow("another branch zone") << "America/New_York" << "04:05";
        // The expected text is computed from the machine's own zone, so the row holds wherever the
        // tests run.
        QTest::newRow("no zone: the machine's time") << "" << utc.toLocalTime().toString(QStringLiteral("HH:mm"));
        QTest::newRow("unknown zone: the machine's time")
            << "Mars/Olympus_Mons" << utc.toLocalTime().toString(QStringLiteral("HH:mm"));
    }

    void theClockShowsTheBranchTime()
    {
        QFETCH(QString, zone);
        QFETCH(QString, clock);
        const QDateTime now(QDate(2024, 1, 15), QTime(9, 5), QTimeZone::utc());
        QCOMPARE(StoreClosedScreenState::_clockAt(now, zone), clock);
    }

    void theScreenRefreshesEveryThirtySeconds()
    {
        KioskConfig::initialize({{"data",
                                  {{"kiosk", {{"name", "Front Kiosk"}}},
                                   {"branch", {{"name", "Leeds"}, {"timezone", "UTC"},
                                               {"shop_opening_hours", Json::array({{{"day", "fri"}, {"start", "10:00"}, {"end", "20:00"}, {"status", true}}})}}},
                                   {"vendor", {{"name", "Demo Foods"}}}}}});
        // The time and the scale are set before the state is built, because its first clock text
        // is read straight away and its timer should already run fast. At 1000, thirty seconds
        // pass in about 30 ms.
        Clock::setNow(QDateTime(QDate(2024, 1, 15), QTime(9, 5, 0), QTimeZone::utc()));
        Clock::setTimeScale(1000);
        StoreClosedScreenState state;
        QCOMPARE(state.clockText(), QStringLiteral("09:05"));
        QCOMPARE(state.kioskName(), QStringLiteral("Front Kiosk"));
        QCOMPARE(state.vendorName(), QStringLiteral("Demo Foods"));
        QCOMPARE(state.branchName(), QStringLiteral("Leeds"));
        QCOMPARE(state.openingHours(), QStringLiteral("Fri: 10:00 \u2013 20:00"));

        // The state still exists when the configuration changes, so the new name can reach it only
        // through a refresh. The 10 s below are an upper limit, and the wait ends at the first
        // signal.
        KioskConfig::initialize({{"data", {{"kiosk", {{"name", "Back Kiosk"}}}}}});
        QSignalSpy refreshed(&state, &StoreClosedScreenState::changed);
        QVERIFY(refreshed.wait(10000));
        QCOMPARE(state.kioskName(), QStringLiteral("Back Kiosk"));
    }
};

QTEST_MAIN(TestStoreClosedScreen)
#include "tst_store_closed_screen.moc"
