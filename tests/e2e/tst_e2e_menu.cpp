/*
 * Walks a kiosk through its ordering screens by tapping named items, against a fake backend, and
 * checks what the menu shows and what it asked the backend for. Tests create a backend, then a
 * kiosk, and pass both to openMenu or openCategory, which go from the home screen through the
 * order type to a loaded menu. From there they read item texts, the rows of the grid's model or
 * the backend's recorded requests. Tests that wait for the idle timer or the availability sweep
 * ask for fast time, and then state their waits in kiosk time.
 */
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include <QAbstractItemModel>
#include <QSet>
#include <QTest>
#include <QTimeZone>

using Json = nlohmann::ordered_json;

namespace {

const QString kDevice = QStringLiteral("E2E-MENU-DEVICE");
const QString kPages = QStringLiteral("menu/category-items");

// The menu screen's own page requests ask for 100 items; the pre-cache asks for 30.
int menuScreenRequests(E2eBackend& backend)
{
    // The count covers the backend's whole life so far, so 0 means that no 100-item page was asked
    // for at any step up to the call.
    int count = 0;
    for (const FakeHttpRequest& request : backend->requestsTo(kPages)) {
        if (request.queryValue(u"per_page") == QStringLiteral("100"))
            ++count;
    }
    return count;
}

// Reads the model off the live QML grid. The result is null when the grid does not appear in time,
// and also when its model property holds something other than a QAbstractItemModel.
QAbstractItemModel* gridModel(KioskHarness& kiosk)
{
    QQuickItem* grid = kiosk.waitFor(QStringLiteral("menuProductGrid"));
    return grid ? qvariant_cast<QAbstractItemModel*>(grid->property("model")) : nullptr;
}

// The grid's cells of one kind, by a role ("productId", "name").
QStringList cells(QAbstractItemModel* model, const QByteArray& role, const QString& kind = QStringLiteral("product"))
{
    // Role ids are found by searching roleNames() backwards from the name. An unknown name gives
    // 0, which is Qt::DisplayRole, so a misspelt role yields wrong or empty strings and no error.
    const int roleId = model->roleNames().key(role);
    const int kindId = model->roleNames().key("kind");
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row) {
        // A row of the right kind adds an entry even if its role is empty, so the size of the list
        // is the number of such rows.
        if (model->index(row, 0).data(kindId).toString() == kind)
            values.append(model->index(row, 0).data(roleId).toString());
    }
    return values;
}

// A fixed-offset zone whose local time now falls in [fromHour, toHour).
QString zoneWithLocalHourIn(int fromHour, int toHour)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The 27 whole-hour offsets reach every hour of the day, so a range within one day finds a
    // zone at whatever time the test runs. At 20:30 UTC the range 7 to 10 matches at once: offset
    // -12 gives 08:30, named Etc/GMT+12. The range 14 to 20 first matches at offset -6, 14:30,
    // named Etc/GMT+6.
    for (int offset = -12; offset <= 14; ++offset) {
        // The IANA "Etc" zones count the other way round: Etc/GMT-5 is five hours ahead.
        const QString name = offset == 0 ? QStringLiteral("Etc/GMT")
                                         : QStringLiteral("Etc/GMT%1%2").arg(offset > 0 ? "-" : "+").arg(std::abs(offset));
        const QTime local = now.toTimeZone(QTimeZone(name.toUtf8())).time();
        if (local.hour() >= fromHour && local.hour() < toHour)
            return name;
    }
    // Reached when no hour can match, as with a range that runs over midnight, where fromHour is
    // larger than toHour. Callers have to check for the empty name.
    return {};
}

}  // namespace

// The menu screen on the fake backend with the demo shop: loading from the pre-cache, paging, the
// availability sweep, the cart and the idle dialog.
class TestMenu : public QObject
{
    Q_OBJECT

    // Kiosk time runs faster only for the idle timer and the sweep: fast enough to wait for them,
    // slow enough that the 30 s idle timer never ends a step of a loaded machine.
    enum class Time { ownPace, fast };
    // One factor serves both the kiosk's environment variable and realMs, which keeps the waits in
    // step with the kiosk. At 4, the 30 s idle timer runs out after 7.5 real seconds.
    static constexpr int fastScale = 4;
    // Turns a span of kiosk time into the real time a wait needs: 60'000 becomes 15'000 ms. It
    // fits only tests opened with Time::fast.
    static int realMs(int kioskMs) { return kioskMs / fastScale; }

