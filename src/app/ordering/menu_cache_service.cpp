/*
 * Keeps menu category pages in memory and refreshes them in runs started by a timer or a clear. In
 * a run, phase 1 stores the first page of each order type, completes its readiness signal and
 * lists the other categories; phase 2 then fetches those one by one. Both phases join result pages
 * through _gatherPages, within the limits. A clear raises the generation number, and a run
 * compares it with its own after waiting, so late answers are dropped. Signals let callers wait
 * for a first page or for a category under way.
 */
#include "ordering/menu_cache_service.h"

#include "core/base/item_fields.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"

#include <QDebug>
#include <QQmlEngine>
#include <QSet>

#include <qcoro/qcorosignal.h>

namespace {

// Only these order types are pre-cached by the periodic runs; they alone have readiness signals
// and lists of categories to fetch.
constexpr int kPreCachedOrderTypes[] = {1, 2};

void logCache(const QString& line)
{
    qInfo().noquote() << "[MenuCache] " + line;
}

// The order types of a run: the priority first, then order type 1 (or 2 when 1 is the priority).
QList<int> runOrder(std::optional<int> priority)
{
    // Priority 2 gives 2, 1. A priority outside the pre-cached types, such as 3, gives 3, 1, so
    // that run leaves order type 2 out.
    if (!priority)
        return {1, 2};
    return {*priority, *priority == 1 ? 2 : 1};
}

// Roughly what a value takes in memory: its text and the bookkeeping of each value and member.
qint64 approximateBytes(const Json& value)
{
    // An estimate for the memory budget, not a measurement: {"id": 7} counts 16 for the object, 48
    // + 2 for the member and its key, and 16 for the number, 82 in all.
    constexpr qint64 perValue = 16;
    constexpr qint64 perMember = 48;
    switch (value.type()) {
    case Json::value_t::object: {
        qint64 bytes = perValue;
        for (const auto& [key, member] : value.items())
            bytes += perMember + qint64(key.size()) + approximateBytes(member);
        return bytes;
    }
    case Json::value_t::array: {
        qint64 bytes = perValue;
        for (const Json& entry : value)
            bytes += approximateBytes(entry);
        return bytes;
    }
    case Json::value_t::string:
        return 2 * perValue + qint64(value.get_ref<const std::string&>().size());
    default:
        return perValue;
    }
}

int itemCount(const Json& page)
{
    const Json* items = item_fields::valueAt(page, "items");
    return items && items->is_array() ? int(items->size()) : 0;
}

// Clears the busy flag when a run ends, also by an exception, but only for the run of the current
// generation: a run a clear has given up must not free the flag of the run that replaced it.
class BusyFlagRelease
{
public:
    BusyFlagRelease(bool& fetching, const int& currentGeneration, int runGeneration)
        : m_fetching(fetching), m_current(currentGeneration), m_run(runGeneration)
    {
    }
    ~BusyFlagRelease()
    {
        if (m_current == m_run)
            m_fetching = false;
    }
    BusyFlagRelease(const BusyFlagRelease&) = delete;
    BusyFlagRelease& operator=(const BusyFlagRelease&) = delete;

private:
    bool& m_fetching;
    // A reference, so the destructor compares with the generation at the end of the run and not
    // with the one at its start.
    const int& m_current;
    int m_run;
};

}  // namespace

void MenuCacheSignal::complete(Page page)
{
    if (m_completed)
        return;
    // The flag and the page are set before the signal goes out, so a waiter resumed by it already
    // finds the result.
    m_completed = true;
    m_page = std::move(page);
    emit completed();
}

QCoro::Task<MenuCacheSignal::Page> MenuCacheSignal::wait(std::shared_ptr<MenuCacheSignal> signal)
{
    // The signal fires once, so waiting on a completed one would never end. The shared pointer is
    // taken by value and keeps the object alive in the coroutine while it is suspended, even after
    // the cache has dropped it.
    if (!signal->isCompleted())
        co_await qCoro(signal.get(), &MenuCacheSignal::completed);
    // A copy: QCoro moves from an lvalue given to co_return, and every waiter reads this one.
    co_return MenuCacheSignal::Page(signal->m_page);
}

