/*
 * Runs the menu cache against a fake backend and compares the page requests it sends, the keys it
 * stores and its version with what the store's data predicts. A run fetches the first page of each
 * order type and then their categories. Tests step into it through a hook that fires as a request
 * arrives, where they clear the cache, start another run or choose the coming answer. The cache is
 * one shared instance, so every test begins and ends with it cleared, and runs still open are
 * waited for before the next test.
 */
#include "await_task.h"
#include "enrolled_kiosk.h"
#include "page_requests.h"

#include "ordering/menu_product.h"
#include "ordering/menu_cache_service.h"
#include "core/base/clock.h"

#include "backend_envelope.h"
#include "fake_backend.h"

#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using CategoryPage = MenuCacheService::CategoryPage;

namespace {

const QString kPages = QStringLiteral("menu/category-items");

// Disconnects when it goes out of scope, before the locals its handler refers to.
struct ScopedHook
{
    QMetaObject::Connection connection;
    // A hook must be declared after the locals its handler captures: locals are destroyed in
    // reverse order, so the connection is cut while they still exist.
    ~ScopedHook() { QObject::disconnect(connection); }
};

bool hasMore(const CategoryPage& page)
{
    // A page without pagination, or without the flag in it, yields null, and null is not equal to
    // true. Only a JSON true means there is more.
    return page->value("pagination", Json::object()).value("has_more", Json()) == true;
}

// The category's page is the shop's whole category: every item, and no further page to ask for.
void verifyWhole(const CategoryPage& page, const Json& shop)
{
    // A failed check returns from this helper only, not from the test that called it. A caller
    // that loops has to look at currentTestFailed itself.
    QVERIFY(page);
    QVERIFY((*page)["id"] == shop["id"]);
    QVERIFY((*page)["items"].size() == shop["pagination"]["total"].get<size_t>());
    QVERIFY(!hasMore(page));
}

}  // namespace

class TestMenuCacheService : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;
    // Refers into the kiosk, so the kiosk has to stay declared above it.
    const DemoStore& shop = kiosk.store;
    MenuCacheService* cache = MenuCacheService::instance();
    // Runs a test leaves behind; each must end before the next test starts.
    std::vector<QCoro::Task<>> runs;

    // Swaps the backend for one serving the store, and enrols the kiosk there.
    void serve(const DemoStore& store)
    {
        // Assigning the new backend destroys the old one, and with it the connections made to its
        // server and its list of requests. Call this before setting a hook or counting requests.
        kiosk.backend = std::make_unique<FakeBackend>(store);
        QVERIFY(kiosk.backend->listen());
        kiosk.enrolWith(*kiosk.backend);
    }

    QList<FakeHttpRequest> pageRequests() const { return kiosk.backend->requestsTo(kPages); }

    // Calls act with each menu page request as the fake receives it (and before it answers), with
    // its index among the page requests.
    [[nodiscard]] ScopedHook onPageRequest(std::function<void(const FakeHttpRequest&, int)> act)
    {
        // The result must be kept in a variable, since dropping it would disconnect at once. The
        // backend is the context object, so the connection also ends when the backend is
        // destroyed.
        return {connect(&kiosk.backend->server(), &FakeHttpServer::requestReceived, kiosk.backend.get(),
                        [act, index = 0](const FakeHttpRequest& request) mutable {
                            // Requests to other paths neither call the handler nor raise the
                            // index, which lives in the lambda and starts at 0 for each hook.
                            if (request.path == FakeBackend::apiPath(kPages))
                                act(request, index++);
                        })};
    }

    void injectPageFault(const FakeFault& fault, int times = 1)
    {
        // Called from a hook, the fault applies to the request that has just arrived, as the fake
        // has not answered it yet.
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kPages), fault, times);
    }