    // The steps are chained with &&, so the first that fails ends the walk and gives false. The
    // last one waits for a product card, because the screen's name alone does not show that the
    // grid is filled. Margherita must therefore be in the category the menu opens with.
    static bool openMenu(E2eBackend& backend, KioskHarness& kiosk, const QString& orderType = QStringLiteral("takeaway"),
                         Time time = Time::ownPace)
    {
        // The scale has to be set before startAtHome, ahead of the screens and timers that the
        // walk brings up.
        if (time == Time::fast)
            qputenv("KIOSK_TIME_SCALE", QByteArray::number(fastScale));
        return startAtHome(backend, kiosk, kDevice) && kiosk.tap(QStringLiteral("homeOrderNow"))
               && kiosk.waitForScreen(QStringLiteral("Get Started Screen"))
               && kiosk.tap(QStringLiteral("getStartedCard:") + orderType)
               && kiosk.waitForScreen(QStringLiteral("Menu Screen")) && kiosk.waitFor(QStringLiteral("product:Margherita"));
    }

    static bool selectCategory(KioskHarness& kiosk, const QString& name)
    {
        QQuickItem* list = kiosk.waitFor(QStringLiteral("menuCategorySidebar"));
        if (!list)
            return false;
        // A list view creates items only near its visible part, so a category further down cannot
        // be found until the list is scrolled. A category that shows neither at the start nor at
        // the end of the list is out of reach here.
        if (!kiosk.find(QStringLiteral("category:") + name))
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
        // The tap alone proves little; the changed title shows that the menu took the selection.
        return kiosk.tap(QStringLiteral("category:") + name)
               && kiosk.waitUntil([&] { return itemText(kiosk, QStringLiteral("menuCategoryTitle")) == name; });
    }

    static bool openCategory(E2eBackend& backend, KioskHarness& kiosk, const QString& name, Time time = Time::ownPace)
    {
        return openMenu(backend, kiosk, QStringLiteral("takeaway"), time) && selectCategory(kiosk, name);
    }

    // Adds a product as it comes, through its options sheet.
    static bool addProduct(KioskHarness& kiosk, const QString& name)
    {
        // Works only for products whose tap leads straight to the options sheet. One that asks the
        // meal question first, such as Classic Beef Burger, makes this return false.
        if (!kiosk.tap(QStringLiteral("product:") + name) || !sheetShown(kiosk, QStringLiteral("productOptionsSheet")))
            return false;
        // Waiting until the sheet is gone lets the caller's next tap land on the menu. On a second
        // add the cart bar is already there, so its presence does not show that the new item was
        // counted.
        return kiosk.tap(QStringLiteral("optionsPrimary"))
               && kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); })
               && kiosk.waitFor(QStringLiteral("menuCartBar"));
    }