MenuCacheService::MenuCacheService(QObject* parent)
    : QObject(parent)
{
    for (const int orderType : kPreCachedOrderTypes) {
        // The entry itself matters, even with an empty list: _storeFirstPage collects categories
        // only for order types that have one.
        m_pendingCategories.insert(orderType, {});
        m_firstCategoryReady.insert(orderType, std::make_shared<MenuCacheSignal>());
    }
}

MenuCacheService* MenuCacheService::instance()
{
    // Created on first use and never deleted; C++ callers and QML get this same object.
    static auto* service = new MenuCacheService;
    return service;
}

MenuCacheService* MenuCacheService::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine would take ownership of the object and could delete it while C++
    // still uses it.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

QString MenuCacheService::initKey(int orderType)
{
    return QStringLiteral("init_%1").arg(orderType);
}

QString MenuCacheService::categoryKey(int orderType, const Json& categoryId)
{
    return QStringLiteral("cat_%1_%2").arg(orderType).arg(item_fields::textOf(categoryId));
}

void MenuCacheService::start()
{
    fireAndForget(_fetchAll());
    m_refreshTimer = std::make_unique<QTimer>();
    m_refreshTimer->setInterval(Clock::realMs(refreshInterval));
    // A tick that comes while a run is busy does nothing, because _fetchAll returns at once when
    // m_fetching is set.
    connect(m_refreshTimer.get(), &QTimer::timeout, this, [this] { fireAndForget(_fetchAll()); });
    m_refreshTimer->start();
}

void MenuCacheService::stop()
{
    // Ends only the timer; a run under way goes on until it finishes or a clear raises the
    // generation.
    m_refreshTimer.reset();
}

QList<std::shared_ptr<MenuCacheSignal>> MenuCacheService::_dropEverything()
{
    // From here on the cancelled() test of a running fetch is true. Its request is not aborted;
    // the run notices at its next check and throws the answer away.
    ++m_generation;
    m_cache.clear();
    m_pageBytes.clear();
    // The run that is given up still holds its own signal and completes it with no page, so
    // waiters from awaitInFlight are not left hanging.
    m_inFlight.clear();
    QList<std::shared_ptr<MenuCacheSignal>> dropped;
    for (const int orderType : kPreCachedOrderTypes) {
        dropped.append(m_firstCategoryReady.value(orderType));
        // Signals are one-shot, so later waits need fresh ones. The old ones are handed back
        // uncompleted, which lets the caller finish its own changes before any waiter resumes.
        m_firstCategoryReady.insert(orderType, std::make_shared<MenuCacheSignal>());
        m_pendingCategories.insert(orderType, {});
    }
    // The given-up run no longer frees the flag, so the clear does.
    m_fetching = false;
    return dropped;
}

void MenuCacheService::clearAll()
{
    const QList<std::shared_ptr<MenuCacheSignal>> dropped = _dropEverything();
    stop();
    logCache(QStringLiteral("All cache cleared."));
    // Nobody may wait on a signal that can no longer fire: earlier waits end as "not ready".
    for (const auto& signal : dropped)
        signal->complete();
}

QCoro::Task<bool> MenuCacheService::clearAndRefetch(int orderType)
{
    const QList<std::shared_ptr<MenuCacheSignal>> dropped = _dropEverything();
    // This works only after _dropEverything has cleared m_fetching, otherwise _fetchAll would
    // return at once. The run starts before the old signals complete, so resumed waiters find the
    // cache empty and the new run already under way.
    fireAndForget(_fetchAll(m_generation, orderType));
    for (const auto& signal : dropped)
        signal->complete();
    // Waits on the fresh signal, not on a dropped one; for an order type without a signal it
    // answers at once from the cache.
    co_return co_await waitUntilFirstCategoryReady(orderType);
}

