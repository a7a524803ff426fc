/*
 * Drives the menu screen's state object, without its QML, against a fake backend and the real
 * cache, inactivity and navigator singletons. A test serves a store, may fill the cache first,
 * opens the menu, and then checks what is shown, which requests went out and which routes are
 * open. Tests of the cart and the sheets skip the backend and use a bare state that is never
 * started. Sheets are answered by popping their route with a value, which resumes the coroutine
 * waiting on it. Because the singletons outlive each test, init() and cleanup() bring them back to
 * a known state, and the clock runs twenty times faster than real time.
 */
#include "await_task.h"
#include "kiosk_time.h"
#include "menu_fixture.h"

#include "core/config/kiosk_config.h"
#include "core/base/item_fields.h"
#include "shell/navigator.h"
#include "features/product/meal_question.h"
#include "features/menu/takeaway_menu_screen.h"
#include "shell/inactivity_service.h"
#include "ordering/menu_cache_service.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "shell/inactivity_dialog.h"

#include "fake_menu.h"

#include <QSet>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace menu_fixture;
using namespace std::chrono_literals;

namespace {

// Keeps the order of the grid, so a comparison with a list checks the sorting as well as the
// contents.
QStringList names(const QList<MenuProductPtr>& products)
{
    QStringList result;
    for (const MenuProductPtr& product : products)
        result.append(product->name);
    return result;
}

// Ids may be numbers or texts such as "loyalty_price"; textOf brings both to text so they can be
// compared in one list.
QStringList categoryIds(const QList<Json>& categories)
{
    QStringList result;
    for (const Json& category : categories)
        result.append(item_fields::textOf(category["id"]));
    return result;
}

// The page the fake backend would give for a category, made without a request so that a test can
// alter it or put it into the cache. The store has to know the category, as the result is
// dereferenced unchecked. The large default page size avoids a second page.
Json shopPage(const DemoStore& store, int categoryId, int perPage = 1000)
{
    FakeMenu::PageQuery query;
    query.categoryId = QString::number(categoryId);
    query.perPage = perPage;
    return *FakeMenu::categoryPage(store, query);
}

// Leaving out spicy gives a line without any spicy groups, which is not the same as a line with an
// empty map. The unit price is taken from the product, so totals follow from the product's price
// and the quantity.
CartItem line(const MenuProductPtr& product, int quantity, std::optional<IndexMap> spicy = std::nullopt)
{
    return {.product = product, .quantity = quantity, .addonSummary = {}, .unitPrice = product->price,
            .selectedSpicyGroups = std::move(spicy)};
}

// Every product made here is filed under Pizzas, even a cola; the cart tests that use it do not
// look at the category.
MenuProductPtr productNamed(const QString& name, double price, int id)
{
    return MenuProduct::fromApiJson(product(id, Pizzas, name, price));
}

// The local wall time of today at the given hour, pinned for the kiosk.
void pinLocalTime(int hour, int minute)
{
    // The date is fixed as well, so time slots give the same result on whatever day the tests run.
    // The system's zone makes the given hour the local one.
    const QDateTime local(QDate(2024, 6, 3), QTime(hour, minute), QTimeZone::systemTimeZone());
    Clock::setNow(local);
}

}  // namespace

// Owns the backend and the menu of the running test. The members are declared so that the menu is
// destroyed before the backend it talks to, and cleanup() keeps the same order.
class TestTakeawayMenuScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> backend;
    std::unique_ptr<TakeawayMenuScreenState> menu;
    // The three singletons are shared by all tests and not owned here. What a test changes in them
    // lasts until somebody puts it back.
    MenuCacheService* cache = MenuCacheService::instance();
    InactivityService* inactivity = InactivityService::instance();
    Navigator* navigator = Navigator::instance();

    // Has to come before precache() and before a menu is started, since both send their requests
    // to this backend. The store is taken by value, so a test can keep its own copy for
    // shopPage().
    void serve(DemoStore store)
    {
        backend = std::make_unique<Backend>(std::move(store));
    }

    // Fills the pre-cache's first pages the way the home screen does, then forgets its requests.
    void precache()
    {
        // A failed check in a helper returns from the helper only, and the calling test carries
        // on. The 1 is the order type that openMenu() sets, so the menu can find these pages.
        QVERIFY(awaitTask(cache->clearAndRefetch(1)));
        QTRY_VERIFY(!cache->isFetching());
        // Empties the request log, so a later count covers what the menu itself asked for.
        backend->fake->server().clearJournal();
    }

    // Returns without waiting, so a test can look at the state right after start(). The order type
    // is set first because the first page is asked for by order type. The reference is good until
    // the menu is replaced or cleaned up.
    TakeawayMenuScreenState& openMenu()
    {
        menu = std::make_unique<TakeawayMenuScreenState>();
        menu->setOrderType(1);
        menu->start();
        return *menu;
    }

    // Waits for both loading flags, because a redirect away from the first category is a second
    // load that begins after the first has ended.
    void openLoaded()
    {
        openMenu();
        QTRY_VERIFY(!menu->isLoading() && !menu->isCategoryLoading() && !menu->products().isEmpty());
    }

    // The selected category and the number of products shown, as "3: 150".
    QString onScreen() const
    {
        // The selection is optional; a null Json stands in until there is one.
        return item_fields::textOf(menu->selectedCategoryId().value_or(Json())) + QStringLiteral(": ")
               + QString::number(menu->products().size());
    }

    // What the menu shows at each store of the cache, for as long as the recorder lives (a failed
    // check returns early, and no store may write to the list after it).
    std::unique_ptr<QObject> recordAtEachStore(QStringList& shown)
    {
        // The recorder is the connection's context object, so destroying it ends the recording.
        // The list is held by reference and must outlive it: the tests declare the list first,
        // which makes it the last to go.
        auto recorder = std::make_unique<QObject>();
        connect(cache, &MenuCacheService::versionChanged, recorder.get(), [this, &shown] { shown << onScreen(); });
        return recorder;
    }

    // The task is awaited first and the flag polled afterwards, since the selection may itself
    // lead to a redirect that loads another category.
    void selectAndWait(int categoryId)
    {
        awaitTask(menu->_selectCategory(Json(categoryId)));
        QTRY_VERIFY(!menu->isCategoryLoading());
    }

