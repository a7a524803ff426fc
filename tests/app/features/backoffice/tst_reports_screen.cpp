/*
 * Checks the state object behind the reports page against a fake backend that logs the requests it
 * gets. Creating a ReportsScreenState starts its first load, unless the cache still holds a fresh
 * answer; filter picks, loadMore() and retry() can then start further loads. After such a step a
 * test waits with settled(), reads rows, totals and flags from the state, and counts or compares
 * the logged requests through asked(). The cache is shared between state objects, so init()
 * empties it, while the tests that reopen the screen rely on it being kept.
 */
#include "json_compare.h"
#include "shell2_fixture.h"

#include "features/backoffice/reports_cache.h"
#include "features/backoffice/reports_screen.h"

#include <QTest>

#include <algorithm>

namespace {

using Query = QList<std::pair<QString, QString>>;

// Works on its own copy, so the caller's list keeps its order. Parameter order carries no meaning
// in these queries, so the expected lists must be written sorted by key: from_date, kiosk_id,
// limit, page, to_date.
Query sorted(Query query)
{
    std::sort(query.begin(), query.end());
    return query;
}

// The model hands out a whole row as a map under the role Qt::UserRole + 1. A key missing from
// that map yields an empty string, not an error.
QString rowText(ReportsScreenState& state, int row, const char* key)
{
    return state.records()->data(state.records()->index(row), Qt::UserRole + 1).toMap().value(key).toString();
}

}  // namespace

// The reports screen's state against the fake backend: what it asks, what it shows, its cache.
class TestReportsScreen : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;

    QList<FakeHttpRequest> asked() const { return kiosk.backend->requestsTo(QStringLiteral("control-panel/reports")); }

    // Runs the event loop until neither a first page nor a further one is loading. It returns at
    // once if the state is already idle, and false on timeout, so callers wrap it in QVERIFY.
    static bool settled(const ReportsScreenState& state)
    {
        return QTest::qWaitFor([&state] { return !state.loading() && !state.loadingMore(); });
    }

    // One order a day at each of the two kiosks, for the given number of days up to today.
    void sellDays(int days)
    {
        const QDate today = QDate::currentDate();
        for (int day = 0; day < days; ++day) {
            // Day 0 is yesterday: sellDays(2) fills yesterday and the day before, with 10 in cash
            // and 4.50 by card on each.
            kiosk.backend->backOffice().addOrder(today.addDays(-day - 1), 1, QStringLiteral("Counter Kiosk 1"), 10, QStringLiteral("cash"));
            kiosk.backend->backOffice().addOrder(today.addDays(-day - 1), 2, QStringLiteral("Window"), 4.5, QStringLiteral("card"));
        }
    }

