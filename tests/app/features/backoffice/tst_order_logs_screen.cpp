/*
 * Runs OrderLogsScreenState without any view, against a fake backend that records requests and can
 * delay or fail them. A typical case adds orders, opens the state in one of its two modes, lets it
 * settle, then checks the query that went out and the rows that came back. The clock is set to a
 * fixed morning before each case, because the preset date range is worked out from it. Faults have
 * to be injected before the step whose request they should hit.
 */
#include "shell2_fixture.h"

#include "features/backoffice/order_logs_screen.h"

#include <QTest>

#include <ctime>

using namespace std::chrono_literals;

namespace {

const QString kOrders = QStringLiteral("control-panel/orders");
const QString kOrderLogs = QStringLiteral("control-panel/order-logs");
const QString kKiosks = QStringLiteral("control-panel/branch-kiosks");

using Query = QList<std::pair<QString, QString>>;

// The query a request carried, sorted by key.
Query queryOf(const FakeHttpRequest& request)
{
    // Sorting both sides, here and in sorted(), lets the cases compare whole queries without
    // depending on the order of the parameters. A parameter too many therefore fails a case just
    // as a missing one does.
    Query query = request.query;
    std::sort(query.begin(), query.end());
    return query;
}

Query sorted(Query query)
{
    std::sort(query.begin(), query.end());
    return query;
}

// The default time is 10:00 in London, the very moment the test clock shows, so such an order lies
// inside the preset range. The total follows from the number: order 4 costs 14.
Json order(int number, const QString& createdAt = QStringLiteral("2024-03-31T09:00:00Z"), int kioskId = 1)
{
    return {{"order_number", QString::number(number).toStdString()},
            {"total", 10 + number},
            {"created_at", createdAt.toStdString()},
            {"kiosk_id", kioskId},
            {"kiosk_name", kioskId == 1 ? "Counter Kiosk 1" : "Window Kiosk"}};
}

}  // namespace

