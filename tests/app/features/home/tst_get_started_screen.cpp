/*
 * Checks the choice of order type: which cards a configuration leads to, which route an order
 * takes when there is little to choose, and what a tapped card opens. The first cases feed in
 * order types and read the result from GetStartedScreenState. The later ones call pushScreen(),
 * which stacks the screen over home, and then judge an action by the navigator's stack. Cards and
 * routes depend on KioskConfig, so configure() has to run before the state is asked for them.
 */
#include "shell2_fixture.h"

#include "features/home/get_started_screen.h"
#include "shell/routes.h"

class TestGetStartedScreen : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;

    // Both statuses default to 1, the value under which a single order type skips the choice. A
    // row passes 0 to make the branch or the vendor not active.
    static void configure(const Json& orderTypes, int branchStatus = 1, int vendorStatus = 1)
    {
        KioskConfig::initialize({{"data",
                                  {{"kiosk", {{"order_types", orderTypes}}},
                                   {"branch", {{"status", branchStatus}}},
                                   {"vendor", {{"status", vendorStatus}}}}}});
    }

    static Json only(const char* key) { return {{key, {{"enabled", true}}}}; }

    // The screen as "Order Now" pushes it over home.
    std::unique_ptr<GetStartedScreenState> pushScreen()
    {
        kiosk.nav->replaceAll(Routes::home(Json::object()));
        auto pushed = kiosk.nav->push(GetStartedScreenState::route());
        // The test makes its own state object and gives it the id of the route on top, so its
        // actions count as coming from that screen.
        auto state = std::make_unique<GetStartedScreenState>();
        state->setProperty("routeId", kiosk.nav->topRouteId());
        return state;
    }

    // Reads the stack through the navigator's model from row 0 up, so home comes first and the
    // screen on top last.
    QStringList routeNames() const
    {
        QStringList names;
        for (int row = 0; row < kiosk.nav->depth(); ++row)
            names.append(kiosk.nav->data(kiosk.nav->index(row), Navigator::NameRole).toString());
        return names;
    }