void MenuCacheService::refreshAfterChangeHere()
{
    logCache(QStringLiteral("The menu changed here — fetching it again."));
    // A QCoro task runs up to its first suspension when called, so the old pages are already gone
    // when changedHere is emitted.
    fireAndForget(_refetchAfterChangeHere());
    emit changedHere();
}

QCoro::Task<> MenuCacheService::_refetchAfterChangeHere()
{
    co_await clearAndRefetch(1);
}

MenuCacheService::CategoryPage MenuCacheService::getInitial(int orderType) const
{
    return m_cache.value(initKey(orderType));
}

MenuCacheService::CategoryPage MenuCacheService::getCategory(int orderType, const Json& categoryId) const
{
    return m_cache.value(categoryKey(orderType, categoryId));
}

std::optional<QCoro::Task<MenuCacheService::CategoryPage>> MenuCacheService::awaitInFlight(int orderType,
                                                                                         const Json& categoryId)
{
    // Only phase 2 registers fetches here, so a first page being fetched in phase 1 is not found;
    // waitUntilFirstCategoryReady serves that case.
    const std::shared_ptr<MenuCacheSignal> signal = m_inFlight.value(categoryKey(orderType, categoryId));
    if (!signal)
        return std::nullopt;
    return MenuCacheSignal::wait(signal);
}

void MenuCacheService::injectCategoryCache(int orderType, const Json& categoryId, Json page)
{
    const QString key = categoryKey(orderType, categoryId);
    // Measured before the page is moved away in the next statement. The size counts in
    // cachedBytes, so it lowers the room left for later runs.
    m_pageBytes.insert(key, approximateBytes(page));
    m_cache.insert(key, std::make_shared<const Json>(std::move(page)));
    _raiseVersion();
}

qint64 MenuCacheService::cachedBytes() const
{
    qint64 bytes = 0;
    for (const qint64 pageBytes : m_pageBytes)
        bytes += pageBytes;
    return bytes;
}

bool MenuCacheService::_store(const QString& key, const CategoryPage& page)
{
    const qint64 bytes = approximateBytes(*page);
    // The page being replaced is taken off first: with 60 MiB cached, swapping a 5 MiB page for
    // one of 8 MiB makes 63 MiB and fits under 64 MiB. When it does not fit, the old page stays.
    if (cachedBytes() - m_pageBytes.value(key) + bytes > maxCachedBytes) {
        logCache(QStringLiteral("Cache full (%1 bytes) — %2 not cached").arg(cachedBytes()).arg(key));
        return false;
    }
    m_cache.insert(key, page);
    m_pageBytes.insert(key, bytes);
    return true;
}

bool MenuCacheService::isFirstCategoryReady(int orderType) const
{
    return m_cache.contains(initKey(orderType));
}

QCoro::Task<bool> MenuCacheService::waitUntilFirstCategoryReady(int orderType)
{
    const std::shared_ptr<MenuCacheSignal> signal = m_firstCategoryReady.value(orderType);
    if (signal && !isFirstCategoryReady(orderType))
        co_await MenuCacheSignal::wait(signal);
    // The cache is asked again because the signal also completes when the first page failed or was
    // dropped, and it carries no page either way.
    co_return isFirstCategoryReady(orderType);
}

QCoro::Task<> MenuCacheService::_awaitTurn()
{
    // The count covers the whole run, across categories and order types, and _fetchAll resets it.
    // Requests 1 to 120 pass straight through and the 121st is the first that may wait.
    if (++m_runRequests <= burstRequests)
        co_return;
    // Time already spent since the last answer counts: with an answer at 10000 ms and the clock at
    // 10100, the wait is 10000 + 250 - 10100 = 150 ms.
    const qint64 wait = m_lastAnswerMs + requestSpacing.count() - Clock::monotonicMs();
    if (wait > 0)
        co_await Clock::sleep(Clock::Duration(wait));
}

void MenuCacheService::_raiseVersion()
{
    ++m_version;
    emit versionChanged(m_version);
}

