/*
 * Exercises the two list states directly: each test makes the state object itself, sets its
 * properties by name and awaits `_load()`, while the routes are entries on the shared Navigator. A
 * RouteWatch records whether a route has closed and with what result. The way to the terminal list
 * runs through `openStore()`, which pushes a route whose properties then fill the terminal state.
 * Order matters: `init()` fetches the token before `openStoreList()` hands it over, and the stores
 * must be loaded before a row is opened.
 */
#include "provider_pages_fixture.h"

#include "features/staff/providers/teya_setup_page.h"
#include "features/staff/providers/teya_store_list_page.h"
#include "features/staff/providers/teya_terminal_list_page.h"
#include "features/staff/providers/provider_formats.h"
#include "payments/teya/teya_service.h"

#include <QTest>

#include <qcoro/qcorotimer.h>

// The Teya store and terminal lists against the fake POSLink: loading, empty, failed with
// "Retry", the cards, and the choice of a terminal handed to the set-up's connect action, after
// which the set-up closes.
class TestTeyaListPages : public QObject
{
    Q_OBJECT

    ProviderPagesKiosk kiosk;
    Navigator* nav = Navigator::instance();
    // Replaced on each `openStoreList()`, and kept as members so that a test can read `closed` and
    // `result` long after that call has returned.
    std::shared_ptr<RouteWatch> setup;
    QCoro::Task<> watchingSetup;
    std::shared_ptr<RouteWatch> storeList;
    QCoro::Task<> watchingStoreList;
    QString token;

    // The set-up page and the store list above it, as the pages push them.
    std::unique_ptr<TeyaStoreListPageState> openStoreList(const QVariant& currentTerminal = {})
    {
        setup = std::make_shared<RouteWatch>();
        watchingSetup = watchRoute(setup, pageRoute(QStringLiteral("TeyaSetupPage.qml"), {}));
        // Read while the set-up route is still on top; once the store list is pushed,
        // `topRouteId()` names the list instead.
        const int setupRouteId = nav->topRouteId();
        storeList = std::make_shared<RouteWatch>();
        watchingStoreList = watchRoute(storeList, pageRoute(QStringLiteral("TeyaStoreListPage.qml"), {}));
        auto state = std::make_unique<TeyaStoreListPageState>();
        // `setProperty()` with a name the class does not declare only makes a dynamic property, so
        // a misspelt name here gives no error of its own.
        state->setProperty("routeId", nav->topRouteId());
        state->setProperty("accessToken", token);
        state->setProperty("currentTerminal", currentTerminal);
        state->setProperty("setupRouteId", setupRouteId);
        return state;
    }

    // Looks at the caller's flag again every 10 ms until it is false. The flag is held by
    // reference, so it must outlive the task.
    static QCoro::Task<> waitUntilStored(const bool& storing)
    {
        while (storing)
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }

    // Sets `stored` only after the wait, which lets a test see that the action ran to its end even
    // when no page closes to show it.
    static QCoro::Task<> storeWhenLetGo(const bool& storing, bool& stored)
    {
        co_await waitUntilStored(storing);
        stored = true;
    }

    // The terminal list the store list pushed, its state made from the route's properties.
    std::unique_ptr<TeyaTerminalListPageState> terminalListFromTop()
    {
        auto state = std::make_unique<TeyaTerminalListPageState>();
        state->setProperty("routeId", nav->topRouteId());
        // Copies whatever `openStore()` put on the route, so the tests check the real hand-over
        // and not values of their own. The terminal list must be the top route when this is
        // called.
        for (auto it = nav->top()->properties.cbegin(); it != nav->top()->properties.cend(); ++it)
            state->setProperty(it.key().toUtf8().constData(), it.value());
        return state;
    }

private slots:
    void initTestCase()
    {
        kiosk.initTestCase();
        nav->attach();
    }

    void init()
    {
        nav->replaceAll({Navigator::initialRouteName, QUrl(QStringLiteral("qrc:/x.qml"))});
        // A failed QVERIFY returns from `init()`, and Qt Test then skips the test function, so no
        // test runs with a half-made kiosk or without a token.
        QVERIFY(kiosk.setUp());
        token = awaitTask(TeyaService::getAccessToken(ProviderPagesKiosk::kClientId, ProviderPagesKiosk::kClientSecret));
    }