private slots:
    void aCachedFirstPageMakesNoRequest()
    {
        // The backend is declared before the kiosk, so it is destroyed after it and outlives the
        // kiosk's requests.
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openMenu(backend, kiosk));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCategoryTitle")), QStringLiteral("Pizzas"));
        // A request of its own would have gone out before the products showed.
        QCOMPARE(menuScreenRequests(backend), 0);

        // The grid of a 1080 px screen: three columns of 283 x 468 cards.
        QQuickItem* card = kiosk.waitFor(QStringLiteral("product:Margherita"));
        QCOMPARE(card->width(), 283.0);
        QCOMPARE(card->height(), 468.0);
        // With an empty cart the bar does not exist at all, while the separate cart count is
        // present and reads 0.
        QCOMPARE(kiosk.find(QStringLiteral("menuCartBar")), nullptr);
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartCount")), QStringLiteral("0"));
        kiosk.screenshot(QStringLiteral("menu_portrait"));
    }

    void theMenuInLandscape()
    {
        E2eBackend backend;
        KioskHarness kiosk(QSize(1920, 1080));
        // Selecting the category goes through the sidebar, so this also checks that a landscape
        // screen has one.
        QVERIFY(openCategory(backend, kiosk, QStringLiteral("Burgers")));
        kiosk.screenshot(QStringLiteral("menu_landscape"));
    }

    void aNarrowScreenShowsTheStrip()
    {
        E2eBackend backend;
        KioskHarness kiosk(QSize(599, 1000));
        QVERIFY(openMenu(backend, kiosk));
        QVERIFY(kiosk.waitFor(QStringLiteral("menuCategoryStrip")));
        QCOMPARE(kiosk.find(QStringLiteral("menuCategorySidebar")), nullptr);
        QQuickItem* card = kiosk.waitFor(QStringLiteral("product:Margherita"));
        QCOMPARE(card->width(), 277.5);
        QCOMPARE(card->height(), 462.5);
        // Taps the strip directly, since selectCategory waits for the sidebar, which this layout
        // does not have.
        QVERIFY(kiosk.tap(QStringLiteral("category:Burgers")));
        QVERIFY(kiosk.waitUntil([&] { return itemText(kiosk, QStringLiteral("menuCategoryTitle")) == QStringLiteral("Burgers"); }));
        kiosk.screenshot(QStringLiteral("menu_narrow"));
    }

    void pagingABigCategoryShowsEachProductOnce()
    {
        E2eBackend backend;
        // Edited before the kiosk starts, so that the order type is already enabled when the walk
        // looks for its card.
        backend->editConfig([](Json& config) { config["kiosk"]["order_types"]["delivery"]["enabled"] = true; });
        KioskHarness kiosk;
        // Delivery is not pre-cached: the menu pages through the category itself.
        QVERIFY(openMenu(backend, kiosk, QStringLiteral("delivery")));
        QVERIFY(selectCategory(kiosk, QStringLiteral("Sourdough Pizzas")));
        QAbstractItemModel* model = gridModel(kiosk);
        QVERIFY(model);
        // Waits for exactly the first full page before any scrolling, so that what follows is a
        // test of loading the second.
        QVERIFY(kiosk.waitUntil([&] { return cells(model, "productId").size() == 100; }));
        QQuickItem* grid = kiosk.waitFor(QStringLiteral("menuProductGrid"));
        QVERIFY(kiosk.waitUntil([&] {
            // Repeated on each poll, because rows that arrive move the end of the grid further
            // down. The wait is over when there are more than 100 products and no spinner row is
            // left.
            QMetaObject::invokeMethod(grid, "positionViewAtEnd");
            return cells(model, "productId").size() > 100 && cells(model, "spinner", QStringLiteral("spinner")).isEmpty();
        }));
        QVERIFY(kiosk.waitForFrame());
        const QStringList ids = cells(model, "productId");
        QCOMPARE(ids.size(), 107);
        // The set drops repeated ids, so an equal size proves that no product came twice: 100 from
        // the first page and 7 from the second.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 107);
        int secondPages = 0;
        for (const FakeHttpRequest& request : backend->requestsTo(kPages)) {
            if (request.queryValue(u"page") == QStringLiteral("2") && request.queryValue(u"per_page") == QStringLiteral("100"))
                ++secondPages;
        }
        // Scrolling to the end again and again must not ask for the same page twice.
        QCOMPARE(secondPages, 1);
    }

    void aProductThatLeavesItsSlotGoesAtTheNextSweep()
    {
        // The kiosk's local clock is the branch's: moving the branch to another zone moves the hour.
        const QString breakfastZone = zoneWithLocalHourIn(7, 10);
        // The two ranges lie hours apart, so the product's slot can hold in the first zone and be
        // over in the second.
        const QString eveningZone = zoneWithLocalHourIn(14, 20);
        QVERIFY(!breakfastZone.isEmpty() && !eveningZone.isEmpty());
        E2eBackend backend;
        backend->editConfig([&](Json& config) { config["branch"]["timezone"] = breakfastZone.toStdString(); });
        KioskHarness kiosk;
        QVERIFY(openCategory(backend, kiosk, QStringLiteral("Burgers"), Time::fast));
        // The product has to be there first, or its absence later would prove nothing.
        QVERIFY(kiosk.waitFor(QStringLiteral("product:Sausage & Egg Muffin")));

        // Changed under the running kiosk, with no tap afterwards, so the kiosk has to notice the
        // new hour by itself.
        backend->editConfig([&](Json& config) { config["branch"]["timezone"] = eveningZone.toStdString(); });
        QAbstractItemModel* model = gridModel(kiosk);
        // Asks the model, not the screen, since a card that is merely scrolled out of view may not
        // exist as an item. The wait of 90 kiosk seconds is 22.5 real ones.
        QVERIFY(kiosk.waitUntil([&] { return !cells(model, "name").contains(QStringLiteral("Sausage & Egg Muffin")); },
                                realMs(90'000)));
        // An all-day product is still listed, so the sweep took out one product and did not just
        // empty the grid.
        QVERIFY(cells(model, "name").contains(QStringLiteral("Classic Beef Burger")));
    }

    void aTapAddsALineAndASecondTapMerges()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openCategory(backend, kiosk, QStringLiteral("Chicken & Wings")));
        QVERIFY(addProduct(kiosk, QStringLiteral("Popcorn Chicken")));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartBarCount")), QStringLiteral("1 Item added"));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartBarTotal")), QStringLiteral("£3.99"));
        QCOMPARE(itemText(kiosk, QStringLiteral("snackBarText")), QStringLiteral("Popcorn Chicken added to cart"));

        QVERIFY(addProduct(kiosk, QStringLiteral("Popcorn Chicken")));
        // The total is waited for because the bar was already showing £3.99 from the first add;
        // two of them make £7.98.
        QVERIFY(kiosk.waitUntil([&] { return itemText(kiosk, QStringLiteral("menuCartBarTotal")) == QStringLiteral("£7.98"); }));
        kiosk.screenshot(QStringLiteral("menu_cart_bar"));
        // Both counts are of cart lines, not pieces: they stay at 1 while the line's quantity,
        // read below, goes to 2.
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartBarCount")), QStringLiteral("1 Item added"));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartCount")), QStringLiteral("1"));

        QVERIFY(kiosk.tap(QStringLiteral("menuCartBar")));
        QVERIFY(kiosk.waitFor(QStringLiteral("cartScreen")));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartLineQuantity:0")), QStringLiteral("2"));
        QVERIFY(!kiosk.find(QStringLiteral("cartLineQuantity:1")));
    }

    void theMealQuestionComesBeforeTheOptions()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openCategory(backend, kiosk, QStringLiteral("Burgers")));
        QVERIFY(kiosk.tap(QStringLiteral("product:Classic Beef Burger")));
        QVERIFY(kiosk.waitFor(QStringLiteral("mealQuestionSheet")));
        kiosk.screenshot(QStringLiteral("meal_question"));
        QVERIFY(kiosk.tap(QStringLiteral("mealQuestionWithoutMeal")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        QVERIFY(!kiosk.find(QStringLiteral("mealQuestionSheet")));
        // The home screen alone has depth 1, so 4 fits home, order type, menu and options sheet,
        // with no meal question left underneath.
        QCOMPARE(kiosk.routeDepth(), 4);
    }

    // Every tap counts once, also while the screen still settles: a card of the category that has
    // just been put in the grid, the meal question's button while its sheet fades in, the options
    // sheet's button as soon as it is drawn.
    void tapsCountWhileTheScreenSettles()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openMenu(backend, kiosk));
        // Taken while the menu is on top, before any sheet opens, as the reference for
        // skipSuggestions.
        const int depth = kiosk.routeDepth();
        // The taps follow each other without selectCategory or sheetShown, whose waits would let
        // the screen settle and defeat the test.
        QVERIFY(kiosk.tap(QStringLiteral("category:Burgers")));
        QVERIFY(kiosk.tap(QStringLiteral("product:Classic Beef Burger")));
        QVERIFY(kiosk.tap(QStringLiteral("mealQuestionWithoutMeal")));
        QVERIFY(kiosk.tap(QStringLiteral("optionsPrimary")));
        QVERIFY(skipSuggestions(kiosk, depth));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.find(QStringLiteral("menuCartBar")); }));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartBarCount")), QStringLiteral("1 Item added"));
    }

    void idleTimeShowsTheDialogThenGoesHomeWithAnEmptyCart()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openCategory(backend, kiosk, QStringLiteral("Sides"), Time::fast));
        QVERIFY(addProduct(kiosk, QStringLiteral("Coleslaw")));

        // Twice the 30 s idle time leaves room for a slow machine; nothing may be tapped
        // meanwhile, or the count would start again.
        QVERIFY(kiosk.waitFor(QStringLiteral("inactivityDialog"), realMs(60'000)));
        QCOMPARE(itemText(kiosk, QStringLiteral("inactivityCountdown")), QStringLiteral("00:30"));
        kiosk.screenshot(QStringLiteral("idle_dialog"));

        // The dialog is left unanswered, so its own countdown has to run out and lead home.
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen"), realMs(60'000)));
        QCOMPARE(kiosk.routeDepth(), 1);
        // Walks to the menu by hand because the kiosk is already running and openMenu would start
        // it again. The new order must not see the Coleslaw of the last one.
        QVERIFY(kiosk.tap(QStringLiteral("homeOrderNow")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Get Started Screen")));
        QVERIFY(kiosk.tap(QStringLiteral("getStartedCard:takeaway")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Menu Screen")));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartCount")), QStringLiteral("0"));
        QCOMPARE(kiosk.find(QStringLiteral("menuCartBar")), nullptr);
    }

    void yesKeepsTheCart()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openCategory(backend, kiosk, QStringLiteral("Sides"), Time::fast));
        QVERIFY(addProduct(kiosk, QStringLiteral("Coleslaw")));
        QVERIFY(kiosk.waitFor(QStringLiteral("inactivityDialog"), realMs(60'000)));
        QVERIFY(kiosk.tap(QStringLiteral("inactivityYes")));
        // The dialog must be gone before the last wait, which would otherwise find the old one and
        // pass at once.
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("inactivityDialog")); }));
        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("Menu Screen"));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartBarCount")), QStringLiteral("1 Item added"));
        // The count starts again: the dialog comes back after another 30 s untouched.
        QVERIFY(kiosk.waitFor(QStringLiteral("inactivityDialog"), realMs(60'000)));
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output has to be included here, after
// the class.
KIOSK_E2E_MAIN(TestMenu)
#include "tst_e2e_menu.moc"