QCoro::Task<MenuCacheService::CategoryPage> MenuCacheService::_fetchPaginatedCategory(
    int orderType, std::optional<Json> categoryId, std::function<bool()> cancelled)
{
    auto gathering = _gatherPages(orderType, std::move(categoryId), std::move(cancelled));
    const GatheredPages gathered = co_await std::move(gathering);
    // The broken flag is dropped here, so a caller gets a page cut short by a failure like a
    // complete one.
    co_return gathered.page;
}

MenuCacheService::CategoryPage MenuCacheService::_pageToStore(const QString& key, const GatheredPages& gathered) const
{
    const CategoryPage cached = m_cache.value(key);
    // A broken gathering is still used when nothing is cached, since some items are better than
    // none. When the first result page failed there is no page at all, and null tells the caller
    // to leave the cache as it is.
    if (!gathered.broken || !cached)
        return gathered.page;
    logCache(QStringLiteral("%1 keeps its cached page: a result page failed").arg(key));
    return cached;
}

QCoro::Task<MenuCacheService::GatheredPages> MenuCacheService::_gatherPages(int orderType,
                                                                            std::optional<Json> categoryId,
                                                                            std::function<bool()> cancelled)
{
    const QString shownId = categoryId ? item_fields::textOf(*categoryId) : QStringLiteral("first");
    // Pages are gathered only while they fit in what the cache has left.
    const qint64 room = maxCachedBytes - cachedBytes();
    qint64 gathered = 0;
    Json items = Json::array();
    // The first answer supplies everything but the items, such as the id, the category list and
    // the pagination; the joined items replace its own at the end.
    std::optional<Json> first;
    // Set only when the list came to its own end. Stopping at a limit or on a failure leaves it
    // false, and has_more then stays as the first answer gave it.
    bool whole = false;
    bool broken = false;
    int page = 1;
    while (!cancelled()) {
        if (page > maxResultPages) {
            logCache(QStringLiteral("cat=%1 ot=%2 still has more after %3 pages — stopping")
                    .arg(shownId)
                    .arg(orderType)
                    .arg(maxResultPages));
            break;
        }
        co_await _awaitTurn();
        // The turn may have taken a while, and a clear in the meantime makes the request
        // pointless.
        if (cancelled())
            break;
        KioskApi::QueryParams query{{QStringLiteral("order_type"), QString::number(orderType)},
                                    {QStringLiteral("per_page"), QString::number(perPage)},
                                    {QStringLiteral("page"), QString::number(page)}};
        if (categoryId)
            query.insert(QStringLiteral("category_id"), item_fields::textOf(*categoryId));
        auto request = KioskApi::get(QStringLiteral("menu/category-items"), std::move(query));
        std::optional<Json> answer = co_await std::move(request);
        // Taken for failed answers too, so failures are spaced like successes.
        m_lastAnswerMs = Clock::monotonicMs();
        if (cancelled() || !answer) {
            if (!first)
                co_return GatheredPages{};
            // If page 3 fails, the items of pages 1 and 2 are returned and marked broken, which
            // lets _pageToStore prefer a fuller cached page.
            broken = !answer;
            break;
        }
        if (!first)
            first = *answer;
        gathered += approximateBytes(*answer);
        const Json* pageItems = item_fields::valueAt(*answer, "items");
        const bool empty = !pageItems || !pageItems->is_array() || pageItems->empty();
        if (!empty) {
            for (const Json& item : *pageItems) {
                if (int(items.size()) == maxItemsPerCategory)
                    break;
                items.push_back(item);
            }
        }
        // Tested before the end of the list, so a category that reaches exactly 1500 items counts
        // as stopped at the limit and not as whole.
        if (int(items.size()) == maxItemsPerCategory || gathered > room) {
            logCache(QStringLiteral("cat=%1 ot=%2 passes the cache's bounds at page %3 — stopping")
                    .arg(shownId)
                    .arg(orderType)
                    .arg(page));
            break;
        }
        // Only a has_more that is exactly true asks for another page; a missing pagination object
        // or another value ends the list.
        const Json* pagination = item_fields::valueAt(*answer, "pagination");
        ++page;
        // An empty page ends the list whatever it says, so a backend cannot keep the run going.
        if (empty || !pagination || !pagination->is_object() || pagination->value("has_more", Json()) != true) {
            whole = true;
            break;
        }
    }
    if (!first)
        co_return GatheredPages{};
    (*first)["items"] = std::move(items);
    // The menu screen must not ask again for items the page already holds.
    const auto pagination = first->find("pagination");
    if (whole && pagination != first->end() && pagination->is_object())
        (*pagination)["has_more"] = false;
    co_return GatheredPages{std::make_shared<const Json>(std::move(*first)), broken};
}

