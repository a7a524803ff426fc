/*
 * Exercises the path from the home screen's order button to the next screen: waiting for the menu
 * cache, registering a guest if the switches ask for it, then pushing the choice, a menu or the
 * loyalty sheet. Each case starts with home alone on the stack, so a depth of 1 means nothing was
 * left open over it. The screen states are built directly and their tasks awaited, while the
 * fixture's fake backend supplies answers and faults and records the requests. Cases that order
 * without wanting the menu wait fill the cache first.
 */
#include "shell2_fixture.h"

#include "json_compare.h"
#include "core/base/item_fields.h"
#include "features/home/get_started_screen.h"
#include "features/home/home_screen.h"
#include "features/home/loyalty_sheet.h"
#include "shell/routes.h"

#include <QSignalSpy>

// The home screen's "Order Now" and the loyalty sheet it opens.
class TestHomeScreen : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;

    // Writes a configuration without order types, so an order that does not stop at the sheet ends
    // at the choice screen and not at a menu. The guest text comes back in the registration
    // request, which carries it twice, as name and as login_text_option.
    void setLoginSwitches(bool guest, bool login)
    {
        Json data = {{"kiosk", {{"login_type", {{"guest_user", guest}, {"login_user", login}, {"guest_login_text", "Hi Guest"}}}}}};
        KioskConfig::initialize({{"data", data}});
    }

    // An earlier customer's guest reference and coupons.
    static void storeEarlierCustomer()
    {
        awaitTask(KioskStorage::saveGuestRef(QStringLiteral("OLD-GUEST")));
        awaitTask(KioskStorage::saveCoupons(Json::array({{{"code", "OLD10"}}})));
    }

    // Spares the order its wait for the menu. The refetch is awaited and the ready state checked,
    // so a cache that did not fill fails the case here.
    static void menuIsCached()
    {
        MenuCacheService::instance()->clearAll();
        awaitTask(MenuCacheService::instance()->clearAndRefetch(1));
        QVERIFY(MenuCacheService::instance()->isReady());
    }

    // A home screen starts the pre-cache again; a page answered in the middle of a case about
    // going offline would rightly mark the kiosk online again, so such a case lets it finish first.
    static void menuCacheIdle()
    {
        // A page may still be on its way after stop(), so the fetch state is polled for up to 30
        // seconds.
        MenuCacheService::instance()->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!MenuCacheService::instance()->isFetching(), 30000);
    }