private slots:
    void init() { kiosk.start(); }
    void cleanup() { kiosk.finish(); }

    void cardsFollowTheFixedOrder_data()
    {
        QTest::addColumn<QByteArray>("orderTypes");
        QTest::addColumn<QStringList>("keys");
        // The input names delivery first, yet dine_in is expected first: the order of the keys in
        // the configuration has no effect on the cards.
        QTest::newRow("all three") << QByteArray(R"({"delivery":{"enabled":true},"takeaway":{"enabled":true},"dine_in":{"enabled":true}})")
                                   << QStringList{"dine_in", "takeaway", "delivery"};
        QTest::newRow("eat in and delivery") << QByteArray(R"({"delivery":{"enabled":true},"dine_in":{"enabled":true}})")
                                             << QStringList{"dine_in", "delivery"};
        // The text "true", a bare true in place of the object and the number 1 all count as off. A
        // type is on only when its "enabled" holds the boolean true.
        QTest::newRow("only true enables") << QByteArray(R"({"dine_in":{"enabled":"true"},"takeaway":true,"delivery":{"enabled":1}})")
                                           << QStringList();
    }

    void cardsFollowTheFixedOrder()
    {
        QFETCH(QByteArray, orderTypes);
        QFETCH(QStringList, keys);
        QStringList found;
        for (const auto& card : GetStartedScreenState::enabledOrderTypes(Json::parse(orderTypes.toStdString())))
            found.append(card.key);
        QCOMPARE(found, keys);
    }

    void theCardsCarryTitlesAndOrderTypes()
    {
        configure(Json::parse(R"({"dine_in":{"enabled":true},"takeaway":{"enabled":true},"delivery":{"enabled":true}})"));
        GetStartedScreenState state;
        const QVariantList cards = state.cards();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards[0].toMap().value("title").toString(), QStringLiteral("EAT IN"));
        // The order type numbers do not follow the position: the first card has 2, the second 1,
        // the third 3. goToMenu() takes these numbers.
        QCOMPARE(cards[0].toMap().value("orderType").toInt(), 2);
        QCOMPARE(cards[1].toMap().value("title").toString(), QStringLiteral("TAKEAWAY"));
        QCOMPARE(cards[1].toMap().value("orderType").toInt(), 1);
        QCOMPARE(cards[2].toMap().value("title").toString(), QStringLiteral("DELIVERY"));
        QCOMPARE(cards[2].toMap().value("orderType").toInt(), 3);
    }

    void homeLeadsPastAChoiceOfOne_data()
    {
        QTest::addColumn<QByteArray>("orderTypes");
        QTest::addColumn<int>("branchStatus");
        QTest::addColumn<int>("vendorStatus");
        QTest::addColumn<QString>("routeName");
        // 0 means that no order type is expected: the route is then the choice screen, and the
        // property is not looked at.
        QTest::addColumn<int>("orderType");
        QTest::newRow("takeaway only") << QByteArray(R"({"takeaway":{"enabled":true}})") << 1 << 1
                                       << "Menu Screen" << 1;
        // A type that is switched off does not count as a choice, so dine_in alone remains and its
        // number 2 goes into the menu route.
        QTest::newRow("eat in only") << QByteArray(R"({"dine_in":{"enabled":true},"takeaway":{"enabled":false}})") << 1
                                     << 1 << "Menu Screen" << 2;
        QTest::newRow("one type, branch not active") << QByteArray(R"({"delivery":{"enabled":true}})") << 0 << 1
                                                     << GetStartedScreenState::routeName << 0;
        QTest::newRow("one type, vendor not active") << QByteArray(R"({"delivery":{"enabled":true}})") << 1 << 0
                                                     << GetStartedScreenState::routeName << 0;
        QTest::newRow("two types") << QByteArray(R"({"dine_in":{"enabled":true},"delivery":{"enabled":true}})") << 1
                                   << 1 << GetStartedScreenState::routeName << 0;
        QTest::newRow("none") << QByteArray("{}") << 1 << 1 << GetStartedScreenState::routeName << 0;
    }

    void homeLeadsPastAChoiceOfOne()
    {
        QFETCH(QByteArray, orderTypes);
        QFETCH(int, branchStatus);
        QFETCH(int, vendorStatus);
        QFETCH(QString, routeName);
        QFETCH(int, orderType);
        configure(Json::parse(orderTypes.toStdString()), branchStatus, vendorStatus);
        const Navigator::Route route = GetStartedScreenState::orderRoute();
        QCOMPARE(route.name, routeName);
        if (orderType)
            QCOMPARE(route.properties.value(QStringLiteral("orderType")).toInt(), orderType);
    }

    void aCardWhileTheBranchIsNotActiveOpensOutOfOrder()
    {
        configure(only("delivery"), 0);
        auto state = pushScreen();
        state->goToMenu(3);
        QTRY_COMPARE(kiosk.nav->depth(), 3);
        // The current name is the navigator's one for unknown routes, so the source file has to
        // tell which screen opened. The depth of 3 is home, the choice and this screen.
        QCOMPARE(kiosk.nav->currentScreenName(), Navigator::unknownRouteName);
        QVERIFY(kiosk.nav->top()->source.toString().endsWith(QStringLiteral("OutOfOrderScreen.qml")));
    }

    void aCardOpensItsMenu()
    {
        configure(Json::parse(R"({"dine_in":{"enabled":true},"delivery":{"enabled":true}})"));
        auto state = pushScreen();
        state->goToMenu(2);
        QTRY_COMPARE(routeNames(), (QStringList{Routes::homeName, GetStartedScreenState::routeName, QStringLiteral("Menu Screen")}));
        QCOMPARE(kiosk.nav->top()->properties.value(QStringLiteral("orderType")).toInt(), 2);
    }

    // A quick double tap on a card opens one menu, so "BACK" leads to this screen.
    void aDoubleTapOnACardOpensOneMenu()
    {
        configure(Json::parse(R"({"dine_in":{"enabled":true},"delivery":{"enabled":true}})"));
        auto state = pushScreen();
        state->goToMenu(2);
        state->goToMenu(2);
        QTRY_COMPARE(routeNames(), (QStringList{Routes::homeName, GetStartedScreenState::routeName, QStringLiteral("Menu Screen")}));
        // The wait above ends as soon as one menu is there. Running the pending events gives a
        // late second push the chance to show up before the depth is checked.
        QCoreApplication::processEvents();
        QCOMPARE(kiosk.nav->depth(), 3);
    }

    void backReturnsHome()
    {
        configure(Json::parse(R"({"dine_in":{"enabled":true},"takeaway":{"enabled":true}})"));
        auto state = pushScreen();
        state->back();
        QCOMPARE(kiosk.nav->currentScreenName(), Routes::homeName);
    }
};

QTEST_MAIN(TestGetStartedScreen)
#include "tst_get_started_screen.moc"