private slots:
    void initTestCase()
    {
        // Once for the whole class; the routes are set afresh in init().
        navigator->attach();
    }

    // Leaves the navigator with a single route, which is why the depth checks below count from 1:
    // one open sheet makes 2.
    void init()
    {
        cache->clearAll();
        navigator->replaceAll({QStringLiteral("Home Screen"), QUrl()});
        // 60 s of kiosk time pass in 3 s: the sweep comes quickly, a request's limit stays above
        // what a loaded machine takes over loopback (it outran 600 ms).
        Clock::setTimeScale(20);
    }

    // The menu goes first, so that neither clearing the cache nor closing the backend can reach a
    // live screen. Resetting the clock undoes both the time scale and any pinned time, which would
    // otherwise leak into the next test.
    void cleanup()
    {
        menu.reset();
        cache->clearAll();
        backend.reset();
        inactivity->stop();
        Clock::reset();
    }

    void cachedFirstPageMakesNoRequest()
    {
        serve(shop());
        precache();
        TakeawayMenuScreenState& state = openMenu();
        // Checked with no event loop in between: a cached page has to be applied inside start(),
        // so the customer never sees a loading state.
        QVERIFY(!state.isLoading());
        QCOMPARE(names(state.products()), QStringList({"Pizza Night Deal", "Margherita", "Pepperoni"}));
        QCOMPARE(item_fields::textOf(*state.selectedCategoryId()), QStringLiteral("1"));
        QCOMPARE(state.selectedCategoryName(), QStringLiteral("Pizzas"));
        // Gives a stray request the chance to go out before the count is checked; without the wait
        // a zero would prove little.
        QTest::qWait(20);
        QCOMPARE(backend->pageRequests().size(), 0);
        // The idle timer runs although the first page was there at once.
        QVERIFY(inactivity->active());
        QVERIFY(inactivity->timerRunning());
    }

    void firstPageWithoutCacheIsOneRequest()
    {
        serve(shop());
        TakeawayMenuScreenState& state = openMenu();
        QVERIFY(state.isLoading());
        // The idle timer must not run while the first page is still loading, and must run once it
        // is there.
        QVERIFY(!inactivity->timerRunning());
        QTRY_VERIFY(!state.isLoading());
        const QList<FakeHttpRequest> requests = backend->pageRequests();
        QCOMPARE(requests.size(), 1);
        // The first request names no category: the backend chooses which one to open with, and the
        // menu learns the id from the reply.
        QCOMPARE(requests[0].query, (QList<std::pair<QString, QString>>{{"order_type", "1"}, {"per_page", "100"}}));
        QCOMPARE(names(state.products()), QStringList({"Pizza Night Deal", "Margherita", "Pepperoni"}));
        // The page went into the cache under its category.
        QVERIFY(cache->getCategory(1, Json(Pizzas)));
        QVERIFY(inactivity->timerRunning());
    }

    void failedFirstPageShowsNothing()
    {
        serve(shop());
        // Two failures are queued, so that a second attempt, if the menu makes one, fails too and
        // cannot fill the screen.
        backend->fake->failNext(QStringLiteral("menu/category-items"), 500, QStringLiteral("Down"), 2);
        TakeawayMenuScreenState& state = openMenu();
        QTRY_VERIFY(!state.isLoading());
        QVERIFY(state.products().isEmpty());
        QVERIFY(state.categories().isEmpty());
        // The idle timer has to start even after a failure, or the kiosk would stay on an empty
        // menu for good.
        QVERIFY(inactivity->timerRunning());
    }

    void loyaltyCategoryIsNeverShown_data()
    {
        QTest::addColumn<bool>("loyaltyOnly");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("products");
        QTest::newRow("moves to the first visible category") << false << "1" << "Pizzas" << 3;
        // With no other category to move to, the selection itself stays on the loyalty id, while
        // the title and the product area stay empty.
        QTest::newRow("with nothing else the product area is empty") << true << "loyalty_price" << "" << 0;
    }

    void loyaltyCategoryIsNeverShown()
    {
        QFETCH(bool, loyaltyOnly);
        QFETCH(QString, selected);
        QFETCH(QString, title);
        QFETCH(int, products);
        serve(shop(true, loyaltyOnly));
        TakeawayMenuScreenState& state = openMenu();
        // Both flags are needed: the first page may be the loyalty one, and moving off it is a
        // load of its own.
        QTRY_VERIFY(!state.isLoading() && !state.isCategoryLoading());
        QTRY_COMPARE(item_fields::textOf(*state.selectedCategoryId()), selected);
        QCOMPARE(state.selectedCategoryName(), title);
        QCOMPARE(int(state.products().size()), products);
        QVERIFY(!categoryIds(state._visibleCategories()).contains(QStringLiteral("loyalty_price")));
    }

    // A category is shown as long as nothing is known about its contents. Once its page is in the
    // cache and holds nothing to sell, it disappears without a request or a new load of the menu.
    void cachedCategoryWithNothingToSellIsHidden()
    {
        const DemoStore store = shop();
        serve(store);
        openLoaded();
        QCOMPARE(categoryIds(menu->_visibleCategories()), QStringList({"1", "2", "3", "4", "5"}));
        cache->injectCategoryCache(1, Json(FreeStuff), shopPage(store, FreeStuff));
        QCOMPARE(categoryIds(menu->_visibleCategories()), QStringList({"1", "3", "4", "5"}));
    }

    // Here nothing tells the menu beforehand that the category is empty. It selects 2, loads it,
    // finds nothing to sell, and only then moves to 1, so the checks have to wait for the second
    // step.
    void uncachedEmptyCategoryMovesOnToTheFirstVisible()
    {
        serve(shop());
        openLoaded();
        awaitTask(menu->_selectCategory(Json(FreeStuff)));
        QTRY_COMPARE(item_fields::textOf(*menu->selectedCategoryId()), QStringLiteral("1"));
        QTRY_VERIFY(!menu->isCategoryLoading());
        QCOMPARE(names(menu->products()).size(), 3);
        QVERIFY(!categoryIds(menu->_visibleCategories()).contains(QStringLiteral("2")));
    }

    // The first category has nothing to sell and the two others fail to load: the menu stays on its
    // empty product area rather than bouncing between them, and the idle dialog still comes.
    void twoFailingCategoriesAreNotBouncedBetween()
    {
        const DemoStore store = shop();
        serve(store);
        openLoaded();
        Json page = shopPage(store, FreeStuff);
        // Replaces the store's category list with just three, so the result depends on these
        // alone: one known to be empty and two not loaded yet.
        page["available_categories"] = Json::array({{{"id", FreeStuff}, {"name", "Free Stuff"}},
                                                    {{"id", BigMenu}, {"name", "Big Menu"}},
                                                    {{"id", Drinks}, {"name", "Drinks"}}});
        // With this page in the cache, the menu knows that Free Stuff has nothing to show and
        // cannot fall back to it.
        cache->injectCategoryCache(1, Json(FreeStuff), page);
        menu->_applyResponse(page);
        QVERIFY(menu->products().isEmpty());
        // Far more failures than the test can use up, so no attempt succeeds by running past the
        // end of them.
        backend->fake->failNext(QStringLiteral("menu/category-items"), 500, QStringLiteral("Down"), 1000);
        const qsizetype before = backend->pageRequests().size();

        fireAndForget(menu->_selectCategory(Json(BigMenu)));
        // The default wait of five seconds is 100 s of kiosk time at this scale, and the idle
        // dialog has to come within it. By then any bouncing would show up in the request count.
        QTRY_VERIFY(navigator->top()->source.fileName() == QStringLiteral("InactivityDialog.qml"));
        // One request for Big Menu and none for Drinks: a failed category does not send the menu
        // on to one it knows nothing about.
        QCOMPARE(backend->pageRequests().size() - before, 1);
        QVERIFY(menu->products().isEmpty());
        // Free Stuff is hidden as empty and Big Menu after its failure. Drinks was never tried, so
        // it stays for the customer to tap.
        QCOMPARE(categoryIds(menu->_visibleCategories()), QStringList({"5"}));
        navigator->pop();
    }

    // A redirect goes only where the cache knows there is something to show.
    void aRedirectSkipsCategoriesNotLoadedYet()
    {
        const DemoStore store = shop();
        serve(store);
        openLoaded();
        Json page = shopPage(store, FreeStuff);
        page["available_categories"] = Json::array({{{"id", FreeStuff}, {"name", "Free Stuff"}},
                                                    {{"id", BigMenu}, {"name", "Big Menu"}},
                                                    {{"id", Pizzas}, {"name", "Pizzas"}}});
        const qsizetype before = backend->pageRequests().size();
        menu->_applyResponse(page);
        // Big Menu comes before Pizzas in the list but is not in the cache, so it is passed over.
        // Pizzas was cached when the menu opened, so the menu shows its three products without a
        // request.
        awaitTask(menu->_redirectIfEmptyCategory());
        QCOMPARE(item_fields::textOf(*menu->selectedCategoryId()), QStringLiteral("1"));
        QCOMPARE(names(menu->products()).size(), 3);
        QCOMPARE(backend->pageRequests().size(), before);
    }

    // The menu opens on Pizzas, so this selects what is selected already. Neither the loading flag
    // nor the request count may change, or a second tap would blank the grid for a moment.
    void tappingTheSelectedCategoryDoesNothing()
    {
        serve(shop());
        openLoaded();
        const int before = backend->pageRequests().size();
        awaitTask(menu->_selectCategory(Json(Pizzas)));
        QVERIFY(!menu->isCategoryLoading());
        QCOMPARE(backend->pageRequests().size(), before);
    }

    void combosComeFirst()
    {
        serve(shop());
        TakeawayMenuScreenState& state = openMenu();
        QTRY_VERIFY(!state.isLoading());
        // The items come before the combos in the reply, yet the combo is shown first. Item B
        // costs 0 and is left out, so two of the three products remain. The reply says nothing of
        // further pages, hence no more to load.
        state._applyResponse({{"id", 9}, {"name", "Mixed"},
                              {"items", Json::array({product(1, 9, "Item A", 2), product(2, 9, "Item B", 0)})},
                              {"combos", Json::array({product(3, 9, "Combo", 9)})}});
        QCOMPARE(names(state.products()), QStringList({"Combo", "Item A"}));
        QCOMPARE(state.selectedCategoryName(), QStringLiteral("Mixed"));
        QVERIFY(!state.hasMore());
    }

    void pagingShowsEachProductOnce()
    {
        serve(shop());
        openLoaded();
        // The log starts empty here, so requests[0] is the category's first page and requests[1]
        // its second.
        backend->fake->server().clearJournal();
        selectAndWait(BigMenu);
        QCOMPARE(int(menu->products().size()), 100);
        QVERIFY(menu->hasMore());

        menu->onScroll(1000, 1200);  // more than 300 px from the end: nothing
        menu->onScroll(1000, 1299);
        menu->onScroll(1010, 1299);  // a second scroll while the page loads asks nothing more
        QVERIFY(menu->isLoadingMore());
        // 100 products, then the spinner and two blank cells of a loading page.
        QCOMPARE(menu->productModel()->rowCount(), 103);
        QTRY_VERIFY(!menu->isLoadingMore());

        const QList<FakeHttpRequest> requests = backend->pageRequests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].query, (QList<std::pair<QString, QString>>{
                                        {"category_id", "3"}, {"order_type", "1"}, {"page", "2"}, {"per_page", "100"}}));
        QCOMPARE(int(menu->products().size()), bigMenuSize);
        // The count alone could be right with one product doubled and another missing; a set of
        // ids as large as the list rules that out.
        QSet<int> ids;
        for (const MenuProductPtr& product : menu->products())
            ids.insert(*product->id);
        QCOMPARE(int(ids.size()), bigMenuSize);
        QCOMPARE(menu->currentPage(), 2);
        QVERIFY(!menu->hasMore());

        // Another category stored in the cache leaves the pages the customer scrolled into.
        cache->injectCategoryCache(1, Json(Drinks), Json{{"id", Drinks}, {"items", Json::array()}});
        QCOMPARE(int(menu->products().size()), bigMenuSize);
        // At the very end of the list, but with no page left: the position alone must not cause a
        // request.
        menu->onScroll(5000, 5000);
        QTest::qWait(20);
        QCOMPARE(backend->pageRequests().size(), 2);
    }

    // A failed page keeps the 100 products shown and does not count as the end of the list. The
    // same scroll position then asks again, so the customer need not select the category anew.
    void failedNextPageIsAskedAgain()
    {
        serve(shop());
        openLoaded();
        selectAndWait(BigMenu);
        backend->fake->failNext(QStringLiteral("menu/category-items"), 500, QStringLiteral("Down"));
        menu->onScroll(900, 1000);
        QTRY_VERIFY(!menu->isLoadingMore());
        QCOMPARE(int(menu->products().size()), 100);
        QVERIFY(menu->hasMore());
        menu->onScroll(900, 1000);
        QTRY_COMPARE(int(menu->products().size()), bigMenuSize);
    }

    void lateReplyOfAnEarlierSelectionIsDropped()
    {
        serve(shop());
        openLoaded();
        // The delay is used up by the first matching request. The coroutines start at once when
        // called, so Big Menu, called first, gets the slow answer and Drinks the quick one.
        backend->fake->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/category-items")),
                                            FakeFault::delayed(300ms), 1);
        QCoro::Task<> slow = menu->_selectCategory(Json(BigMenu));
        QCoro::Task<> fast = menu->_selectCategory(Json(Drinks));
        QTRY_VERIFY(!menu->isCategoryLoading());
        QCOMPARE(names(menu->products()), QStringList({"Cola", "Lemonade"}));
        // Waits until the late reply has really been handled; checking earlier would pass even if
        // it overwrote the products afterwards.
        awaitTask(std::move(slow));
        QTest::qWait(20);
        QCOMPARE(item_fields::textOf(*menu->selectedCategoryId()), QStringLiteral("5"));
        QCOMPARE(names(menu->products()), QStringList({"Cola", "Lemonade"}));
        QVERIFY(!menu->isCategoryLoading());
        awaitTask(std::move(fast));
    }

    // The delayed request is the second page of Big Menu. When it arrives after the switch to
    // Drinks, its products must not be appended to the two drinks, and the loading-more flag must
    // still come down.
    void nextPageOfAnEarlierCategoryIsDropped()
    {
        serve(shop());
        openLoaded();
        selectAndWait(BigMenu);
        backend->fake->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/category-items")),
                                            FakeFault::delayed(300ms), 1);
        menu->onScroll(900, 1000);
        QVERIFY(menu->isLoadingMore());
        selectAndWait(Drinks);
        QTRY_VERIFY(!menu->isLoadingMore());
        QCOMPARE(names(menu->products()), QStringList({"Cola", "Lemonade"}));
    }

    // At 11:00 the muffin is on sale; at 11:31 its slot is over. Nobody touches the menu in
    // between, so it is the sweep alone that removes the product, finds the category empty and
    // returns to the first one.
    void sweepDropsWhatLeftItsTimeSlot()
    {
        pinLocalTime(11, 0);
        serve(shop());
        openLoaded();
        selectAndWait(Breakfast);
        QCOMPARE(names(menu->products()), QStringList({"Sausage Muffin"}));
        // The next sweep finds the slot ended.
        pinLocalTime(11, 31);
        QTRY_COMPARE(item_fields::textOf(*menu->selectedCategoryId()), QStringLiteral("1"));
        QTRY_VERIFY(!menu->isCategoryLoading());
        QCOMPARE(names(menu->products()).size(), 3);
    }

    // The changed page reaches the screen within the injecting call itself, as the check right
    // after it does not wait. Only the page of the selected category is altered, so the grid gains
    // Water behind the two drinks.
    void cacheUpdateReappliesTheSelectedPage()
    {
        DemoStore store = shop();
        serve(store);
        openLoaded();
        selectAndWait(Drinks);
        Json page = shopPage(store, Drinks);
        page["items"].push_back(product(503, Drinks, "Water", 0.99));
        cache->injectCategoryCache(1, Json(Drinks), page);
        QCOMPARE(names(menu->products()), QStringList({"Cola", "Lemonade", "Water"}));
    }

    // The menu's biggest category shown whole (from the pre-cache, or its first page and the next
    // one the menu asked for), through what may come while the customer browses it: every store of
    // the cache and the end leave the category and all its products on screen.
    void aBigCategoryShownWholeStaysWhole_data()
    {
        QTest::addColumn<bool>("precached");
        QTest::addColumn<QString>("then");
        QTest::newRow("the periodic refresh of a pre-cached category") << true << "refresh";
        QTest::newRow("the periodic refresh of pages the menu loaded") << false << "refresh";
        QTest::newRow("a refresh whose third result page fails, pre-cached") << true << "broken refresh";
        QTest::newRow("a refresh whose third result page fails, pages the menu loaded") << false << "broken refresh";
        QTest::newRow("the availability sweep") << false << "sweep";
    }

    void aBigCategoryShownWholeStaysWhole()
    {
        // When nothing is pre-cached, the menu has to gather the category in two steps, the first
        // page and one scroll. Both ways must lead to the same full list before the disturbance
        // starts.
        QFETCH(bool, precached);
        QFETCH(QString, then);
        serve(shop());
        Clock::setTimeScale(20);
        if (precached)
            precache();
        openLoaded();
        selectAndWait(BigMenu);
        if (!precached) {
            menu->onScroll(1000, 1299);
            QTRY_VERIFY(!menu->isLoadingMore());
        }
        QCOMPARE(int(menu->products().size()), bigMenuSize);
        // The waits below are long in kiosk time, and the idle dialog would otherwise open over
        // the menu.
        inactivity->stop();
        if (then == "broken refresh") {
            backend->fake->server().setRewrite([](const FakeHttpRequest& request, FakeHttpReply) {
                // Matches one request only: page 3 of Big Menu at 30 per page. The menu asks for
                // 100 per page, so its own requests pass unharmed.
                const bool third = request.queryValue(u"category_id") == QStringLiteral("3")
                                   && request.queryValue(u"per_page") == QStringLiteral("30")
                                   && request.queryValue(u"page") == QStringLiteral("3");
                return third ? FakeFault::answer(FakeHttpReply::json(500, {{"message", "Server Error"}})) : FakeFault{};
            });
        }
        QStringList shown;
        std::unique_ptr<QObject> recording = recordAtEachStore(shown);

        if (then == "sweep") {
            // One second more than the interval, so that a sweep falls inside the wait.
            waitKioskTime(TakeawayMenuScreenState::availabilityInterval + 1s);
        } else {
            cache->start();
            QTRY_VERIFY(!cache->isFetching());
            // start() runs a first fetch straight away. Its version is noted so that a higher one
            // can only come from the later, periodic run.
            const int firstRun = cache->version();
            // The periodic refresh: its timer may fire late on a loaded machine.
            QTRY_VERIFY_WITH_TIMEOUT(cache->version() > firstRun, 30000);
            // The version may rise while the run is still storing pages, so the end of the run is
            // waited for as well.
            QTRY_VERIFY(!cache->isFetching());
            cache->stop();
        }
        recording.reset();

        const QString whole = QStringLiteral("3: %1").arg(bigMenuSize);
        // Compares with a list of the same length holding only the full count, so each recorded
        // moment must show the whole category. With no store recorded both lists are empty, and
        // the check after this one carries the test.
        QCOMPARE(shown, QStringList(shown.size(), whole));
        QCOMPARE(onScreen(), whole);
        QVERIFY(!menu->hasMore());
    }

    // The pre-cache stores pages while a tapped category is still on its way: the menu stays on that
    // category instead of showing the first one meanwhile.
    void aStoreWhileACategoryLoadsKeepsTheSelection()
    {
        serve(shop());
        Clock::setTimeScale(20);
        // Big Menu stays out of the pre-cache, so the menu asks for it itself, and its answer is slow.
        backend->fake->server().setRewrite([](const FakeHttpRequest& request, FakeHttpReply) {
            // The page size tells the callers apart: the menu's own requests for 100 are slowed,
            // while other requests for Big Menu fail, which keeps it out of the pre-cache.
            if (request.queryValue(u"per_page") == QStringLiteral("100"))
                return FakeFault::delayed(300ms);
            const bool bigMenu = request.queryValue(u"category_id") == QStringLiteral("3");
            return bigMenu ? FakeFault::answer(FakeHttpReply::json(500, {{"message", "Server Error"}})) : FakeFault{};
        });
        precache();
        // Makes sure of the premise: with Big Menu cached, the selection below would be served at
        // once and nothing would be loading.
        QVERIFY(!cache->getCategory(1, Json(BigMenu)));
        openLoaded();
        selectAndWait(Drinks);
        QStringList shown;
        std::unique_ptr<QObject> recording = recordAtEachStore(shown);

        // Both tasks start running when called, so the selection is already waiting for its slow
        // reply when the refresh begins to store pages.
        QCoro::Task<> selecting = menu->_selectCategory(Json(BigMenu));
        QCoro::Task<> refreshing = cache->_fetchAll();
        awaitTask(std::move(refreshing));
        awaitTask(std::move(selecting));
        recording.reset();

        // Stores came while it loaded, and its own page went into the cache when it came.
        QVERIFY(shown.contains(QStringLiteral("3: 0")));
        // Any other entry would mean the menu had jumped to another category in the meantime.
        // as_const keeps the loop from detaching the shared list.
        for (const QString& entry : std::as_const(shown))
            QVERIFY2(entry == QStringLiteral("3: 0") || entry == QStringLiteral("3: 100"), qPrintable(entry));
        QCOMPARE(onScreen(), QStringLiteral("3: 100"));
    }

    void pullToRefreshStartsAgainAtTheFirstCategory()
    {
        serve(shop());
        Clock::setTimeScale(20);
        precache();
        openLoaded();
        selectAndWait(BigMenu);
        menu->refresh();
        // The old products go at once, before the new ones are there, and the flag stays up until
        // the reload ends. The selection on Big Menu is given up: "1: 3" is the first category
        // with its three products.
        QVERIFY(menu->products().isEmpty());
        QTRY_VERIFY(!menu->isRefreshing());
        QCOMPARE(onScreen(), QStringLiteral("1: 3"));
    }

    // The list and the grid's model have to shrink together; if one were left behind, a tap on a
    // row could reach the wrong product.
    void removedProductLeavesTheGrid()
    {
        serve(shop());
        openLoaded();
        menu->_removeProductId(101);
        QCOMPARE(names(menu->products()), QStringList({"Pizza Night Deal", "Pepperoni"}));
        QCOMPARE(menu->productModel()->rowCount(), 2);
    }

    void equalLinesMerge_data()
    {
        QTest::addColumn<bool>("sameOptions");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("firstQuantity");
        QTest::newRow("same options: one line of 2") << true << 1 << 2;
        QTest::newRow("other options: two lines") << false << 2 << 1;
    }

    // Lines are equal when product and chosen options both match: {1: 0} twice gives one line of
    // 2, {1: 0} and {1: 2} give two lines of 1.
    void equalLinesMerge()
    {
        QFETCH(bool, sameOptions);
        QFETCH(int, lines);
        QFETCH(int, firstQuantity);
        TakeawayMenuScreenState state;
        const MenuProductPtr pizza = productNamed(QStringLiteral("Margherita"), 7.99, 101);
        IndexMap mild;
        mild.insert(1, 0);
        state._addToCart(line(pizza, 1, mild));
        IndexMap hot;
        hot.insert(1, 2);
        state._addToCart(line(pizza, 1, sameOptions ? mild : hot));
        QCOMPARE(int(state.cartItems().size()), lines);
        QCOMPARE(state.cartItems()[0].quantity, firstQuantity);
        // The count is of lines, not of pieces: one line with a quantity of 2 still reads "1 Item
        // added".
        QCOMPARE(state.cartCount(), lines);
        QCOMPARE(state.cartBarText(), lines == 1 ? QStringLiteral("1 Item added") : QStringLiteral("2 Items added"));
    }

    // 2 x 1.59 + 1 x 1.79 = 4.97: the total multiplies by quantity, unlike the item count.
    void cartBarShowsTheTotal()
    {
        TakeawayMenuScreenState state;
        state._addToCart(line(productNamed(QStringLiteral("Cola"), 1.59, 501), 2));
        state._addToCart(line(productNamed(QStringLiteral("Lemonade"), 1.79, 502), 1));
        QCOMPARE(state.cartTotalText(), KioskConfig::currencySymbol() + QStringLiteral("4.97"));
    }

    void cartCallbacksChangeTheList()
    {
        TakeawayMenuScreenState state;
        const MenuProductPtr cola = productNamed(QStringLiteral("Cola"), 1.59, 501);
        const MenuProductPtr lemonade = productNamed(QStringLiteral("Lemonade"), 1.79, 502);
        state._addToCart(line(cola, 1));
        state._addToCart(line(lemonade, 1));
        state._updateQuantity(0, 3);
        QCOMPARE(state.cartItems()[0].quantity, 3);
        // A quantity of 0 removes the line, and the ones after it move up, so Lemonade is at index
        // 0 from here on.
        state._updateQuantity(0, 0);
        QCOMPARE(int(state.cartItems().size()), 1);
        QCOMPARE(state.cartItems()[0].product->name, QStringLiteral("Lemonade"));
        state._clearCart();
        QVERIFY(state.cartItems().isEmpty());
        QCOMPARE(state.cartBarText(), QStringLiteral("0 Item added"));
    }

    void editedLineStaysInPlace()
    {
        TakeawayMenuScreenState state;
        const MenuProductPtr pizza = productNamed(QStringLiteral("Margherita"), 7.99, 101);
        IndexMap hot;
        hot.insert(1, 2);
        state._addToCart(line(pizza, 1));
        state._addToCart(line(pizza, 2, hot));
        state._addToCart(line(productNamed(QStringLiteral("Cola"), 1.59, 501), 1));
        // The edit runs up to the opening of its sheet before control returns, so the sheet is
        // already on top at the next check. The task then waits for the route to be popped.
        QCoro::Task<> editing = state._editItem(1, state.cartItems()[1]);
        QCOMPARE(navigator->top()->source.fileName(), QStringLiteral("ProductOptionsSheet.qml"));
        // The sheet closes with a line equal to the first one: it replaces the second, unmerged.
        navigator->pop(QVariant::fromValue(line(pizza, 3)));
        awaitTask(std::move(editing));
        QCOMPARE(int(state.cartItems().size()), 3);
        // If the edit merged like an add, the first line would have 1 + 3 = 4 and the cart two
        // lines. It keeps three lines with quantities 1, 3 and 1.
        QCOMPARE(state.cartItems()[0].quantity, 1);
        QCOMPARE(state.cartItems()[1].quantity, 3);
        QVERIFY(!state.cartItems()[1].selectedSpicyGroups);
        QCOMPARE(state.cartItems()[2].product->name, QStringLiteral("Cola"));
    }

    // The cart's availability re-check removes lines while an edit's sheet is open: the edit
    // follows its own line, and does nothing when that line itself is gone.
    void anEditFollowsItsLineThroughARemoval_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("quantities");
        // Lemonade leaves, so the pizza moves from index 1 to 0. An edit that held on to index 1
        // would overwrite Cola instead.
        QTest::newRow("a line before it goes") << 0 << QStringList{"Margherita", "Cola"} << QList<int>{5, 1};
        QTest::newRow("a line after it goes") << 2 << QStringList{"Lemonade", "Margherita"} << QList<int>{1, 5};
        // The edited line is gone when the sheet closes with 5 pizzas: they are neither put back
        // nor written over Cola, which now sits at index 1.
        QTest::newRow("the line itself goes") << 1 << QStringList{"Lemonade", "Cola"} << QList<int>{1, 1};
    }

    void anEditFollowsItsLineThroughARemoval()
    {
        QFETCH(int, removed);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, quantities);
        TakeawayMenuScreenState state;
        const MenuProductPtr pizza = productNamed(QStringLiteral("Margherita"), 7.99, 101);
        state._addToCart(line(productNamed(QStringLiteral("Lemonade"), 1.79, 502), 1));
        state._addToCart(line(pizza, 2));
        state._addToCart(line(productNamed(QStringLiteral("Cola"), 1.59, 501), 1));
        QCoro::Task<> editing = state._editItem(1, state.cartItems()[1]);
        // Takes the line away by setting its quantity to 0 while the edit's coroutine is still
        // waiting for its sheet.
        state._updateQuantity(removed, 0);
        navigator->pop(QVariant::fromValue(line(pizza, 5)));
        awaitTask(std::move(editing));
        QStringList shown;
        QList<int> counts;
        for (const CartItem& item : state.cartItems()) {
            shown << item.product->name;
            counts << item.quantity;
        }
        QCOMPARE(shown, names);
        QCOMPARE(counts, quantities);
    }

    // A route popped without a value means that the customer backed out, so the line keeps its
    // quantity of 2 and is not removed.
    void anEditClosedWithoutALineChangesNothing()
    {
        TakeawayMenuScreenState state;
        const MenuProductPtr pizza = productNamed(QStringLiteral("Margherita"), 7.99, 101);
        state._addToCart(line(pizza, 2));
        QCoro::Task<> editing = state._editItem(0, state.cartItems()[0]);
        navigator->pop();
        awaitTask(std::move(editing));
        QCOMPARE(int(state.cartItems().size()), 1);
        QCOMPARE(state.cartItems()[0].quantity, 2);
    }

    // A product carrying without_meal gets the meal question before its options. Closing that
    // question is no answer, so the tap ends there: back to one route and an empty cart.
    void mealQuestionClosedOutsideOpensNothing()
    {
        TakeawayMenuScreenState state;
        const MenuProductPtr burger =
            MenuProduct::fromApiJson(product(201, Pizzas, "Burger", 6.49, {{"without_meal", 0}}));
        QCoro::Task<> tapping = state._showProductModal(burger);
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->source.fileName(), QStringLiteral("MealQuestionSheet.qml"));
        navigator->pop();
        awaitTask(std::move(tapping));
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(state.cartItems().isEmpty());
    }

    void mealAnswerOpensTheProductSheet()
    {
        TakeawayMenuScreenState state;
        const MenuProductPtr burger =
            MenuProduct::fromApiJson(product(201, Pizzas, "Burger", 6.49, {{"without_meal", 0}, {"meal_price", 8.49}}));
        QCoro::Task<> tapping = state._showProductModal(burger);
        navigator->pop(true);
        // The question's route goes first and the options sheet follows once the coroutine
        // resumes, so the depth falls to 1 before it is 2 again.
        QTRY_COMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->source.fileName(), QStringLiteral("ProductOptionsSheet.qml"));
        // The tap's task still waits on the open sheet; it has to be closed before the task is
        // awaited, or the wait would not end.
        navigator->popToFirst();
        awaitTask(std::move(tapping));
    }

    void mealQuestionAnswers_data()
    {
        QTest::addColumn<QVariant>("closedWith");
        QTest::addColumn<QString>("answer");
        QTest::newRow("Make a Meal") << QVariant(true) << "true";
        QTest::newRow("Continue without a Meal") << QVariant(false) << "false";
        // An empty QVariant is not the same as one holding false: the first means no answer, the
        // second a meal declined.
        QTest::newRow("closed outside") << QVariant() << "none";
    }

    // The optional result is turned into a text, so one column can hold its three outcomes and a
    // failed row says which one came.
    void mealQuestionAnswers()
    {
        QFETCH(QVariant, closedWith);
        QFETCH(QString, answer);
        QCoro::Task<std::optional<bool>> asking = meal_question::ask();
        QCOMPARE(navigator->top()->kind, Navigator::Kind::Sheet);
        navigator->pop(closedWith);
        const std::optional<bool> result = awaitTask(std::move(asking));
        QCOMPARE(result ? (*result ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("none"), answer);
    }

    // Checks that the message goes away by itself; the wait ends as soon as it has, so the exact
    // duration is not measured.
    void snackBarConfirmsForTwoSeconds()
    {
        TakeawayMenuScreenState state;
        state._showAddedToCartSnackbar(QStringLiteral("Cola"));
        QVERIFY(state.snackBarVisible());
        QCOMPARE(state.snackBarText(), QStringLiteral("Cola added to cart"));
        QTRY_VERIFY(!state.snackBarVisible());
    }

    // After an add, the product's suggestions that may be sold now; a suggestion added closes them.
    void suggestionsFollowAnAdd()
    {
        // Mid-afternoon, when the breakfast slot is over: of the two suggestions only Cola may be
        // offered.
        pinLocalTime(15, 0);
        Json pizza = product(101, Pizzas, "Margherita", 7.99);
        pizza["suggestions"] = Json::array({product(501, Drinks, "Cola", 1.59),
                                            product(401, Breakfast, "Sausage Muffin", 3.99, breakfastSlot())});
        TakeawayMenuScreenState state;
        QCoro::Task<> tapping = state._showProductModal(MenuProduct::fromApiJson(pizza));
        // The sheet's state object is handed over as a route property. It is used through its
        // QObject base, so methods are invoked by name, and QVERIFY catches a name that no longer
        // exists.
        auto* sheet = qvariant_cast<QObject*>(navigator->top()->properties.value(QStringLiteral("sheetState")));
        QVERIFY(QMetaObject::invokeMethod(sheet, "tapPrimary"));
        awaitTask(std::move(tapping));

        // The tap's task has already ended although the suggestions are open: it does not wait for
        // the customer to finish with them.
        QCOMPARE(navigator->top()->source.fileName(), QStringLiteral("SuggestionsSheet.qml"));
        auto* suggestions = qvariant_cast<QObject*>(navigator->top()->properties.value(QStringLiteral("sheetState")));
        const QVariantList cards = suggestions->property("cards").toList();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards[0].toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Cola"));
        QCOMPARE(suggestions->property("bannerText").toString(), QStringLiteral("Margherita added to cart"));
        // The banner in the sheet confirms the first add, so the snack bar would say the same
        // thing twice.
        QVERIFY(!state.snackBarVisible());
        const int suggestionsDepth = navigator->depth();

        // A product sheet closed without a line leaves the suggestions as they were.
        QVERIFY(QMetaObject::invokeMethod(suggestions, "select", Q_ARG(int, 0)));
        QTRY_COMPARE(navigator->depth(), suggestionsDepth + 1);
        QCOMPARE(navigator->top()->source.fileName(), QStringLiteral("ProductOptionsSheet.qml"));
        navigator->pop();
        QTRY_COMPARE(navigator->depth(), suggestionsDepth);
        QCOMPARE(int(state.cartItems().size()), 1);

        QVERIFY(QMetaObject::invokeMethod(suggestions, "select", Q_ARG(int, 0)));
        QTRY_COMPARE(navigator->depth(), suggestionsDepth + 1);
        // Fetched anew: this is another product sheet with a state of its own, and the earlier one
        // has been closed.
        sheet = qvariant_cast<QObject*>(navigator->top()->properties.value(QStringLiteral("sheetState")));
        QVERIFY(QMetaObject::invokeMethod(sheet, "tapPrimary"));
        // One less than with the suggestions open: the product sheet and the suggestions beneath
        // it have both closed, and the snack bar now confirms the add instead of the banner.
        QTRY_COMPARE(navigator->depth(), suggestionsDepth - 1);
        QCOMPARE(int(state.cartItems().size()), 2);
        QCOMPARE(state.cartItems()[1].product->name, QStringLiteral("Cola"));
        QVERIFY(state.snackBarVisible());
        QCOMPARE(state.snackBarText(), QStringLiteral("Cola added to cart"));
    }

    // The only suggestion is out of its slot at 15:00, so nothing is left to offer. No empty sheet
    // opens, and the snack bar confirms the add.
    void suggestionsNotOnSaleNowGiveTheSnackBar()
    {
        pinLocalTime(15, 0);
        Json pizza = product(101, Pizzas, "Margherita", 7.99);
        pizza["suggestions"] = Json::array({product(401, Breakfast, "Sausage Muffin", 3.99, breakfastSlot())});
        TakeawayMenuScreenState state;
        QCoro::Task<> tapping = state._showProductModal(MenuProduct::fromApiJson(pizza));
        auto* sheet = qvariant_cast<QObject*>(navigator->top()->properties.value(QStringLiteral("sheetState")));
        QVERIFY(QMetaObject::invokeMethod(sheet, "tapPrimary"));
        awaitTask(std::move(tapping));
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(state.snackBarVisible());
        QCOMPARE(state.snackBarText(), QStringLiteral("Margherita added to cart"));
    }

    void inactivityDialogShowsOnce()
    {
        TakeawayMenuScreenState state;
        state._showInactivityDialog();
        QCOMPARE(navigator->depth(), 2);
        QCOMPARE(navigator->top()->kind, Navigator::Kind::Dialog);
        // A tap outside must not close this dialog; it takes an answer or a pop from code.
        QVERIFY(!navigator->top()->dismissible);
        QVERIFY(state.inactivityDialogShowing());
        // A second call while the dialog is up adds no route. The flag that prevents it must come
        // down after the pop, or the dialog could never be shown again.
        state._showInactivityDialog();
        QCOMPARE(navigator->depth(), 2);
        navigator->pop();
        QTRY_VERIFY(!state.inactivityDialogShowing());
    }

    void noInactivityDialogWhilePaying()
    {
        TakeawayMenuScreenState state;
        inactivity->setIsPaymentProcessing(true);
        state._showInactivityDialog();
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(!state.inactivityDialogShowing());
        // Put back by hand: the service is shared, and a flag left on would keep the dialog away
        // in the tests that follow.
        inactivity->setIsPaymentProcessing(false);
    }

    // A quick double tap opens one sheet, or one cart: the second tap finds the menu covered.
    void aSecondTapOpensNothingMore()
    {
        serve(shop());
        menu = std::make_unique<TakeawayMenuScreenState>();
        // This menu gets a route of its own, so that it can tell whether it is on top. The task
        // returned by push ends when that route is popped, so it is kept and awaited at the end.
        QCoro::Task<QVariant> menuRoute = navigator->push({QStringLiteral("Menu Screen"), QUrl()});
        menu->setRouteId(navigator->topRouteId());
        menu->start();
        QTRY_VERIFY(!menu->isLoading() && !menu->products().isEmpty());

        menu->tapProductAt(0);
        menu->tapProductAt(0);
        // Home, menu and one product sheet. Without the check for being covered, the second tap
        // would make this 4.
        QCOMPARE(navigator->depth(), 3);
        navigator->pop();
        menu->openCart();
        menu->openCart();
        QCOMPARE(navigator->depth(), 3);
        QCOMPARE(navigator->top()->source.fileName(), QStringLiteral("CartScreen.qml"));
        navigator->popToFirst();
        awaitTask(std::move(menuRoute));
    }

    void leavingReturnsToTheFirstRoute()
    {
        serve(shop());
        menu = std::make_unique<TakeawayMenuScreenState>();
        QCoro::Task<QVariant> menuRoute = navigator->push({QStringLiteral("Menu Screen"), QUrl()});
        menu->setRouteId(navigator->topRouteId());
        menu->start();
        QTRY_VERIFY(!menu->isLoading());
        menu->_showInactivityDialog();
        // The cast gives null when the property is absent or of another type, which the check
        // below reports before it is called.
        auto* callbacks = qobject_cast<InactivityDialogCallbacks*>(
            navigator->top()->properties.value(QStringLiteral("callbacks")).value<QObject*>());
        QVERIFY(callbacks);
        // Leaving closes the dialog and the menu together, from three routes down to one, and
        // stops the inactivity service, which has nothing to watch on the first screen.
        callbacks->onLeave();
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(!inactivity->active());
        awaitTask(std::move(menuRoute));
    }
};

// Creates the application object whose event loop the timers, replies and coroutines of these
// tests rely on.
QTEST_MAIN(TestTakeawayMenuScreen)
#include "tst_takeaway_menu_screen.moc"