QCoro::Task<> MenuCacheService::_fetchAll(std::optional<int> generation, std::optional<int> priorityOrderType)
{
    if (m_fetching)
        co_return;
    // Nothing suspends between the test and this line, so two calls on the same thread cannot both
    // start a run.
    m_fetching = true;
    m_runRequests = 0;
    // Fixed for the whole run: comparing the member with this copy is how the run learns that a
    // clear has replaced it.
    const int g = generation.value_or(m_generation);
    const BusyFlagRelease release(m_fetching, m_generation, g);
    const std::function<bool()> cancelled = [this, g] { return m_generation != g; };

    // A run that stopped early, for instance on a full cache, may have left categories here; they
    // are listed afresh from the new first pages.
    for (const int orderType : kPreCachedOrderTypes)
        m_pendingCategories.insert(orderType, {});
    const QList<int> order = runOrder(priorityOrderType);
    auto firstPages = _fetchFirstPages(order, cancelled);
    // All first pages come before any other category, so the menu can open for each order type in
    // the run as early as possible.
    co_await std::move(firstPages);
    auto categories = _fetchPendingCategories(order, cancelled);
    co_await std::move(categories);

    if (!cancelled())
        logCache(QStringLiteral("All done. Keys: [%1]").arg(m_cache.keys().join(QStringLiteral(", "))));
}

QCoro::Task<> MenuCacheService::_fetchFirstPages(QList<int> order, std::function<bool()> cancelled)
{
    for (const int t : order) {
        if (cancelled()) {
            logCache(QStringLiteral("Phase-1 cancelled (gen mismatch) for ot=%1").arg(t));
            co_return;
        }
        logCache(QStringLiteral("Phase-1: fetching first category for order_type=%1").arg(t));
        auto fetch = _gatherPages(t, std::nullopt, cancelled);
        const GatheredPages gathered = co_await std::move(fetch);
        // The answer may predate the clear, and storing it would put old items back into the
        // emptied cache.
        if (cancelled()) {
            logCache(QStringLiteral("Phase-1 result discarded (gen mismatch) for ot=%1").arg(t));
            co_return;
        }
        const CategoryPage page = _pageToStore(initKey(t), gathered);
        const std::shared_ptr<MenuCacheSignal> ready = m_firstCategoryReady.value(t);
        // Without a stored page the signal is completed all the same, so waiters end instead of
        // waiting for a later run. The list of categories stays empty, and phase 2 skips this
        // order type.
        if (!page || !_storeFirstPage(t, page)) {
            logCache(QStringLiteral("Phase-1 NULL for order_type=%1 — skip").arg(t));
            if (ready)
                ready->complete();
            continue;
        }
        if (ready && !ready->isCompleted()) {
            logCache(QStringLiteral("Phase-1 READY for order_type=%1 (first cat=%2, items=%3)")
                    .arg(t)
                    .arg(item_fields::textOf(page->value("id", Json())))
                    .arg(itemCount(*page)));
            // Completed after the page is stored, because a resumed waiter looks in the cache at
            // once.
            ready->complete();
        }
    }
}