private slots:
    void initTestCase() { kiosk.loadStore(); }

    void init()
    {
        QVERIFY(kiosk.setUp());
        cache->clearAll();
    }

    void cleanup()
    {
        // The order matters. Clearing first makes open runs give up, so what they still receive is
        // not stored. Then the backend goes, which frees runs stuck on it.
        cache->clearAll();
        // A run stuck on a request the fake never answers fails over at once once the fake is gone.
        Clock::setTimeScale(1000);
        kiosk.backend.reset();
        for (const QCoro::Task<>& run : runs)
            QTRY_VERIFY_WITH_TIMEOUT(run.isReady(), 10000);
        // The tasks are dropped only once they have finished, because destroying a QCoro task does
        // not cancel its coroutine, and a run left going would reach into the next test. The
        // session ends after that for the same reason.
        runs.clear();
        kiosk.endSession();
    }

    void phaseOrderAndKeys_data()
    {
        QTest::addColumn<int>("priority");
        QTest::addColumn<QList<int>>("order");
        // Priority 0 stands for no priority and is passed on as an empty optional.
        QTest::newRow("no priority: takeaway, then dine-in") << 0 << QList<int>{1, 2};
        QTest::newRow("dine-in first") << 2 << QList<int>{2, 1};
        QTest::newRow("delivery first, then takeaway; delivery keeps no other categories") << 3 << QList<int>{3, 1};
    }

    void phaseOrderAndKeys()
    {
        QFETCH(int, priority);
        QFETCH(QList<int>, order);
        QSignalSpy versions(cache, &MenuCacheService::versionChanged);

        awaitTask(cache->_fetchAll(std::nullopt, priority ? std::optional(priority) : std::nullopt));

        const ExpectedRun expected = expectedRun(shop, order);
        QCOMPARE(pageLines(pageRequests()), expected.requests);
        QCOMPARE(cache->keys(), expected.keys);
        // Every stored page raises the version once, so the signal count must match the number of
        // stores expected for this order of phases.
        QCOMPARE(versions.size(), expected.stores);
        QCOMPARE(versions.constLast().constFirst().toInt(), cache->version());
        QVERIFY(!cache->isFetching());
        for (const int orderType : order) {
            const CategoryPage first = cache->getInitial(orderType);
            QVERIFY(first);
            // One object under both keys.
            QCOMPARE(cache->getCategory(orderType, (*first)["id"]), first);
            for (const Json& category : (*first)["available_categories"]) {
                const QString id = FakeMenu::idText(category["id"]);
                const CategoryPage page = cache->getCategory(orderType, category["id"]);
                // For delivery only the category that came with the first page is kept. Any other
                // category it lists must be absent.
                if (orderType == 3 && id != FakeMenu::idText((*first)["id"])) {
                    QVERIFY(!page);
                    continue;
                }
                verifyWhole(page, shopPage(shop, orderType, id));
                // Stops at the first bad page, since the failed check inside the helper did not
                // end this test.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void clearDuringRunStoresNothingStale_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<bool>("refetch");
        // Phase 1 is a request for an order type's first page, phase 2 a request for a category.
        // The hook tells them apart by whether category_id is present.
        QTest::newRow("clearAll during a first page") << 1 << false;
        QTest::newRow("clearAll during a category") << 2 << false;
        QTest::newRow("clearAndRefetch during a first page") << 1 << true;
        QTest::newRow("clearAndRefetch during a category") << 2 << true;
    }

    void clearDuringRunStoresNothingStale()
    {
        QFETCH(int, phase);
        QFETCH(bool, refetch);
        std::optional<QCoro::Task<bool>> refetched;
        int versionAtClear = -1;
        int requestsAtClear = -1;
        const ScopedHook hook = onPageRequest([&](const FakeHttpRequest& request, int index) {
            const int requestPhase = request.queryValue(u"category_id") ? 2 : 1;
            // Acts once, on the first request of the wanted phase. Without the version check the
            // new run's own requests would clear the cache again.
            if (versionAtClear >= 0 || requestPhase != phase)
                return;
            versionAtClear = cache->version();
            // The index starts at 0, so adding 1 counts the current request too. If the clear
            // comes at index 2, three requests belong to the old run and the new run's begin at
            // position 3.
            requestsAtClear = index + 1;
            // The given-up run's answer comes while the new run works through its lists.
            injectPageFault(FakeFault::delayed(100ms));
            // Injected second, so it applies after the slow answer above. At 20 ms an answer, the
            // new run can be several requests in when the old answer arrives at 100 ms.
            injectPageFault(FakeFault::delayed(20ms), 100);
            if (refetch)
                refetched = cache->clearAndRefetch(2);
            else
                cache->clearAll();
        });

        awaitTask(cache->_fetchAll());

        QVERIFY(versionAtClear >= 0);
        if (!refetch) {
            QCOMPARE(cache->keys(), QStringList());
            // The version was noted before the clear, so this shows two things: clearing does not
            // raise it, and the old run's late answer stored nothing.
            QCOMPARE(cache->version(), versionAtClear);
            QCOMPARE(pageRequests().size(), requestsAtClear);
            QVERIFY(!cache->isFetching());
            return;
        }
        QVERIFY(awaitTask(std::move(*refetched)));
        // The awaited task ends when the first page is ready, while the run may still be fetching
        // the categories. The lists are compared only after it is over.
        QTRY_VERIFY(!cache->isFetching());
        // Only the new run's pages: dine-in first, each stored once.
        const ExpectedRun expected = expectedRun(shop, {2, 1});
        QCOMPARE(pageLines(pageRequests().mid(requestsAtClear)), expected.requests);
        QCOMPARE(cache->keys(), expected.keys);
        // Had the old run stored even one page after the clear, the difference would be greater
        // than the new run's own number of stores.
        QCOMPARE(cache->version() - versionAtClear, expected.stores);
    }

    void neverTwoRunsAtOnce()
    {
        std::optional<QCoro::Task<bool>> refetched;
        // Index 0 is the old run's first request, where the refetch starts a second run. Index 1
        // is then the new run's first request, held back for 500 ms.
        const ScopedHook hook = onPageRequest([&](const FakeHttpRequest&, int index) {
            if (index == 0)
                refetched = cache->clearAndRefetch(1);
            // The new run's first answer comes late, so the given-up run ends while it is busy.
            if (index == 1)
                injectPageFault(FakeFault::delayed(500ms));
        });

        const QCoro::Task<> givenUp = cache->_fetchAll();
        QTRY_VERIFY(givenUp.isReady());

        QVERIFY(refetched);
        QVERIFY(!refetched->isReady());
        // The old run has ended by now, and its ending must not reset the busy state, which
        // belongs to the new run.
        QVERIFY(cache->isFetching());
        const QCoro::Task<> turnedAway = cache->_fetchAll();
        // Ready at once: a call made while a run is busy returns without waiting or fetching. The
        // request list at the end confirms that it asked for nothing.
        QVERIFY(turnedAway.isReady());
        QVERIFY(awaitTask(std::move(*refetched)));
        QTRY_VERIFY(!cache->isFetching());
        QCOMPARE(pageLines(pageRequests().mid(1)), expectedRun(shop, {1, 2}).requests);
    }

    void waitBegunBeforeClearEnds_data()
    {
        QTest::addColumn<int>("refetchOrderType");
        QTest::newRow("clearAll") << 0;
        QTest::newRow("clearAndRefetch takeaway") << 1;
        QTest::newRow("clearAndRefetch dine-in") << 2;
    }

    void waitBegunBeforeClearEnds()
    {
        QFETCH(int, refetchOrderType);
        // No first page can arrive while this fault lasts, so the waits below can end only through
        // the clear.
        injectPageFault(FakeFault::stalled(), FakeHttpServer::kUntilCleared);
        // Kept in the member list because it is still stuck when the test returns. The cleanup
        // waits for it there.
        runs.push_back(cache->_fetchAll());
        // Makes sure the run has a request under way before the waits begin, so that the clear
        // really interrupts something.
        QTRY_COMPARE(pageRequests().size(), 1);
        QCoro::Task<bool> takeaway = cache->waitUntilFirstCategoryReady(1);
        QCoro::Task<bool> dineIn = cache->waitUntilFirstCategoryReady(2);
        QVERIFY(!takeaway.isReady());
        QVERIFY(!dineIn.isReady());

        std::optional<QCoro::Task<bool>> refetched;
        // Order type 0 is never fetched. It marks the row that clears without starting a new run.
        if (refetchOrderType)
            refetched = cache->clearAndRefetch(refetchOrderType);
        else
            cache->clearAll();

        QTRY_VERIFY(takeaway.isReady() && dineIn.isReady());
        // Waiters are let go with false, even those for the order type that is fetched again. They
        // don't carry over to the new run.
        QVERIFY(!awaitTask(std::move(takeaway)));
        QVERIFY(!awaitTask(std::move(dineIn)));
        // Waits begun after the clear follow the new signals.
        QVERIFY(!cache->waitUntilFirstCategoryReady(1).isReady());
    }

    void readinessFollowsTheFirstPages()
    {
        // Dine-in's first page never comes.
        const ScopedHook hook = onPageRequest([&](const FakeHttpRequest& request, int) {
            if (request.queryValue(u"order_type") == QStringLiteral("2"))
                injectPageFault(FakeFault::stalled());
        });
        // This wait begins before any run exists, and the run started afterwards has to answer it.
        QCoro::Task<bool> takeaway = cache->waitUntilFirstCategoryReady(1);
        runs.push_back(cache->_fetchAll());

        QVERIFY(awaitTask(std::move(takeaway)));
        // The cache as a whole is ready with takeaway's first page alone, while dine-in on its own
        // is not.
        QVERIFY(cache->isReady());
        QVERIFY(!cache->isFirstCategoryReady(2));
        QVERIFY(!cache->waitUntilFirstCategoryReady(2).isReady());
        // Delivery has no readiness signal: nothing to wait for.
        QCoro::Task<bool> delivery = cache->waitUntilFirstCategoryReady(3);
        QVERIFY(delivery.isReady());
        QVERIFY(!awaitTask(std::move(delivery)));
    }

    void pageCapHolds_data()
    {
        QTest::addColumn<QString>("backendSays");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("more");
        // Taken from the store and not written as a number, so the row stays right when the demo
        // menu grows.
        const int pizzas = shopPage(shop, 1, QStringLiteral("19"))["pagination"]["total"].get<int>();
        // Each answer holds one item and claims there is more. The number of items thus equals the
        // number of pages fetched, and the flag stays true because the category was cut short.
        QTest::newRow("has_more on every page: stops at the cap")
            << "endless" << MenuCacheService::maxResultPages << MenuCacheService::maxResultPages << true;
        QTest::newRow("an empty page ends it, whatever it says") << "empty" << 1 << 0 << false;
        // The failure costs only the second page: the 30 items of the first are kept, and its flag
        // still tells the reader that the category is incomplete.
        QTest::newRow("a failed second page keeps the first and its pagination") << "second fails" << 2 << 30 << true;
        QTest::newRow("a category gathered whole says no more")
            << "shop" << resultPages(shop, 1, QStringLiteral("19")) << pizzas << false;
    }

    void pageCapHolds()
    {
        QFETCH(QString, backendSays);
        QFETCH(int, requests);
        QFETCH(int, items);
        QFETCH(bool, more);
        const Json item = {{"id", 1}, {"name", "Bread"}, {"price", 1.5}};
        // Every page built here claims more to come, so in the endless and empty cases the cache
        // has to stop by its own rule.
        const auto page = [](Json items) {
            return BackendEnvelope::success({{"id", 19}, {"name", "Pizzas"}, {"available_categories", Json::array()},
                                             {"items", std::move(items)}, {"combos", Json::array()},
                                             {"pagination", {{"has_more", true}}}});
        };
        if (backendSays == "endless")
            injectPageFault(FakeFault::answer(page(Json::array({item}))), FakeHttpServer::kUntilCleared);
        if (backendSays == "empty")
            injectPageFault(FakeFault::answer(page(Json::array())), FakeHttpServer::kUntilCleared);
        const ScopedHook hook = onPageRequest([&](const FakeHttpRequest&, int index) {
            if (backendSays == "second fails" && index == 1)
                kiosk.backend->failNext(kPages, 500, QStringLiteral("Server Error"));
        });

        // Calls the fetch of a single category directly, outside a run, with a predicate that
        // answers false throughout. No other request can enter the counts.
        const CategoryPage result = awaitTask(cache->_fetchPaginatedCategory(1, Json(19), [] { return false; }));

        QVERIFY(result);
        QCOMPARE(pageRequests().size(), requests);
        QCOMPARE(int((*result)["items"].size()), items);
        QCOMPARE(hasMore(result), more);
    }

    // A later run whose fetch of a category breaks off after its first result page keeps the whole
    // page an earlier run stored: the menu may be showing every item of it.
    void aBrokenRefreshKeepsTheWholePage_data()
    {
        QTest::addColumn<bool>("firstCategory");
        QTest::newRow("the first page of an order type") << true;
        QTest::newRow("another category") << false;
    }

    void aBrokenRefreshKeepsTheWholePage()
    {
        QFETCH(bool, firstCategory);
        const QString big = QStringLiteral("19");
        DemoStore store = shop;
        if (firstCategory) {
            Json& categories = store.categories;
            const auto entry = std::find_if(categories.begin(), categories.end(),
                                            [&big](const Json& category) { return FakeMenu::idText(category["id"]) == big; });
            // Copied before the erase, which makes the iterator invalid. Category 19 then goes
            // back in at the front, so it becomes the one delivered with the first page.
            const Json moved = *entry;
            categories.erase(entry);
            categories.insert(categories.begin(), moved);
        }
        serve(store);
        awaitTask(cache->_fetchAll());
        const CategoryPage whole = cache->getCategory(1, Json(19));
        verifyWhole(whole, shopPage(store, 1, big));
        // Compares pointers. The big category is also the initial page only in the row that moved
        // it to the front.
        QCOMPARE(cache->getInitial(1) == whole, firstCategory);

        // A first page is requested without a category_id, so the hook looks for an empty text in
        // that case and for 19 in the other.
        const QString askedFor = firstCategory ? QString() : big;
        int failed = 0;
        // Set only after the first run has completed, so the failure hits page 3 of the second run
        // and the whole page is already in the cache.
        const ScopedHook hook = onPageRequest([&](const FakeHttpRequest& request, int) {
            if (request.queryValue(u"order_type") == QStringLiteral("1") && request.queryValue(u"page") == QStringLiteral("3")
                && request.queryValue(u"category_id").value_or(QString()) == askedFor) {
                ++failed;
                kiosk.backend->failNext(kPages, 500, QStringLiteral("Server Error"));
            }
        });
        awaitTask(cache->_fetchAll());

        // Makes sure the fault was really met. If page 3 were never requested, the checks below
        // would pass without showing anything.
        QCOMPARE(failed, 1);
        // Shared pointers are compared by address, so this proves that the earlier page object
        // itself is still stored, not a new one with the same content.
        QCOMPARE(cache->getCategory(1, Json(19)), whole);
        QCOMPARE(cache->getInitial(1) == whole, firstCategory);
    }

    void aCategoryKeepsNoMoreItemsThanItsBound()
    {
        Json items = Json::array();
        // One answer carries twice as many items as the cache keeps, so the bound has to cut
        // within a page and not only between pages.
        for (int id = 1; id <= 2 * MenuCacheService::maxItemsPerCategory; ++id)
            items.push_back({{"id", id}, {"name", "Bread"}, {"price", 1.5}});
        injectPageFault(FakeFault::answer(BackendEnvelope::success(
                            {{"id", 19}, {"items", items}, {"pagination", {{"has_more", true}}}})),
                        FakeHttpServer::kUntilCleared);

        const CategoryPage result = awaitTask(cache->_fetchPaginatedCategory(1, Json(19), [] { return false; }));

        QVERIFY(result);
        // The answer claims more pages, but the bound is already reached, so no second request
        // follows.
        QCOMPARE(pageRequests().size(), 1);
        QCOMPARE(int((*result)["items"].size()), MenuCacheService::maxItemsPerCategory);
    }

    // Categories of nearly 2 MB each: the cache takes what its memory budget allows, then the run
    // stops asking.
    void aRunStopsWhenTheCacheIsFull()
    {
        Json categories = Json::array();
        for (int id = 1; id <= 100; ++id)
            categories.push_back({{"id", id}, {"name", "Big"}});
        const Json first = {{"id", 1}, {"available_categories", categories}, {"items", Json::array()}};
        const Json big = {{"id", 2}, {"items", Json::array({{{"id", 1}, {"name", std::string(1900000, 'a')}}})}};
        // The first two answers are the first pages of the two order types. Every request after
        // them is for a category and gets the large page.
        injectPageFault(FakeFault::answer(BackendEnvelope::success(first)), 2);
        injectPageFault(FakeFault::answer(BackendEnvelope::success(big)), FakeHttpServer::kUntilCleared);

        awaitTask(cache->_fetchAll());

        const qsizetype asked = pageRequests().size();
        // The number of such names that fit in the budget. It leaves out the rest of each page and
        // the way the cache counts memory, so the check below allows a range.
        const qsizetype fitting = MenuCacheService::maxCachedBytes / 1900000;
        // With a budget that fitted 10 names, between 12 and 22 requests would pass. Both order
        // types together list 200 categories, so a run that ignored the budget would go far beyond
        // that.
        QVERIFY2(asked >= 2 + fitting && asked <= 2 + 2 * fitting, qPrintable(QString::number(asked)));
        QVERIFY(cache->cachedBytes() <= MenuCacheService::maxCachedBytes);
        QVERIFY(cache->keys().size() >= fitting);
    }

    // A fault mended here: one first page listing 100 000 categories made 92 835 requests in 60 s
    // when each failed, and grew the cache by 20 MB a second when each answered.
    void aHugeListOfCategoriesIsFollowedWithinBounds_data()
    {
        QTest::addColumn<QString>("categories");
        QTest::addColumn<bool>("answered");
        QTest::newRow("100 000 categories, each refused") << "distinct" << false;
        QTest::newRow("100 000 categories, each answered") << "distinct" << true;
        QTest::newRow("one category listed 100 000 times, refused") << "repeated" << false;
    }

    void aHugeListOfCategoriesIsFollowedWithinBounds()
    {
        QFETCH(QString, categories);
        QFETCH(bool, answered);
        Json listed = Json::array();
        // Distinct ids begin at 2, because 1 is the category the first page itself delivers. The
        // repeated case lists id 2 every time.
        for (int i = 0; i < 100000; ++i)
            listed.push_back({{"id", categories == "distinct" ? i + 2 : 2}});
        const FakeFault first = FakeFault::answer(BackendEnvelope::success(
            {{"id", 1}, {"available_categories", listed}, {"items", Json::array({{{"id", 1}}})}}));
        const FakeFault other = answered ? FakeFault::answer(BackendEnvelope::success({{"id", 2}, {"items", Json::array({{{"id", 1}}})}}))
                                         : FakeFault::answer(BackendEnvelope::failure(404, QStringLiteral("Category not found.")));
        // A quarter of a second of kiosk time passes in 12.5 ms; a request's 60 s in 3 s, so none is
        // tried twice on a loaded machine.
        Clock::setTimeScale(20);
        QList<qint64> sentAt;
        const ScopedHook hook = onPageRequest([&](const FakeHttpRequest& request, int) {
            // Read from the same scaled clock the cache runs on, so the gaps checked at the end
            // are in kiosk time.
            sentAt.append(Clock::monotonicMs());
            // One fault for each request, chosen by its kind: a first page gets the huge list, a
            // category gets the row's answer or refusal.
            injectPageFault(request.queryValue(u"category_id") ? other : first);
        });

        awaitTask(cache->_fetchAll());

        const QStringList lines = pageLines(pageRequests());
        // A category listed many times is fetched once per order type. Distinct ones are cut at
        // the limit for a run.
        const qsizetype perOrderType = categories == "distinct" ? MenuCacheService::maxCategoriesPerRun : 1;
        // Two first pages plus the categories of both order types. In the repeated case that makes
        // 2 + 2 * 1, so 4 requests for 100 000 entries.
        QCOMPARE(lines.size(), 2 + 2 * perOrderType);
        // As a set the requests are as many as in the list, so none was sent twice, not even after
        // a refusal.
        QCOMPARE(QSet<QString>(lines.begin(), lines.end()).size(), lines.size());
        // For each order type: one key for the initial page, one for the category it delivers, and
        // one for every further category up to the limit.
        QVERIFY(cache->keys().size() <= 2 * (2 + MenuCacheService::maxCategoriesPerRun));
        // The first requests may go out in a burst. From there on each must keep its distance from
        // the one before it.
        for (qsizetype i = MenuCacheService::burstRequests; i < sentAt.size(); ++i)
            QVERIFY(sentAt[i] - sentAt[i - 1] >= MenuCacheService::requestSpacing.count());
    }

    void awaitInFlightGivesPageOrNone_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("the fetched page") << "fetched";
        QTest::newRow("none when the fetch fails") << "failed";
        QTest::newRow("none when a clear gives the run up") << "cleared";
    }

    void awaitInFlightGivesPageOrNone()
    {
        QFETCH(QString, outcome);
        // Before any run nothing is being fetched, so there is no task to wait for. The same must
        // hold again once the run is over.
        QVERIFY(!cache->awaitInFlight(1, Json(12)));
        std::optional<QCoro::Task<CategoryPage>> waiting;
        std::optional<QCoro::Task<CategoryPage>> alsoWaiting;
        const ScopedHook hook = onPageRequest([&](const FakeHttpRequest& request, int) {
            if (request.queryValue(u"order_type") != QStringLiteral("1") ||
                request.queryValue(u"category_id") != QStringLiteral("12"))
                return;
            // The text form of the id names the same category.
            waiting = cache->awaitInFlight(1, Json("12"));
            alsoWaiting = cache->awaitInFlight(1, Json(12));
            // Set while the request is waiting for its answer, so this very fetch fails, with both
            // waiters already attached.
            if (outcome == "failed")
                kiosk.backend->failNext(kPages, 500, QStringLiteral("Server Error"));
            if (outcome == "cleared")
                cache->clearAll();
        });

        awaitTask(cache->_fetchAll());

        QVERIFY(waiting && alsoWaiting);
        const CategoryPage page = awaitTask(std::move(*waiting));
        // In the failed and cleared cases both sides are null, so the comparison holds there too.
        // The next check tells those rows from the fetched one.
        QCOMPARE(page, cache->getCategory(1, Json(12)));
        QCOMPARE(bool(page), outcome == "fetched");
        // Every waiter reads the page.
        QCOMPARE(awaitTask(std::move(*alsoWaiting)), page);
        // The entry is removed whatever the outcome. A leftover one would make later callers wait
        // on a fetch that has ended.
        QVERIFY(!cache->awaitInFlight(1, Json(12)));
    }

    void refreshesEvery60sAndATickDuringARunDoesNothing()
    {
        DemoStore handMade = shop;
        // Keeps the first eight categories, and below only products with an id under 1000. A
        // smaller shop makes a run short enough for several to fit into the test.
        handMade.categories = Json(shop.categories.begin(), shop.categories.begin() + 8);
        handMade.products = Json::array();
        for (const Json& product : shop.products) {
            if (product["id"].get<int>() < 1000)
                handMade.products.push_back(product);
        }
        serve(handMade);
        // 60 s pass in 600 ms; the first run's answers come slowly, so a tick falls while it is busy.
        Clock::setTimeScale(100);
        // Eight answers of 100 ms take at least 800 ms when requested one after another, longer
        // than the 600 ms between ticks.
        injectPageFault(FakeFault::delayed(100ms), 8);

        cache->start();

        const QStringList run = expectedRun(handMade, {1, 2}).requests;
        // More than two full runs' worth of requests means that a third has begun, so the two
        // before it can be compared whole.
        QTRY_VERIFY_WITH_TIMEOUT(pageRequests().size() > 2 * run.size(), 10000);
        const QStringList lines = pageLines(pageRequests());
        QCOMPARE(lines.mid(0, run.size()), run);
        // The second run follows the first without a gap. A tick that started a run in the middle
        // of another would have mixed its requests into these lists.
        QCOMPARE(lines.mid(run.size(), run.size()), run);
        // Stops the timer, so that no further tick starts a run while the cleanup is waiting.
        cache->stop();
    }

    // Staff changed the menu here: no page is served as it was, and the pages come again.
    void aChangeMadeHereDropsThePagesAndFetchesThemAgain()
    {
        awaitTask(cache->_fetchAll());
        const QStringList keys = cache->keys();
        const qsizetype requests = pageRequests().size();
        QSignalSpy changedHere(cache, &MenuCacheService::changedHere);

        cache->refreshAfterChangeHere();

        QCOMPARE(changedHere.size(), 1);
        // The event loop has not run since the call, so the pages are dropped within it and not
        // when the new ones arrive.
        QCOMPARE(cache->keys(), QStringList());
        QVERIFY(!cache->getInitial(1));
        QVERIFY(awaitTask(cache->waitUntilFirstCategoryReady(1)));
        // The first category is ready well before the run is over, so the test waits for the end
        // before comparing all keys.
        QTRY_VERIFY_WITH_TIMEOUT(!cache->isFetching(), 30000);
        QCOMPARE(cache->keys(), keys);
        // Skips the requests of the first run. The new run uses the usual order, takeaway and then
        // dine-in.
        QCOMPARE(pageLines(pageRequests().mid(requests)), expectedRun(shop, {1, 2}).requests);
    }

    void injectReplacesAndRaisesTheVersion()
    {
        QSignalSpy versions(cache, &MenuCacheService::versionChanged);
        const Json page = {{"id", 7}, {"name", "Specials"}, {"items", Json::array()}};

        cache->injectCategoryCache(1, Json(7), page);
        // The id as text leads to the same key as the number, so this replaces the first page and
        // doesn't add a second. The version still goes up for each call.
        cache->injectCategoryCache(1, Json("7"), page);

        QCOMPARE(versions.size(), 2);
        QCOMPARE(versions.constLast().constFirst().toInt(), cache->version());
        QCOMPARE(cache->keys(), QStringList{"cat_1_7"});
        QVERIFY(*cache->getCategory(1, Json("7")) == page);
        // Storing a category does not make it the initial page of its order type.
        QVERIFY(!cache->getInitial(1));
    }

    void theDemoShopIsLargeAndEveryItemReads()
    {
        awaitTask(cache->_fetchAll());

        QSet<QString> categories;
        QMap<int, QSet<QString>> categoriesOf;
        QSet<int> productIds;
        QList<MenuProductPtr> products;
        size_t items = 0;
        for (const int orderType : {1, 2}) {
            const CategoryPage initial = cache->getInitial(orderType);
            for (const Json& category : (*initial)["available_categories"]) {
                const CategoryPage page = cache->getCategory(orderType, category["id"]);
                QVERIFY(page);
                categories.insert(FakeMenu::idText(category["id"]));
                categoriesOf[orderType].insert(FakeMenu::idText(category["id"]));
                for (const char* list : {"items", "combos"}) {
                    // Counts the raw entries before parsing. Each entry should give one product,
                    // so a difference between the two totals means that some could not be read.
                    items += (*page)[list].size();
                    for (const MenuProductPtr& product : parseMenuProducts((*page)[list])) {
                        products.append(product);
                        // Products without an id all fall on 0 and add at most one to the set, so
                        // they cannot lift the count to the required 500.
                        productIds.insert(product->id.value_or(0));
                    }
                }
            }
        }

        QCOMPARE(size_t(products.size()), items);
        QVERIFY2(categories.size() >= 20, qPrintable(QString::number(categories.size())));
        QVERIFY2(productIds.size() >= 500, qPrintable(QString::number(productIds.size())));
        // Takeaway and dine-in must offer different categories, or tests that mix up the two order
        // types could still pass.
        QVERIFY(categoriesOf[1] != categoriesOf[2]);
        // Answers whether at least one product passes the given test. The checks below make sure
        // the demo shop has every kind of option, so tests built on it don't run on an empty case.
        const auto some = [&products](const std::function<bool(const MenuProduct&)>& test) {
            return std::any_of(products.begin(), products.end(), [&test](const MenuProductPtr& p) { return test(*p); });
        };
        // The add-on is tested for presence first, because products without options have none to
        // look into.
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->sizes.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->spicyGroups.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->crustGroups.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->customizeGroups.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->extraIngredients.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->chooseGroups.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->sides.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.addon && !p.addon->drinks.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.isCombo && !p.comboGroups.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return !p.suggestions.isEmpty(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.strikePrice.has_value(); }));
        QVERIFY(some([](const MenuProduct& p) { return p.availableTimeEnabled && !p.timingSlots.isEmpty(); }));
    }
};

QTEST_GUILESS_MAIN(TestMenuCacheService)
#include "tst_menu_cache_service.moc"
