/*
 * Checks how order log timestamps are turned into text and how a From/To day range and its
 * calendar limit what can be picked. Local-time expectations depend on the time zone fixed before
 * the first test. The table-driven tests pair a data function with a same-named body that runs
 * once per row. The range and calendar tests instead walk one object through a sequence of picks,
 * so later checks rely on the state left by earlier ones.
 */
#include "features/backoffice/date_picker.h"
#include "features/backoffice/date_range.h"
#include "ordering/order_log_dates.h"

#include <QTest>

#include <ctime>

class TestDateFilters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A zone an hour ahead of UTC in March, two hours in summer.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C runtime read the changed TZ. Without it, conversions could keep the
        // machine's own zone and the expected hours would hold only on some machines.
        tzset();
    }

    void listAndDetailFormats_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("detail");

        QTest::newRow("UTC moves to local time") << Json("2024-03-05T14:07:09Z") << "05 Mar 2024 - 15:07" << "05-03-2024    15:07:09";
        QTest::newRow("offset moves to local time") << Json("2024-03-05T14:07:09+02:00") << "05 Mar 2024 - 13:07" << "05-03-2024    13:07:09";
        QTest::newRow("summer time") << Json("2024-07-01T10:00:00Z") << "01 Jul 2024 - 12:00" << "01-07-2024    12:00:00";
        // 23:30 at five hours behind UTC is 04:30 UTC the next day, and 05:30 in Berlin, so the
        // date must move together with the hour.
        QTest::newRow("offset across midnight") << Json("2024-03-05T23:30:00-05:00") << "06 Mar 2024 - 05:30" << "06-03-2024    05:30:00";
        QTest::newRow("no zone stays as written") << Json("2024-03-05 14:07:09") << "05 Mar 2024 - 14:07" << "05-03-2024    14:07:09";
        // The offset +0100 is Berlin's own in March, so the clock time stays the same and the
        // fraction is dropped.
        QTest::newRow("fraction and compact offset") << Json("2024-03-05T14:07:09.123456+0100") << "05 Mar 2024 - 14:07" << "05-03-2024    14:07:09";
        QTest::newRow("basic form") << Json("20240305T1407") << "05 Mar 2024 - 14:07" << "05-03-2024    14:07:00";
        QTest::newRow("date alone") << Json("2024-03-05") << "05 Mar 2024 - 00:00" << "05-03-2024    00:00:00";
        QTest::newRow("free text unchanged") << Json("yesterday at 5pm") << "yesterday at 5pm" << "yesterday at 5pm";
        // 30 February matches the pattern but is no real day, so the text comes back as it was
        // instead of rolling over into March.
        QTest::newRow("impossible day unchanged") << Json("2024-02-30 10:00") << "2024-02-30 10:00" << "2024-02-30 10:00";
        QTest::newRow("a number as its text") << Json(15) << "15" << "15";
        QTest::newRow("null is empty") << Json() << "" << "";
    }

    void listAndDetailFormats()
    {
        QFETCH(Json, value);
        QFETCH(QString, list);
        QFETCH(QString, detail);
        // Both formatters take a pointer, so an absent field (nullptr) and a JSON null are
        // separate cases; both end as empty text.
        QCOMPARE(order_log_dates::listDateTime(&value), list);
        QCOMPARE(order_log_dates::detailDateTime(&value), detail);
    }

    void absentValueIsEmpty()
    {
        QCOMPARE(order_log_dates::listDateTime(nullptr), QString());
        QCOMPARE(order_log_dates::detailDateTime(nullptr), QString());
    }

    void chipAndQueryDates()
    {
        QCOMPARE(order_log_dates::chipDate(QDate(2024, 3, 5)), QStringLiteral("05 Mar 2024"));
        QCOMPARE(order_log_dates::chipDate(QDate(2023, 12, 31)), QStringLiteral("31 Dec 2023"));
        QCOMPARE(order_log_dates::queryDate(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    }

    // The day before is a calendar step, also over the night the clocks go forward.
    void lastDayIsYesterdayAndToday()
    {
        const DateRange range = DateRange::lastDay(QDate(2024, 3, 31));
        QCOMPARE(*range.from, QDate(2024, 3, 30));
        QCOMPARE(*range.to, QDate(2024, 3, 31));
        // Stepping back from 1 March crosses the month end and lands on the leap day of 2024.
        QCOMPARE(*DateRange::lastDay(QDate(2024, 3, 1)).from, QDate(2024, 2, 29));
    }

    void picks_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("newFrom");
        QTest::addColumn<bool>("toKept");

        // Only a From later than the To clears it: 6 March is after 5 March, while 5 March itself
        // still leaves a valid one-day range.
        QTest::newRow("a From after the To drops it") << QDate(2024, 3, 1) << QDate(2024, 3, 5) << QDate(2024, 3, 6) << false;
        QTest::newRow("a From equal to the To keeps a one-day range") << QDate(2024, 3, 1) << QDate(2024, 3, 5) << QDate(2024, 3, 5) << true;
        QTest::newRow("an earlier From keeps the To") << QDate(2024, 3, 3) << QDate(2024, 3, 5) << QDate(2024, 3, 1) << true;
        QTest::newRow("the preset To survives a From of today") << QDate(2024, 3, 4) << QDate(2024, 3, 5) << QDate(2024, 3, 5) << true;
    }

    void picks()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, newFrom);
        QFETCH(bool, toKept);
        DateRange range{from, to};
        range.pickFrom(newFrom);
        QCOMPARE(*range.from, newFrom);
        // The To is optional, and whether it still holds a value is how a dropped end day shows.
        QCOMPARE(range.to.has_value(), toKept);
    }

    void pickerBounds()
    {
        const QDate today(2024, 3, 10);
        DateRange range;
        // A To can be picked only once a From exists, because the From is its lower bound.
        QVERIFY(!range.canPickTo());
        DateRange::Picker picker = range.fromPicker(today);
        QCOMPARE(picker.first, QDate(2020, 1, 1));
        QCOMPARE(picker.last, today);
        QCOMPARE(picker.initial, today);

        // The From now serves twice: its own picker reopens on it, and the To picker starts there,
        // so the range cannot be turned round.
        range.pickFrom(QDate(2024, 3, 4));
        QVERIFY(range.canPickTo());
        QCOMPARE(range.fromPicker(today).initial, QDate(2024, 3, 4));
        picker = range.toPicker(today);
        QCOMPARE(picker.first, QDate(2024, 3, 4));
        QCOMPARE(picker.last, today);
        QCOMPARE(picker.initial, QDate(2024, 3, 4));

        range.pickTo(QDate(2024, 3, 4));
        QCOMPARE(*range.to, *range.from);
        range.pickTo(QDate(2024, 3, 8));
        QCOMPARE(range.toPicker(today).initial, QDate(2024, 3, 8));

        // From today a To of today is still offered.
        range.pickFrom(today);
        // The stored To of 8 March lies before the new From of 10 March, so it is dropped, and the
        // picker shrinks to the single day left.
        picker = range.toPicker(today);
        QCOMPARE(picker.first, today);
        QCOMPARE(picker.last, today);
    }

    void calendarKeepsToItsRange()
    {
        DatePickerState picker;
        picker.setFirstDay(QStringLiteral("2020-01-01"));
        picker.setLastDay(QStringLiteral("2024-03-10"));
        picker.setSelectedDay(QStringLiteral("2024-03-04"));
        QCOMPARE(picker.monthTitle(), QStringLiteral("March 2024"));
        // The shown month already holds the last allowed day, so there is nothing to page forward
        // to.
        QVERIFY(!picker.canShowNext());
        QVERIFY(picker.canShowPrevious());

        // One day past the limit: the pick is ignored and the earlier selection stays.
        picker.choose(QStringLiteral("2024-03-11"));
        QCOMPARE(picker.selectedDay(), QStringLiteral("2024-03-04"));
        picker.choose(QStringLiteral("2024-03-10"));
        QCOMPARE(picker.selectedDay(), QStringLiteral("2024-03-10"));

        const QVariantList days = picker.days();
        // Six full weeks of seven days, here from 26 February to 7 April, so days of the
        // neighbouring months are in the grid too.
        QCOMPARE(days.size(), 42);
        // March 2024 starts on a Friday: the grid opens on Monday 26 February.
        QCOMPARE(days.first().toMap().value("date").toString(), QStringLiteral("2024-02-26"));
        for (const QVariant& entry : days) {
            const QVariantMap day = entry.toMap();
            // Dates written as year, month, day sort as text in calendar order, so comparing
            // strings is enough.
            const bool late = day.value("date").toString() > QStringLiteral("2024-03-10");
            QCOMPARE(day.value("choosable").toBool(), !late);
        }

        // Selecting a day also moves the shown month; January 2020 holds the first allowed day, so
        // paging back ends there.
        picker.setSelectedDay(QStringLiteral("2020-01-15"));
        QVERIFY(!picker.canShowPrevious());
    }
};

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file, and
// it must follow the class it refers to.
QTEST_MAIN(TestDateFilters)
#include "tst_date_filters.moc"