bool MenuCacheService::_storeFirstPage(int orderType, const CategoryPage& page)
{
    if (!_store(initKey(orderType), page))
        return false;
    const Json* id = item_fields::valueAt(*page, "id");
    if (id) {
        // The same page: its memory is counted under its first key.
        const QString key = categoryKey(orderType, *id);
        // Both keys share one page object, so opening this category by its id needs no second
        // fetch; the size 0 keeps it from being counted twice.
        m_cache.insert(key, page);
        m_pageBytes.insert(key, 0);
    }
    _raiseVersion();

    // A priority order type outside the pre-cached ones has its first page stored but no further
    // categories collected.
    if (!m_pendingCategories.contains(orderType))
        return true;
    // Each category once, so one that fails is not asked for again in this run.
    QSet<QString> taken{id ? item_fields::textOf(*id) : QString()};
    QList<Json> pending;
    const Json* categories = item_fields::valueAt(*page, "available_categories");
    if (categories && categories->is_array()) {
        for (const Json& category : *categories) {
            const Json* categoryId = category.is_object() ? item_fields::valueAt(category, "id") : nullptr;
            // With 7 as the first page's category and a list of 7, 9, 9, only one 9 is kept.
            if (!categoryId || taken.contains(item_fields::textOf(*categoryId)))
                continue;
            if (pending.size() == maxCategoriesPerRun) {
                logCache(QStringLiteral("ot=%1 lists more than %2 categories — the menu fetches the rest itself")
                        .arg(orderType)
                        .arg(maxCategoriesPerRun));
                break;
            }
            taken.insert(item_fields::textOf(*categoryId));
            pending.append(category);
        }
    }
    m_pendingCategories.insert(orderType, pending);
    return true;
}

QCoro::Task<> MenuCacheService::_fetchPendingCategories(QList<int> order, std::function<bool()> cancelled)
{
    for (const int t : order) {
        // The list is read again on each pass, since a clear or a new run can change it while this
        // one is suspended.
        while (!m_pendingCategories.value(t).isEmpty()) {
            // Checked before taking: after a clear the list belongs to the run that replaced this one.
            if (cancelled()) {
                logCache(QStringLiteral("Phase-2 cancelled (gen mismatch) for ot=%1").arg(t));
                break;
            }
            // Taken off before the fetch, so a category that fails cannot hold up the loop. The
            // "id" is there because _storeFirstPage lists only categories that have one.
            const Json categoryId = m_pendingCategories[t].takeFirst()["id"];
            const QString id = item_fields::textOf(categoryId);
            const QString key = categoryKey(t, categoryId);
            const auto signal = std::make_shared<MenuCacheSignal>();
            // Registered before the request leaves, so a menu screen opening this category
            // meanwhile can join the fetch through awaitInFlight.
            m_inFlight.insert(key, signal);
            // Waiters get the page, or none when it failed or this run was given up; a later run
            // may have put its own signal under the key.
            const auto settle = [this, &key, &signal](const CategoryPage& result) {
                signal->complete(result);
                if (m_inFlight.value(key) == signal)
                    m_inFlight.remove(key);
            };
            logCache(QStringLiteral("Phase-2: pre-caching cat=%1 for ot=%2").arg(id).arg(t));
            GatheredPages gathered;
            try {
                auto fetch = _gatherPages(t, categoryId, cancelled);
                gathered = co_await std::move(fetch);
            } catch (...) {
                // Waiters are released before the exception goes on and ends the run; the busy
                // flag is then freed by BusyFlagRelease in _fetchAll.
                settle(nullptr);
                throw;
            }
            if (cancelled()) {
                settle(nullptr);
                continue;
            }
            const CategoryPage page = _pageToStore(key, gathered);
            if (page && !_store(key, page)) {
                // Full: the menu screen asks for the other categories itself.
                settle(nullptr);
                // Ends phase 2 for the remaining order types as well, as they share the same
                // memory budget.
                co_return;
            }
            if (page) {
                _raiseVersion();
                logCache(QStringLiteral("Phase-2 cached cat=%1 items=%2").arg(id).arg(itemCount(*page)));
            } else {
                // Nothing is stored or removed, so a page cached by an earlier run stays readable
                // although the waiters get none.
                logCache(QStringLiteral("Phase-2 NULL for cat=%1 ot=%2").arg(id).arg(t));
            }
            // Comes after storing, so a resumed waiter and the cache agree on the page.
            settle(page);
        }
    }
}