// The orders and order-logs list against the fake backend: what each step asks for, paging, the
// replies that come late or not at all.
class TestOrderLogsScreen : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;
    std::unique_ptr<OrderLogsScreenState> state;

    // The mode is set before start(), because it decides which endpoint the first load goes to and
    // whether the kiosk list is fetched.
    OrderLogsScreenState& open(bool ordersMode)
    {
        state = std::make_unique<OrderLogsScreenState>();
        state->setOrdersMode(ordersMode);
        state->start();
        return *state;
    }

    // Relies on an action raising its loading flag before it returns; otherwise this could pass
    // before the load had begun. aSupersededNextPageIsDropped() checks that directly after
    // onScroll().
    void settle()
    {
        QTRY_VERIFY(!state->loading() && !state->loadingMore());
    }

    QList<FakeHttpRequest> requests(const QString& endpoint) const { return kiosk.backend->requestsTo(endpoint); }

    // Needs at least one earlier request to the endpoint, since last() must not be called on an
    // empty list.
    Query lastQuery(const QString& endpoint) const { return queryOf(requests(endpoint).last()); }

    void addOrders(int count, int firstNumber = 1)
    {
        for (int number = firstNumber; number < firstNumber + count; ++number)
            kiosk.backend->backOfficeOrders().addOrder(order(number));
    }

    // Gives the numbers in row order, as displayed with their "#", so comparing them checks
    // sorting and filtering at once.
    QStringList numbers() const
    {
        QStringList result;
        for (const QVariant& row : state->rows())
            result.append(row.toMap().value("orderNumber").toString());
        return result;
    }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/London");
        tzset();
    }

    void init()
    {
        kiosk.start();
        Clock::setTimeScale(20);
        kiosk.enrol();
        // The day the clocks go forward: yesterday is still one calendar day back.
        Clock::setNow(QDateTime(QDate(2024, 3, 31), QTime(10, 0)));
    }

    // The state goes first, so it cannot outlive the backend it sends its requests to.
    void cleanup()
    {
        state.reset();
        kiosk.finish();
    }

    void ordersModeAsksForTheLastDayOfEveryKiosk()
    {
        addOrders(3);
        // Two days back, just outside the preset range from 30 to 31 March. It has to stay hidden
        // until the filters are cleared.
        kiosk.backend->backOfficeOrders().addOrder(order(4, QStringLiteral("2024-03-29T12:00:00Z")));
        open(true);
        // Checked before any reply: the preset dates already count as filters.
        QVERIFY(state->hasFilters());
        settle();

        QCOMPARE(requests(kKiosks).size(), 1);
        QCOMPARE(lastQuery(kOrders), sorted({{"all_kiosks", "1"}, {"from_date", "2024-03-30"}, {"limit", "20"},
                                             {"page", "1"}, {"to_date", "2024-03-31"}}));
        QCOMPARE(numbers(), (QStringList{"#3", "#2", "#1"}));
        QVERIFY(state->showKiosks());
        QCOMPARE(state->kiosks().size(), 2);

        // The orders here belong to kiosk 1, so choosing kiosk 2 gives an empty list, which must
        // not be taken for a failed load.
        state->chooseKiosk(QStringLiteral("2"));
        settle();
        QCOMPARE(lastQuery(kOrders), sorted({{"all_kiosks", "1"}, {"from_date", "2024-03-30"}, {"kiosk_id", "2"},
                                             {"limit", "20"}, {"page", "1"}, {"to_date", "2024-03-31"}}));
        QCOMPARE(state->kioskLabel(), QStringLiteral("Window Kiosk"));
        QVERIFY(numbers().isEmpty());
        QVERIFY(!state->loadFailed());

        // Clearing drops the kiosk and both dates but keeps "all_kiosks", which belongs to the
        // mode and is no filter. The order of 29 March now shows, making four rows.
        state->clearFilters();
        settle();
        QCOMPARE(lastQuery(kOrders), sorted({{"all_kiosks", "1"}, {"limit", "20"}, {"page", "1"}}));
        QCOMPARE(numbers().size(), 4);
        QVERIFY(!state->hasFilters());
    }

    // The other mode uses its own endpoint, sends no date range, and neither asks for the kiosk
    // list nor offers a choice of kiosk. An empty reply is again not a failure.
    void orderLogsModeAsksWithoutKioskOrDates()
    {
        open(false);
        QVERIFY(!state->hasFilters());
        settle();
        QCOMPARE(lastQuery(kOrderLogs), sorted({{"limit", "20"}, {"page", "1"}}));
        QCOMPARE(requests(kKiosks).size(), 0);
        QVERIFY(!state->showKiosks());
        QVERIFY(!state->loadFailed());
        QVERIFY(state->rows().isEmpty());
    }

    void onlySearchAppliesTheTypedNumber()
    {
        addOrders(3);
        open(false);
        settle();
        // Counting from here makes the later check independent of how many requests opening took.
        const qsizetype asked = requests(kOrderLogs).size();

        state->openKeyboard();
        state->searchController()->setText(QStringLiteral(" 42 "));
        // A short wait gives a request wrongly sent by typing the time to arrive before the count
        // is compared.
        QTest::qWait(50);
        QCOMPARE(requests(kOrderLogs).size(), asked);
        QVERIFY(state->showKeyboard());

        state->applySearch();
        QVERIFY(!state->showKeyboard());
        settle();
        QCOMPARE(lastQuery(kOrderLogs), sorted({{"limit", "20"}, {"order_number", "42"}, {"page", "1"}}));
        QVERIFY(state->hasFilters());

        // Blanks are trimmed as in " 42 " above. Nothing remains, so the order number leaves the
        // query altogether instead of being sent empty.
        state->searchController()->setText(QStringLiteral("  "));
        state->applySearch();
        settle();
        QCOMPARE(lastQuery(kOrderLogs), sorted({{"limit", "20"}, {"page", "1"}}));

        state->searchController()->setText(QStringLiteral("7"));
        state->applySearch();
        settle();
        // The 7 was applied first so that there is a filter to remove. Clearing reloads by itself,
        // without a further applySearch().
        state->clearSearch();
        settle();
        QCOMPARE(state->searchController()->text(), QString());
        QCOMPARE(lastQuery(kOrderLogs), sorted({{"limit", "20"}, {"page", "1"}}));
    }

    void searchFindsTheOrder()
    {
        addOrders(5);
        open(true);
        settle();
        state->searchController()->setText(QStringLiteral("4"));
        state->applySearch();
        settle();
        QCOMPARE(numbers(), QStringList{"#4"});
    }

    // A page holds 20 rows, and a full page is the sign that more may follow. With 45 orders the
    // pages bring 20, 20 and 5, and the short third one ends paging. With exactly 20 it takes an
    // empty second page to find the end.
    void paging_data()
    {
        QTest::addColumn<int>("orders");
        QTest::addColumn<int>("pagesAsked");
        QTest::addColumn<int>("rows");

        QTest::newRow("exactly a page: page 2 is empty and ends paging") << 20 << 2 << 20;
        QTest::newRow("a page and a bit") << 25 << 2 << 25;
        QTest::newRow("less than a page: no page 2") << 19 << 1 << 19;
        QTest::newRow("three pages") << 45 << 3 << 45;
    }

    void paging()
    {
        QFETCH(int, orders);
        QFETCH(int, pagesAsked);
        QFETCH(int, rows);
        addOrders(orders);
        open(true);
        settle();
        // Before any scrolling there is one page at most: 20 rows for 45 orders, 19 for 19.
        QCOMPARE(state->rows().size(), std::min(orders, 20));

        // A view that the rows do not fill asks for more until there is no more.
        for (int step = 0; step < 5; ++step) {
            // Position 0 of an extent of 0 counts as being at the end. Three pages need two of
            // these calls, so the remaining ones prove that a finished list sends nothing more.
            state->onScroll(0, 0);
            settle();
        }
        QCOMPARE(requests(kOrders).size(), pagesAsked);
        QCOMPARE(state->rows().size(), rows);
        QVERIFY(!state->hasMore());
        QCOMPARE(lastQuery(kOrders).contains(std::pair<QString, QString>("page", QString::number(pagesAsked))), true);
    }

    void scrollingFarFromTheEndAsksForNothing()
    {
        addOrders(25);
        open(true);
        settle();
        // With 1400 left to scroll nothing is asked. At 1301 of 1500 just 199 are left, which is
        // near enough to fetch page 2.
        state->onScroll(100, 1500);
        QTest::qWait(50);
        QCOMPARE(requests(kOrders).size(), 1);
        state->onScroll(1301, 1500);
        settle();
        QCOMPARE(requests(kOrders).size(), 2);
    }

    // The older request's reply comes last and is dropped: the list is the newest filter's.
    void aSupersededReloadIsDropped()
    {
        // Numbers 100 to 104, so the search for 103 has one match.
        addOrders(5, 100);
        kiosk.backend->server().injectFault(kiosk.path(kOrders), FakeFault::delayed(400ms), 1);
        open(true);
        // The first request must have reached the server before the search sends the second. The
        // single delay is then spent on the older request, and the replies arrive in the wrong
        // order.
        QTRY_COMPARE(requests(kOrders).size(), 1);
        state->searchController()->setText(QStringLiteral("103"));
        state->applySearch();
        QTRY_COMPARE(requests(kOrders).size(), 2);
        settle();
        QCOMPARE(numbers(), QStringList{"#103"});
        // The slow reply of the first request arrives now, and changes nothing.
        QTest::qWait(600);
        QCOMPARE(numbers(), QStringList{"#103"});
        QVERIFY(!state->loading());
    }

    void aSupersededNextPageIsDropped()
    {
        addOrders(30);
        open(true);
        settle();
        // Injected after the first page has loaded, so the delay falls on page 2.
        kiosk.backend->server().injectFault(kiosk.path(kOrders), FakeFault::delayed(400ms), 1);
        state->onScroll(0, 0);
        QVERIFY(state->loadingMore());
        state->searchController()->setText(QStringLiteral("5"));
        state->applySearch();
        // The new search ends the pending page at once, without waiting for its reply. Otherwise
        // the late page could add its ten rows to the search result.
        QVERIFY(!state->loadingMore());
        settle();
        QCOMPARE(numbers(), QStringList{"#5"});
        QTest::qWait(600);
        QCOMPARE(numbers(), QStringList{"#5"});
        QVERIFY(!state->hasMore());
    }

    void aFailedLoadOffersARetry()
    {
        addOrders(3);
        // Fails a single request, so the retry below gets a real answer.
        kiosk.backend->failNext(kOrders, 500, QStringLiteral("Server Error"));
        open(true);
        settle();
        QVERIFY(state->loadFailed());
        QVERIFY(state->rows().isEmpty());

        state->retry();
        // The error goes as soon as the retry starts, not when its reply arrives.
        QVERIFY(!state->loadFailed());
        settle();
        QVERIFY(!state->loadFailed());
        QCOMPARE(numbers(), (QStringList{"#3", "#2", "#1"}));
    }

    void aFailedNextPageKeepsTheRowsAndRetries()
    {
        addOrders(25);
        open(true);
        settle();
        kiosk.backend->failNext(kOrders, 500, QStringLiteral("Server Error"));
        state->onScroll(0, 0);
        settle();
        QVERIFY(state->loadMoreFailed());
        // The failed page costs nothing already loaded, and hasMore() stays true because the end
        // has not been reached.
        QCOMPARE(state->rows().size(), 20);
        QVERIFY(state->hasMore());
        // Scrolling does not hammer a failing backend; the retry asks for the same page.
        state->onScroll(0, 0);
        QTest::qWait(50);
        // One request for page 1 and the failed one for page 2; the second scroll added none.
        QCOMPARE(requests(kOrders).size(), 2);

        state->retryMore();
        settle();
        QVERIFY(!state->loadMoreFailed());
        // Page 2 is appended to the rows kept: 20 and 5. Going on to page 3 instead would lose
        // those five orders.
        QCOMPARE(state->rows().size(), 25);
        QCOMPARE(lastQuery(kOrders).contains(std::pair<QString, QString>("page", "2")), true);
    }

    // The kiosk list is an extra: losing it hides the choice of kiosk, while the orders load as
    // usual.
    void aFailedKioskListStillLoadsTheOrders()
    {
        addOrders(2);
        kiosk.backend->failNext(kKiosks, 500, QStringLiteral("Server Error"));
        open(true);
        settle();
        QVERIFY(!state->showKiosks());
        QCOMPARE(state->rows().size(), 2);
    }

    void pickingDates()
    {
        open(true);
        settle();
        QCOMPARE(state->fromDateText(), QStringLiteral("30 Mar 2024"));
        QCOMPARE(state->toDateText(), QStringLiteral("31 Mar 2024"));

        // A From of today keeps the preset To of today: a one-day range.
        state->applyFrom(QDate(2024, 3, 31));
        settle();
        QCOMPARE(lastQuery(kOrders), sorted({{"all_kiosks", "1"}, {"from_date", "2024-03-31"}, {"limit", "20"},
                                             {"page", "1"}, {"to_date", "2024-03-31"}}));

        // Once To has been chosen by hand, moving From back to 20 March must leave it alone.
        state->applyTo(QDate(2024, 3, 31));
        state->applyFrom(QDate(2024, 3, 20));
        settle();
        QCOMPARE(state->toDateText(), QStringLiteral("31 Mar 2024"));

        state->clearFilters();
        settle();
        // To can be picked only once there is a From. After clearing, choosing From alone gives an
        // open range: the query below has no "to_date".
        QVERIFY(!state->canPickTo());
        state->applyFrom(QDate(2024, 3, 25));
        settle();
        QVERIFY(state->canPickTo());
        QCOMPARE(lastQuery(kOrders), sorted({{"all_kiosks", "1"}, {"from_date", "2024-03-25"}, {"limit", "20"}, {"page", "1"}}));
    }

    void rows_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");

        QTest::newRow("number gets #") << Json{{"order_number", 15}} << "orderNumber" << "#15";
        QTest::newRow("# kept") << Json{{"order_number", "#15"}} << "orderNumber" << "#15";
        // There are several ways to a void order: a dash, no number, status 0 or a failed payment.
        // The last two win over a valid number, and "FAILED" shows that capitals are accepted.
        QTest::newRow("dash is void") << Json{{"order_number", "-"}} << "orderNumber" << "Void Orders";
        QTest::newRow("status 0 is void") << Json{{"order_number", "15"}, {"status", "0"}} << "orderNumber" << "Void Orders";
        QTest::newRow("FAILED payment is void") << Json{{"order_number", "15"}, {"payment_status", "FAILED"}} << "orderNumber" << "Void Orders";
        QTest::newRow("no number is void") << Json::object() << "orderNumber" << "Void Orders";
        QTest::newRow("2 is Dine In") << Json{{"order_type", 2}} << "orderType" << "Dine In";
        QTest::newRow("DINE_IN") << Json{{"order_type", "DINE_IN"}} << "orderType" << "Dine In";
        QTest::newRow("Delivery") << Json{{"order_type", "Delivery"}} << "orderType" << "Delivery";
        QTest::newRow("empty type") << Json{{"order_type", ""}} << "orderType" << "Takeaway";
        // An unmapped code is shown as it stands, whereas the empty type above falls back to
        // "Takeaway".
        QTest::newRow("4 as it is") << Json{{"order_type", 4}} << "orderType" << "4";
        QTest::newRow("total") << Json{{"total", 12.5}} << "total" << "£12.50";
        QTest::newRow("no total") << Json::object() << "total" << "£0.00";
        // Null counts as no name and becomes "Guest", but an empty string is a value and stays
        // empty.
        QTest::newRow("null name is Guest") << Json{{"customer_name", nullptr}} << "customer" << "Guest";
        QTest::newRow("empty name stays") << Json{{"customer_name", ""}} << "customer" << "";
        QTest::newRow("no method") << Json::object() << "paymentMethod" << "Unknown";
        QTest::newRow("no status") << Json::object() << "orderStatus" << "Pending";
        // The clocks went forward earlier that morning, so 09:00Z is already 10:00 in London.
        QTest::newRow("date in local time") << Json{{"created_at", "2024-03-31T09:00:00Z"}} << "date" << "31 Mar 2024 - 10:00";
    }

    void rows()
    {
        QFETCH(Json, record);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        kiosk.backend->backOfficeOrders().addOrder(record);
        open(true);
        // Nearly all these records have no creation date, so the preset range is removed before
        // the single row is looked for. This also replaces the load that open() has just started.
        state->clearFilters();
        settle();
        QCOMPARE(state->rows().size(), 1);
        QCOMPARE(state->rows().first().toMap().value(key).toString(), shown);
    }

    void paymentStatusColour()
    {
        kiosk.backend->backOfficeOrders().addOrder({{"payment_status", "PAID"}});
        kiosk.backend->backOfficeOrders().addOrder({{"payment_status", "declined"}});
        open(true);
        state->clearFilters();
        settle();
        // The order added last comes first, so row 0 is "declined" and row 1 is "PAID". Capitals
        // do not stop the second from counting as paid.
        QCOMPARE(state->rows()[0].toMap().value("paid").toBool(), false);
        QCOMPARE(state->rows()[1].toMap().value("paid").toBool(), true);
    }
};

QTEST_MAIN(TestOrderLogsScreen)
#include "tst_order_logs_screen.moc"
