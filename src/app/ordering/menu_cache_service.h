#pragma once

#include "core/base/json.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QJSEngine;

// A one-shot completion, completed once with a page or none; waiting on a completed one returns
// at once. Waiters share it, so one the cache has dropped still reaches them when completed.
class MenuCacheSignal : public QObject
{
    Q_OBJECT

public:
    using Page = std::shared_ptr<const Json>;

    bool isCompleted() const { return m_completed; }
    // The first call completes it; later calls change nothing.
    void complete(Page page = nullptr);
    static QCoro::Task<Page> wait(std::shared_ptr<MenuCacheSignal> signal);

signals:
    void completed();

private:
    bool m_completed = false;
    Page m_page;
};

// The background pre-cache of menu category pages per order type, so the menu opens and switches
// categories without waiting for the backend. A page (`CategoryPage`) is the data object of
// "menu/category-items" for one category with the items of all its result pages, kept as JSON: the
// menu screen parses it. Keys: "init_<order type>" (first page) and "cat_<order type>_<category id>".
class MenuCacheService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    // A cached page, shared read-only so readers never copy a whole category; null is none.
    using CategoryPage = MenuCacheSignal::Page;

    static constexpr int perPage = 30;
    // A category that keeps saying "has_more" stops here (1 500 items at 30 a page).
    static constexpr int maxResultPages = 50;
    // A category keeps no more items than that, however many a page lists.
    static constexpr int maxItemsPerCategory = maxResultPages * perPage;
    // What the cached pages may take in memory, roughly; a run that would pass it stops. A whole
    // menu takes a few megabytes.
    static constexpr qint64 maxCachedBytes = 64 * 1024 * 1024;
    static constexpr std::chrono::seconds refreshInterval{60};
    // A run follows at most this many other categories of an order type, each once.
    static constexpr int maxCategoriesPerRun = 100;
    // A run's first requests leave at once, each later one a spacing after the answer before it,
    // so a backend that lists a huge menu or fails every category is never flooded.
    static constexpr int burstRequests = 120;
    static constexpr std::chrono::milliseconds requestSpacing{250};

    static MenuCacheService* instance();
    static MenuCacheService* create(QQmlEngine*, QJSEngine*);

    // A run now (unless one is busy) and one at every 60 s tick, replacing an earlier timer.
    void start();
    void stop();
    // Drops every page and gives up the running fetch; waits on the dropped readiness signals end
    // as "not ready". Nothing is fetched until start().
    void clearAll();
    // Drops everything, starts a run with this order type first and completes when its first page is
    // settled: true when it is cached.
    QCoro::Task<bool> clearAndRefetch(int orderType);
    // Staff changed the menu on this kiosk (switched an item off or on, set its prices): any page,
    // of either order type, may list the item as it was, and so may the answers of a run under way.
    // Everything goes at once, so the menu reads the backend until a run started now has fetched
    // the pages again. The 60 s refresh, which brings changes made elsewhere, keeps its time.
    void refreshAfterChangeHere();

    CategoryPage getInitial(int orderType) const;
    CategoryPage getCategory(int orderType, const Json& categoryId) const;
    // The page of a pre-cache fetch of that category under way (none when it failed or was given
    // up); none at once when no such fetch is under way.
    std::optional<QCoro::Task<CategoryPage>> awaitInFlight(int orderType, const Json& categoryId);
    // A page the menu screen fetched itself; replaces any page there and raises the version.
    void injectCategoryCache(int orderType, const Json& categoryId, Json page);

    bool isFirstCategoryReady(int orderType) const;
    bool isReady() const { return isFirstCategoryReady(1); }
    // Completes when the order type's first page is settled (stored, given up, or dropped by a
    // clear): true when it is cached. At once for an order type that has no readiness signal.
    QCoro::Task<bool> waitUntilFirstCategoryReady(int orderType);

    int version() const { return m_version; }
    // The rough memory the cached pages take.
    qint64 cachedBytes() const;
    bool isFetching() const { return m_fetching; }
    QStringList keys() const { return m_cache.keys(); }

    // One fetch run; without a generation it takes the current one, without a priority order type
    // it fetches order type 1 first.
    QCoro::Task<> _fetchAll(std::optional<int> generation = std::nullopt,
                            std::optional<int> priorityOrderType = std::nullopt);
    // One category (the first one of the order type without an id), gathered over its result pages.
    QCoro::Task<CategoryPage> _fetchPaginatedCategory(int orderType, std::optional<Json> categoryId,
                                                      std::function<bool()> cancelled);

signals:
    void versionChanged(int version);
    // After refreshAfterChangeHere: what was fetched before it is stale, search results too.
    void changedHere();

private:
    explicit MenuCacheService(QObject* parent = nullptr);

    static QString initKey(int orderType);
    // Ids by their text form: 7 and "7" are the same category.
    static QString categoryKey(int orderType, const Json& categoryId);

    // A category's pages as a run gathers them; `broken` when a result page after the first failed.
    struct GatheredPages
    {
        CategoryPage page;
        bool broken = false;
    };
    QCoro::Task<GatheredPages> _gatherPages(int orderType, std::optional<Json> categoryId,
                                            std::function<bool()> cancelled);
    // What a run stores under the key: the page it gathered, or the page already there when the
    // gathering broke off and would take back items the menu may be showing.
    CategoryPage _pageToStore(const QString& key, const GatheredPages& gathered) const;

    // Phase 1: the first page of each order type, so the menu can open.
    QCoro::Task<> _fetchFirstPages(QList<int> order, std::function<bool()> cancelled);
    // False when the cache has no room for it.
    bool _storeFirstPage(int orderType, const CategoryPage& page);
    // Phase 2: the other categories of order types 1 and 2.
    QCoro::Task<> _fetchPendingCategories(QList<int> order, std::function<bool()> cancelled);
    void _raiseVersion();
    // Waits until the run's next request may leave.
    QCoro::Task<> _awaitTurn();
    // Caches the page under the key when it fits the memory budget; false when it does not.
    bool _store(const QString& key, const CategoryPage& page);
    QCoro::Task<> _refetchAfterChangeHere();
    // The shared steps of both clears; returns the readiness signals they dropped.
    QList<std::shared_ptr<MenuCacheSignal>> _dropEverything();

    QMap<QString, CategoryPage> m_cache;
    // The rough size of each cached page, counted once for a page kept under two keys.
    QMap<QString, qint64> m_pageBytes;
    int m_generation = 0;
    int m_version = 0;
    QMap<int, QList<Json>> m_pendingCategories;
    std::unique_ptr<QTimer> m_refreshTimer;
    bool m_fetching = false;
    int m_runRequests = 0;
    qint64 m_lastAnswerMs = 0;
    QMap<int, std::shared_ptr<MenuCacheSignal>> m_firstCategoryReady;
    QMap<QString, std::shared_ptr<MenuCacheSignal>> m_inFlight;
};