private slots:
    void init()
    {
        kiosk.start();
        kiosk.enrol();
        kiosk.nav->replaceAll(Routes::home(Json::object()));
    }

    void cleanup() { kiosk.finish(); }

    void orderNowFollowsTheLoginSwitches_data()
    {
        QTest::addColumn<bool>("guest");
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("topSource");
        QTest::addColumn<int>("registrations");
        // With both switches on, the order itself registers nobody: the sheet asks first, and its
        // "no" sends the request. With the guest switch alone, the registration is part of the
        // order.
        QTest::newRow("both: the loyalty sheet") << true << true << "LoyaltySheet.qml" << 0;
        QTest::newRow("login only: straight to the choice") << false << true << "GetStartedScreen.qml" << 0;
        QTest::newRow("neither: straight to the choice") << false << false << "GetStartedScreen.qml" << 0;
        QTest::newRow("guest only: registered first") << true << false << "GetStartedScreen.qml" << 1;
    }

    void orderNowFollowsTheLoginSwitches()
    {
        QFETCH(bool, guest);
        QFETCH(bool, login);
        QFETCH(QString, topSource);
        QFETCH(int, registrations);
        menuIsCached();
        setLoginSwitches(guest, login);
        HomeScreenState home;
        awaitTask(home._orderNow());
        QTRY_COMPARE(kiosk.nav->depth(), 2);
        QVERIFY(kiosk.nav->top()->source.toString().endsWith(topSource));
        const QList<FakeHttpRequest> sent = kiosk.backend->requestsTo(QStringLiteral("guest/register"));
        QCOMPARE(sent.size(), registrations);
        if (registrations)
            COMPARE_JSON(sent.first().json, Json({{"name", "Hi Guest"}, {"login_text_option", "Hi Guest"}}));
    }

    // Nothing to choose: the menu goes over home, and going back from it leads home.
    void aSingleOrderTypeOpensItsMenuOverHome()
    {
        menuIsCached();
        KioskConfig::initialize({{"data",
                                  {{"kiosk", {{"order_types", {{"takeaway", {{"enabled", true}}}}}}},
                                   {"branch", {{"status", 1}}},
                                   {"vendor", {{"status", 1}}}}}});
        HomeScreenState home;
        awaitTask(home._orderNow());
        // Two levels, home and menu: the choice screen is not on the stack at all, so there is
        // nothing between the menu and home.
        QCOMPARE(kiosk.nav->depth(), 2);
        QCOMPARE(kiosk.nav->currentScreenName(), QStringLiteral("Menu Screen"));
        QCOMPARE(kiosk.nav->top()->properties.value(QStringLiteral("orderType")).toInt(), 1);
    }

    // A quick double tap on "Order Now" opens one choice: the second finds home covered.
    void aSecondOrderNowOpensNothingMore()
    {
        menuIsCached();
        setLoginSwitches(false, false);
        HomeScreenState home;
        awaitTask(home._orderNow());
        awaitTask(home._orderNow());
        QCOMPARE(kiosk.nav->depth(), 2);
        QCOMPARE(kiosk.nav->currentScreenName(), GetStartedScreenState::routeName);
    }

    void eachOrderStartsAFreshCustomer()
    {
        menuIsCached();
        setLoginSwitches(true, false);
        storeEarlierCustomer();
        // The answer carries no guest reference and no coupons, so it brings nothing to overwrite
        // the stored ones with. If they are gone afterwards, the order has cleared them.
        kiosk.answerNext(QStringLiteral("guest/register"), 200, R"({"success":true,"data":{"guest_ref":null}})");
        HomeScreenState home;
        awaitTask(home._orderNow());
        QVERIFY(!awaitTask(KioskStorage::loadGuestRef()));
        COMPARE_JSON(awaitTask(KioskStorage::loadCoupons()), Json::array());
        QCOMPARE(kiosk.nav->currentScreenName(), GetStartedScreenState::routeName);
    }

    void theRegistrationKeepsTheNewGuest()
    {
        menuIsCached();
        setLoginSwitches(true, false);
        kiosk.answerNext(QStringLiteral("guest/register"), 200,
                         R"({"success":true,"data":{"guest_ref":4711,"coupons":[{"code":"HELLO"}]}})");
        HomeScreenState home;
        awaitTask(home._orderNow());
        // The backend sends the reference as a number and the storage gives it back as text: 4711
        // becomes "4711".
        QCOMPARE(awaitTask(KioskStorage::loadGuestRef()), std::optional<QString>(QStringLiteral("4711")));
        COMPARE_JSON(awaitTask(KioskStorage::loadCoupons()), Json::array({{{"code", "HELLO"}}}));
    }

    void aNetworkFailureShowsTheOverlayAndTheButtonWorksAgain()
    {
        menuIsCached();
        setLoginSwitches(true, false);
        // The fault is limited to one request, so the second order below gets a normal answer from
        // the backend.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("guest/register")), FakeFault::dropped(), 1);
        HomeScreenState home;
        menuCacheIdle();
        awaitTask(home._orderNow());
        QVERIFY(!home.isRegistering());
        QVERIFY(KioskConfig::internetOffline());
        QVERIFY(ErrorHandlerState::instance()->offlineOverlayVisible());
        QCOMPARE(kiosk.nav->depth(), 1);

        awaitTask(home._orderNow());
        QVERIFY(!KioskConfig::internetOffline());
        QCOMPARE(kiosk.nav->currentScreenName(), GetStartedScreenState::routeName);
    }

    void theMenuWaitEndsAtTheCap()
    {
        MenuCacheService::instance()->clearAll();
        // The first page never comes: the customer still goes on, after the cap.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("menu/category-items")), FakeFault::stalled());
        // Speeds up the clock a thousandfold so that the cap passes quickly. It is set before the
        // cache and the order start their waits.
        Clock::setTimeScale(1000);
        MenuCacheService::instance()->start();
        HomeScreenState home;
        QSignalSpy waiting(&home, &HomeScreenState::isWaitingForMenuChanged);
        awaitTask(home._orderNow());
        // Two changes make one full wait: on when the order starts to wait, off when the cap ends
        // it.
        QCOMPARE(waiting.size(), 2);
        QVERIFY(!home.isWaitingForMenu());
        QCOMPARE(kiosk.nav->currentScreenName(), GetStartedScreenState::routeName);
    }

    void aHomeScreenGoneWhileWaitingPushesNothing()
    {
        MenuCacheService::instance()->clearAll();
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("menu/category-items")), FakeFault::stalled());
        Clock::setTimeScale(1000);
        auto home = std::make_unique<HomeScreenState>();
        bool done = false;
        // The coroutine keeps using the lambda's captures after it first suspends, so the lambda
        // is a named local that outlives the run. The task is held in a variable while the event
        // loop turns.
        const auto order = [&]() -> QCoro::Task<> {
            co_await home->_orderNow();
            done = true;
        };
        QCoro::Task<> running = order();
        QTRY_VERIFY(home->isWaitingForMenu());
        // The screen is destroyed in the middle of its own wait. The order must still come to an
        // end, or done would stay false, and it must not push a screen.
        home.reset();
        QTRY_VERIFY(done);
        QCOMPARE(kiosk.nav->depth(), 1);
    }

    void aSecondPullWhileRefreshingDoesNothing()
    {
        HomeScreenState home;
        home.refresh();
        QVERIFY(home.isRefreshing());
        home.refresh();
        QTRY_VERIFY(!home.isRefreshing());
        // The count covers the whole case, so a request from the second pull would make it 2.
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("kiosk/config")).size(), 1);
        QVERIFY(MenuCacheService::instance()->isReady());
    }

    void welcomeLinesDropBlankLines_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("none") << "" << QStringList();
        QTest::newRow("blank only") << "  \n \n" << QStringList();
        QTest::newRow("a blank second line") << "Hello\n  \nBurgers\nPay here"
                                             << QStringList{"Hello", "Burgers", "Pay here"};
        // The cut applies to the whole text before it is split into lines: "Hello" and the line
        // break use up 6 characters of maxShownChars, and what remains is the length of the second
        // line.
        QTest::newRow("a text of 1.9 MB is cut")
            << "Hello\n" + QString(1900000, u'A') << QStringList{"Hello", QString(item_fields::maxShownChars - 6, u'A')};
    }

    void welcomeLinesDropBlankLines()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, lines);
        KioskConfig::initialize({{"data", {{"kiosk", {{"home_page_content", content.toStdString()}}}}}});
        HomeScreenState home;
        QCOMPARE(home.welcomeLines(), lines);
    }

    void theOpeningConfigCountsUntilOneIsApplied()
    {
        HomeScreenState home;
        home.setConfig({{"kiosk", {{"home_page_content", "From the opener"}}}});
        // The fixture applied a configuration already: that one wins.
        QVERIFY(home.welcomeLines() != QStringList{QStringLiteral("From the opener")});
    }

    void loyaltyNoRegistersAndOpensTheChoice()
    {
        HomeScreenState home;
        loyalty_modal::showLoyaltyModal(&home);
        QTRY_COMPARE(kiosk.nav->depth(), 2);
        LoyaltySheetState sheet;
        sheet.setProperty("routeId", kiosk.nav->topRouteId());
        sheet.onNoTapped();
        // The second tap comes while the first registration is under way and must add neither a
        // request nor a screen. The depth stays at 2 because the choice takes the place of the
        // sheet.
        sheet.onNoTapped();
        QTRY_COMPARE(kiosk.nav->currentScreenName(), GetStartedScreenState::routeName);
        QCOMPARE(kiosk.nav->depth(), 2);
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("guest/register")).size(), 1);
        QVERIFY(awaitTask(KioskStorage::loadGuestRef()));
    }

    void loyaltyYesSendsNothing()
    {
        loyalty_modal::showLoyaltyModal(nullptr);
        QTRY_COMPARE(kiosk.nav->depth(), 2);
        LoyaltySheetState sheet;
        sheet.setProperty("routeId", kiosk.nav->topRouteId());
        sheet.onYesTapped();
        // Checked without polling, because "yes" takes the sheet off the stack within the call.
        QCOMPARE(kiosk.nav->depth(), 1);
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("guest/register")).isEmpty());
    }

    void aFailedLoyaltyRegistrationLeavesTheSheetOpen()
    {
        // Only the next registration fails, so the same sheet can succeed on the second try. Both
        // tries await _onNoTapped(), which lets the state be checked as soon as the registration
        // is over.
        kiosk.backend->failNext(QStringLiteral("guest/register"), 500, QStringLiteral("Guest service down"));
        loyalty_modal::showLoyaltyModal(nullptr);
        QTRY_COMPARE(kiosk.nav->depth(), 2);
        LoyaltySheetState sheet;
        sheet.setProperty("routeId", kiosk.nav->topRouteId());
        awaitTask(sheet._onNoTapped());
        QVERIFY(!sheet.isRegistering());
        QCOMPARE(kiosk.nav->depth(), 2);
        QCOMPARE(ErrorHandlerState::instance()->errorBarText(), QStringLiteral("Guest service down"));
        awaitTask(sheet._onNoTapped());
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("guest/register")).size(), 2);
        QCOMPARE(kiosk.nav->currentScreenName(), GetStartedScreenState::routeName);
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