private slots:
    void init()
    {
        kiosk.start();
        kiosk.enrol();
        // The cache outlives the state objects, so rows left by one test could otherwise answer
        // the next one's first load without a request.
        reports_cache::clear();
    }

    void cleanup() { kiosk.finish(); }

    void formatDisplay_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a date") << "2024-05-07" << "07 May 2024";
        // The day must come from the text as written. 23:30 at +05:00 is 18:30 UTC, which a zone
        // far enough east would show as 1 January; the UTC row below would slip back a day in a
        // zone to the west.
        QTest::newRow("a date-time keeps its own day") << "2024-12-31T23:30:00+05:00" << "31 Dec 2024";
        QTest::newRow("a date-time in UTC") << "2024-01-02T00:10:00.000000Z" << "02 Jan 2024";
        QTest::newRow("not a date") << "yesterday" << "yesterday";
        // February 2024 ends on the 29th, so this has the shape of a date but names no day. Such
        // text passes through unchanged.
        QTest::newRow("an impossible day") << "2024-02-30" << "2024-02-30";
        QTest::newRow("empty") << "" << "";
    }

    void formatDisplay()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ReportsScreenState::formatDisplay(text), shown);
    }

    void requestParameters_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<qint64>("kioskId");
        QTest::addColumn<Query>("query");
        const QDate from(2024, 5, 7);
        // An invalid QDate or a kiosk id of -1 means that the row leaves that filter alone.
        QTest::newRow("from date") << from << QDate() << qint64(-1)
                                   << Query{{"from_date", "2024-05-07"}, {"limit", "20"}, {"page", "1"}};
        QTest::newRow("a one-day range") << from << from << qint64(-1)
                                         << Query{{"from_date", "2024-05-07"}, {"limit", "20"}, {"page", "1"}, {"to_date", "2024-05-07"}};
        QTest::newRow("a kiosk") << QDate() << QDate() << qint64(2)
                                 << Query{{"kiosk_id", "2"}, {"limit", "20"}, {"page", "1"}};
    }

    void requestParameters()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(qint64, kioskId);
        QFETCH(Query, query);
        ReportsScreenState state;
        QVERIFY(settled(state));
        QCOMPARE(asked().last().query, (Query{{"limit", "20"}, {"page", "1"}}));
        // From is picked before To, because a To date is ignored while there is no From date.
        if (from.isValid())
            state.pickFromDate(from);
        if (to.isValid())
            state.pickToDate(to);
        if (kioskId >= 0)
            state.chooseKiosk(kioskId);
        QVERIFY(settled(state));
        QCOMPARE(sorted(asked().last().query), query);
    }

    void showsTheDaysAndTheirTotals()
    {
        sellDays(2);
        // A cod order counts as cash: yesterday has 3 orders, cash 10 + 1 = 11.00 and card 4.50.
        // Over both days the total is 2 x 14.50 + 1 = 30.00.
        kiosk.backend->backOffice().addOrder(QDate::currentDate().addDays(-1), 2, QStringLiteral("Window"), 1, QStringLiteral("cod"));
        ReportsScreenState state;
        QVERIFY(settled(state));
        QCOMPARE(state.records()->rowCount(), 2);
        QCOMPARE(rowText(state, 0, "dateText"), ReportsScreenState::formatDisplay(QDate::currentDate().addDays(-1).toString(Qt::ISODate)));
        QCOMPARE(rowText(state, 0, "ordersText"), QStringLiteral("3 orders"));
        QCOMPARE(rowText(state, 0, "cashText"), QStringLiteral("£11.00"));
        QCOMPARE(rowText(state, 0, "cardText"), QStringLiteral("£4.50"));
        QCOMPARE(rowText(state, 0, "shopText"), QStringLiteral("Tavrello Foods Ltd - Tavrello Demo Kitchen"));
        QVERIFY(state.hasSummary());
        QCOMPARE(state.totalText(), QStringLiteral("£30.00"));
        QCOMPARE(state.kioskChoices().size(), 3);
        state.chooseKiosk(2);
        QVERIFY(settled(state));
        QCOMPARE(state.kioskLabel(), QStringLiteral("Window"));
        // Row 1 is the older day, where kiosk 2 has a single order, so this also covers the
        // singular wording.
        QCOMPARE(rowText(state, 1, "ordersText"), QStringLiteral("1 order"));
    }

    void theCacheAnswersWithinAMinute()
    {
        sellDays(1);
        auto first = std::make_unique<ReportsScreenState>();
        QVERIFY(settled(*first));
        first.reset();
        QCOMPARE(asked().size(), 1);

        ReportsScreenState again;
        // No wait here: a cached answer must be in place as soon as the state is constructed.
        QVERIFY(!again.loading());
        QCOMPARE(again.records()->rowCount(), 1);
        QCOMPARE(asked().size(), 1);

        // One second past the minute makes the entry stale, so the next opening sends the second
        // request.
        Clock::setNow(Clock::now().addSecs(61));
        ReportsScreenState later;
        QVERIFY(settled(later));
        QCOMPARE(asked().size(), 2);
    }

    void aFilterChangeAsksAgain()
    {
        ReportsScreenState state;
        QVERIFY(settled(state));
        state.chooseKiosk(1);
        QVERIFY(settled(state));
        state.chooseKiosk(1);
        QVERIFY(settled(state));
        state.clearFilters();
        QVERIFY(settled(state));
        // The first load, kiosk 1, kiosk 1 again and the cleared filter make four. Neither a
        // repeated choice nor the return to the unfiltered list is answered from the cache,
        // although less than a minute has passed.
        QCOMPARE(asked().size(), 4);
    }

    // A reply of a filter no longer shown stays off the screen, however late it comes.
    void aLateReplyOfAnEarlierFilterIsDropped()
    {
        sellDays(3);
        kiosk.backend->backOffice().addOrder(QDate::currentDate().addDays(-10), 2, QStringLiteral("Window"), 3, QStringLiteral("card"));
        kiosk.backend->backOffice().addOrder(QDate::currentDate().addDays(-20), 1, QStringLiteral("Counter Kiosk 1"), 3, QStringLiteral("card"));
        // The fault covers one request, meant for the unfiltered load. Kiosk 2 has 3 + 1 = 4 days
        // and the unfiltered list 5, so the row count tells whose reply is on the screen.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("control-panel/reports")),
                                            FakeFault::delayed(std::chrono::milliseconds(300)), 1);
        ReportsScreenState state;
        state.chooseKiosk(2);
        QVERIFY(settled(state));
        QCOMPARE(state.records()->rowCount(), 4);
        QTRY_COMPARE(asked().size(), 2);
        // Outlasts the 300 ms delay, so the late reply has had time to arrive before the rows are
        // checked again.
        QTest::qWait(400);
        QCOMPARE(state.records()->rowCount(), 4);
        QCOMPARE(state.kioskLabel(), QStringLiteral("Window"));
    }

    // A failure is no empty report: it offers a retry and is not kept.
    void aFailedLoadIsNotCached()
    {
        kiosk.backend->failNext(QStringLiteral("control-panel/reports"), 500, QStringLiteral("Server Error"));
        auto state = std::make_unique<ReportsScreenState>();
        QVERIFY(settled(*state));
        QVERIFY(state->loadFailed());
        QVERIFY(!state->hasRecords());
        state->retry();
        QVERIFY(settled(*state));
        QVERIFY(!state->loadFailed());
        QCOMPARE(asked().size(), 2);
    }

    void pagesFollowUntilTheLast()
    {
        // A row is a day, not an order: 50 orders over 25 days give 20 rows on the first page and
        // 5 on the second.
        sellDays(25);
        ReportsScreenState state;
        QVERIFY(settled(state));
        QCOMPARE(state.records()->rowCount(), 20);
        QVERIFY(state.hasMore());
        state.loadMore();
        QVERIFY(settled(state));
        QCOMPARE(state.records()->rowCount(), 25);
        QCOMPARE(sorted(asked().last().query), (Query{{"limit", "20"}, {"page", "2"}}));
        QVERIFY(!state.hasMore());
        // With no page left this must send nothing, hence the count of 2 below.
        state.loadMore();
        QVERIFY(settled(state));
        QCOMPARE(asked().size(), 2);

        // The cache holds both pages for the screen's next opening.
        ReportsScreenState again;
        QCOMPARE(again.records()->rowCount(), 25);
        QCOMPARE(again.page(), 2);
    }

    void aFromDateAfterTheToDateClearsIt()
    {
        ReportsScreenState state;
        QVERIFY(settled(state));
        state.pickToDate(QDate(2024, 5, 9));
        QVERIFY(!state.toDate().isValid());  // no To date without a From date
        state.pickFromDate(QDate(2024, 5, 7));
        state.pickToDate(QDate(2024, 5, 9));
        // Equal dates are a valid one-day range and keep To. One day later From passes To, and To
        // is dropped.
        state.pickFromDate(QDate(2024, 5, 9));
        QCOMPARE(state.toDate(), QDate(2024, 5, 9));
        state.pickFromDate(QDate(2024, 5, 10));
        QVERIFY(!state.toDate().isValid());
        QVERIFY(state.filtersSet());
        QCOMPARE(state.fromText(), QStringLiteral("10 May 2024"));
        // With false the picker starts at the chosen From date, with true at a fixed day.
        QCOMPARE(state.datePickerRoute(false).properties.value("firstDay").toString(), QStringLiteral("2024-05-10"));
        QCOMPARE(state.datePickerRoute(true).properties.value("firstDay").toString(), QStringLiteral("2020-01-01"));
        state.clearFilters();
        QVERIFY(!state.filtersSet());
        QCOMPARE(state.cacheKey(), QStringLiteral("||"));
    }
};

QTEST_MAIN(TestReportsScreen)
#include "tst_reports_screen.moc"