    void cleanup()
    {
        nav->popToFirst();
        // Gives queued deletions and resumed coroutines 20 ms to run while the fakes still exist;
        // `tearDown()` comes only after that.
        QTestEventLoop::instance().enterLoopMSecs(20);
        kiosk.tearDown();
    }

    void storesLoadInEachReplyShape_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("bare list") << int(FakeTeyaPosLink::ListShape::Bare);
        QTest::newRow("under stores") << int(FakeTeyaPosLink::ListShape::Named);
    }

    void storesLoadInEachReplyShape()
    {
        QFETCH(int, shape);
        kiosk.addStoreWithTerminals();
        // This store has an id but no name, which is what brings up "Unknown Store" in the last
        // row.
        kiosk.teya->posLink().addStore({{"id", "S2"}});
        kiosk.teya->posLink().setListShape(FakeTeyaPosLink::ListShape(shape));
        auto state = openStoreList();
        // The state is loading before `_load()` is even called, so a list not yet fetched can be
        // told from an empty one.
        QVERIFY(state->loading());
        awaitTask(state->_load());
        QVERIFY(!state->loading());
        QVERIFY(!state->failed());
        QCOMPARE(state->countLine(), QStringLiteral("2 stores found — tap to select"));
        const QVariantMap first = state->rows().first().toMap();
        QCOMPARE(first["name"].toString(), QStringLiteral("High Street"));
        QCOMPARE(first["storeId"].toString(), ProviderPagesKiosk::kStoreId);
        QCOMPARE(first["address"].toString(), QStringLiteral("1 High St, London"));
        QCOMPARE(state->rows().last().toMap()["name"].toString(), QStringLiteral("Unknown Store"));
    }

    void noStoresIsEmptyNotFailed()
    {
        // Nothing was added to the fake, so the reply is a successful one that holds no stores.
        auto state = openStoreList();
        awaitTask(state->_load());
        QVERIFY(!state->failed());
        QVERIFY(state->rows().isEmpty());
    }

    void aFailedLoadShowsItsTextAndRetryLoadsAgain()
    {
        kiosk.addStoreWithTerminals();
        // The final 1 limits the fault to one request: the first load gets the 503, the second
        // gets the one store. The body "busy" does not appear in the error text, only the status
        // does.
        kiosk.teya->apiServer().injectFault(QStringLiteral("/poslink/v1/stores"),
                                            FakeFault::answer({503, "text/plain", "busy"}), 1);
        auto state = openStoreList();
        awaitTask(state->_load());
        QVERIFY(state->failed());
        QCOMPARE(state->errorText(), QStringLiteral("Failed to get stores (HTTP 503)"));
        awaitTask(state->_load());
        QVERIFY(!state->failed());
        QCOMPARE(state->rows().size(), 1);
    }

    void aRefusedTokenIsAFailureToo()
    {
        auto state = openStoreList();
        // The token was good when `init()` fetched it, so the state holds one that Teya now
        // refuses; the 401 ends in the same failed state as a 503.
        kiosk.teya->identity().expireAccessTokens();
        awaitTask(state->_load());
        QVERIFY(state->failed());
        QCOMPARE(state->errorText(), QStringLiteral("Failed to get stores (HTTP 401)"));
    }

    void backClosesTheStoreListAloneWithNull()
    {
        auto state = openStoreList();
        state->back();
        // The watch is filled by a coroutine, so this runs the event loop until the close has been
        // seen.
        QTRY_VERIFY(storeList->closed);
        QVERIFY(storeList->result.isNull());
        QVERIFY(!setup->closed);
    }

    // The tap hands the terminal to the set-up's connect action and waits for it: the three pages
    // stay, and no card takes a tap, until it is done; then all three close at once.
    void choosingATerminalWaitsForTheConnectActionThenClosesAllThree()
    {
        kiosk.addStoreWithTerminals();
        // Only the terminal id agrees with a listed terminal. The banner takes "Front" from here,
        // while the list calls T-100 "Till 1", and the row is still selected although the name and
        // the store id differ.
        const QVariantMap current = {{"terminal_id", "T-100"}, {"name", "Front"}, {"store_id", "S"}};
        auto stores = openStoreList(current);
        QList<Json> handed;
        bool storing = true;
        // The lambda is not a coroutine itself: it records the terminal at once and returns the
        // waiting task, so `handed` is filled before the wait begins.
        const TeyaTerminalConnected connect{[&](Json terminal) -> QCoro::Task<> {
            handed.append(std::move(terminal));
            return waitUntilStored(storing);
        }};
        // Set before `openStore()`, because the terminal state gets the action from the properties
        // of the route pushed there.
        stores->setProperty("connectAction", QVariant::fromValue(connect));
        awaitTask(stores->_load());
        stores->openStore(0);
        QVERIFY(nav->top()->source.toString().endsWith(QLatin1String("TeyaTerminalListPage.qml")));

        auto terminals = terminalListFromTop();
        QCOMPARE(terminals->storeName(), QStringLiteral("High Street"));
        QCOMPARE(terminals->activeBanner(), QStringLiteral("Active terminal: Front (T-100)"));
        awaitTask(terminals->_load());
        QCOMPARE(terminals->countLine(), QStringLiteral("2 terminals found — tap to select"));
        const QVariantList rows = terminals->rows();
        QVERIFY(rows.at(0).toMap()["selected"].toBool());
        QVERIFY(!rows.at(1).toMap()["selected"].toBool());
        // Made from the terminal's `updated_at`, 2024-03-05T14:07:00, with the seconds dropped.
        QCOMPARE(rows.at(0).toMap()["lastUpdated"].toString(), QStringLiteral("5 Mar 2024 · 14:07"));
        QCOMPARE(rows.at(1).toMap()["status"].toString(), QStringLiteral("Inactive"));

        const int depth = nav->depth();
        // Returns while the connect action is still waiting, which leaves the connecting state
        // open to inspection.
        terminals->chooseTerminal(0);
        QVERIFY(terminals->connecting());
        // A second tap while the choice is handed over does nothing.
        terminals->chooseTerminal(1);
        QCOMPARE(handed.size(), 1);
        QCOMPARE(nav->depth(), depth);
        QVERIFY(!setup->closed);
        QVERIFY(!storeList->closed);
        // The terminal's own entries, with the store's id in place of the one it carried.
        const Json& chosen = handed.first();
        QCOMPARE(QString::fromStdString(chosen.value("terminal_id", "")), QStringLiteral("T-100"));
        QCOMPARE(QString::fromStdString(chosen.value("name", "")), QStringLiteral("Till 1"));
        QCOMPARE(QString::fromStdString(chosen.value("store_id", "")), ProviderPagesKiosk::kStoreId);
        QCOMPARE(QString::fromStdString(chosen.value("updated_at", "")), QStringLiteral("2024-03-05T14:07:00"));

        storing = false;
        QTRY_VERIFY(setup->closed);
        // Read without waiting: once the set-up is seen closed, the others must have gone in the
        // same step. Taking 3 from the depth leaves just the first route.
        QVERIFY(storeList->closed);
        QCOMPARE(nav->depth(), depth - 3);
        QVERIFY(setup->result.isNull());
        QVERIFY(storeList->result.isNull());
        // Counted again at the end, to show that the ignored second tap was not kept and carried
        // out later.
        QCOMPARE(handed.size(), 1);
    }

    // BACK while the choice is being stored: the pages beneath are the staff's again, and the end
    // of the connect action closes none of them.
    void backWhileConnectingLeavesTheOtherPagesOpen()
    {
        kiosk.addStoreWithTerminals();
        auto stores = openStoreList();
        bool storing = true;
        bool stored = false;
        // The pages stay open here, so `stored` is the only sign that the action has finished.
        const TeyaTerminalConnected connect{[&](Json) -> QCoro::Task<> { return storeWhenLetGo(storing, stored); }};
        stores->setProperty("connectAction", QVariant::fromValue(connect));
        awaitTask(stores->_load());
        stores->openStore(0);
        auto terminals = terminalListFromTop();
        awaitTask(terminals->_load());
        const int depth = nav->depth();

        terminals->chooseTerminal(0);
        terminals->back();
        QCOMPARE(nav->depth(), depth - 1);
        storing = false;
        QTRY_VERIFY(stored);
        // What follows the connect action may run a little after `stored` is set; these 20 ms give
        // a wrong close the time to happen before the depth is compared.
        QTestEventLoop::instance().enterLoopMSecs(20);
        QCOMPARE(nav->depth(), depth - 1);
        QVERIFY(!storeList->closed);
        QVERIFY(!setup->closed);
    }

    void backOnTheTerminalListReturnsToTheStoresAsTheyWere()
    {
        kiosk.addStoreWithTerminals();
        auto stores = openStoreList();
        awaitTask(stores->_load());
        stores->openStore(0);
        auto terminals = terminalListFromTop();
        terminals->back();
        QCOMPARE(nav->top()->source.toString().endsWith(QLatin1String("TeyaStoreListPage.qml")), true);
        // The store state lived on beneath the terminal list, so its row is still there without
        // another `_load()`.
        QCOMPARE(stores->rows().size(), 1);
        QVERIFY(!stores->loading());
        QVERIFY(!setup->closed);
    }

    void terminalsInEachReplyShapeAndNone_data()
    {
        QTest::addColumn<int>("shape");
        QTest::addColumn<bool>("withTerminals");
        QTest::newRow("bare list") << int(FakeTeyaPosLink::ListShape::Bare) << true;
        QTest::newRow("under terminals") << int(FakeTeyaPosLink::ListShape::Named) << true;
        QTest::newRow("under another key after an empty list") << int(FakeTeyaPosLink::ListShape::Elsewhere) << true;
        QTest::newRow("none") << int(FakeTeyaPosLink::ListShape::Named) << false;
    }

    void terminalsInEachReplyShapeAndNone()
    {
        QFETCH(int, shape);
        QFETCH(bool, withTerminals);
        if (withTerminals)
            kiosk.addStoreWithTerminals();
        else
            kiosk.teya->posLink().addStore({{"id", "S-empty"}});
        auto stores = openStoreList();
        awaitTask(stores->_load());
        // Switched only after the stores have loaded, so the terminal reply alone takes the shape
        // under test.
        kiosk.teya->posLink().setListShape(FakeTeyaPosLink::ListShape(shape));
        stores->openStore(0);
        auto terminals = terminalListFromTop();
        awaitTask(terminals->_load());
        QVERIFY(!terminals->failed());
        QCOMPARE(terminals->rows().size(), withTerminals ? 2 : 0);
        // `openStoreList()` was given no current terminal, so there is none to name in the banner.
        QCOMPARE(terminals->activeBanner(), QString());
    }

    void aFailedTerminalLoadShowsItsText()
    {
        kiosk.addStoreWithTerminals();
        auto stores = openStoreList();
        awaitTask(stores->_load());
        stores->openStore(0);
        auto terminals = terminalListFromTop();
        // Injected once the stores are in, and the path stops after the slash, so the fault meets
        // the terminal request beneath a store without naming its id.
        kiosk.teya->apiServer().injectFault(QStringLiteral("/poslink/v1/stores/"), FakeFault::answer({500, "text/plain", ""}), 1);
        ConsoleCapture console;
        awaitTask(terminals->_load());
        QVERIFY(terminals->failed());
        QCOMPARE(terminals->errorText(), QStringLiteral("Failed to get terminals (HTTP 500)"));
        awaitTask(terminals->_load());
        QCOMPARE(terminals->rows().size(), 2);
        // The capture spans both the failed load and the repeated one, so neither may print the
        // access token.
        QVERIFY(ConsoleCapture::linesHolding({token}).isEmpty());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestTeyaListPages)
#include "tst_teya_list_pages.moc"
