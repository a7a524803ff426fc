// Loading, categories and paging of the menu screen.
#include "features/menu/takeaway_menu_screen.h"

#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/base/item_fields.h"
#include "shell/inactivity_service.h"
#include "core/backend/kiosk_api.h"
#include "ordering/menu_cache_service.h"
#include "core/base/fire_and_forget.h"

#include <QDebug>
#include <QTimer>

namespace {

// Fills the menu from category pages, taken from the cache where possible and from the backend
// otherwise. _applyResponse turns a page into categories, products, selection and paging;
// _showCategory chooses the source, and _loadMore appends further pages. Two counters guard
// replies that arrive late: m_selectionTag for category choices and m_productsTag for the product
// list a further page belongs to. After a load, a sweep or a cache update,
// _redirectIfEmptyCategory moves on from a category with nothing to show. Members are changed
// first and _rebuild is called afterwards.
const QString kCategoryItems = QStringLiteral("menu/category-items");
const QString kLoyaltyCategory = QStringLiteral("loyalty_price");

// The value under key, null when absent or when the page is not an object. A reference: pages are
// large, and their item lists are read on every rebuild.
const Json& fieldOf(const Json& object, const char* key)
{
    // Static, so the returned reference stays valid when the key is missing. A found value lives
    // inside the object passed in, so that object must outlive the reference.
    static const Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

int pageItemCount(const Json& page)
{
    const Json& items = fieldOf(page, "items");
    return items.is_array() ? int(items.size()) : 0;
}

bool isLoyaltyCategory(const Json& id)
{
    return id.is_string() && id.get<std::string>() == kLoyaltyCategory.toStdString();
}

// The log lines are put together outside the coroutines: GCC 12 cannot compile QStringLiteral
// inside one.
QString fetchingFirstPageLine(int orderType)
{
    return QStringLiteral("[Menu] _loadInitial: fetching order_type=%1 per_page=%2")
        .arg(orderType)
        .arg(TakeawayMenuScreenState::perPage);
}

QString firstPageResponseLine(const std::optional<Json>& page)
{
    return QStringLiteral("[Menu] _loadInitial: response=")
        + (page ? QStringLiteral("OK, items=%1").arg(pageItemCount(*page)) : QStringLiteral("NULL (timeout/error)"));
}

QString categoryRequestLine(const Json& id, int orderType, bool inFlight)
{
    const QString category = item_fields::textOf(id);
    if (inFlight)
        return QStringLiteral("[Menu] _selectCategory: cat=%1 is in-flight background fetch — awaiting…").arg(category);
    return QStringLiteral("[Menu] _selectCategory: fetching category=%1 order_type=%2 per_page=%3")
        .arg(category)
        .arg(orderType)
        .arg(TakeawayMenuScreenState::perPage);
}

QString categoryResponseLine(const Json& id, const std::optional<Json>& page)
{
    const QString category = item_fields::textOf(id);
    if (!page)
        return QStringLiteral("[Menu] _selectCategory: NULL response for category=%1 — timeout or server error!").arg(category);
    return QStringLiteral("[Menu] _selectCategory: OK category=%1 items=%2").arg(category).arg(pageItemCount(*page));
}

// Leaves out what is not given. With order type 2 and neither category nor page, the query is just
// order_type=2 and per_page=100, which is how _loadInitial asks for the opening page;
// _showCategory and _loadMore pass both.
KioskApi::QueryParams pageQuery(int orderType, const std::optional<Json>& categoryId, std::optional<int> page)
{
    KioskApi::QueryParams query{{QStringLiteral("order_type"), QString::number(orderType)},
                                {QStringLiteral("per_page"), QString::number(TakeawayMenuScreenState::perPage)}};
    if (categoryId)
        query.insert(QStringLiteral("category_id"), item_fields::textOf(*categoryId));
    if (page)
        query.insert(QStringLiteral("page"), QString::number(*page));
    return query;
}

}  // namespace

// Shows the opening page, at once when it is cached and after a request otherwise. A failed
// request applies nothing but still ends the loading state, restarts the idle service and runs
// both redirects.
QCoro::Task<> TakeawayMenuScreenState::_loadInitial()
{
    const QPointer self(this);
    MenuCacheService* cache = MenuCacheService::instance();
    if (const MenuCacheService::CategoryPage page = cache->getInitial(_apiOrderType())) {
        // Loaded before it is applied, so the opening menu is rebuilt once.
        m_isLoading = false;
        _applyResponse(*page);
    } else {
        m_isLoading = true;
        _rebuild();
        qInfo().noquote() << fetchingFirstPageLine(_apiOrderType());
        QCoro::Task<std::optional<Json>> request =
            KioskApi::get(kCategoryItems, pageQuery(_apiOrderType(), std::nullopt, std::nullopt));
        const std::optional<Json> response = co_await std::move(request);
        qInfo().noquote() << firstPageResponseLine(response);
        // The screen may have gone while the request ran; no member may be touched before this
        // test.
        if (!self || !_mounted())
            co_return;
        if (response) {
            const Json id = fieldOf(*response, "id");
            // The page is stored under the id it reports. Without an id there is no key to store
            // it under, but it is still shown.
            if (!id.is_null())
                cache->injectCategoryCache(_apiOrderType(), id, *response);
            _applyResponse(*response);
        }
        m_isLoading = false;
        _rebuild();
    }
    InactivityService::instance()->resume();
    // Runs before the empty check: the loyalty category may hold products and would then pass as a
    // normal selection. If no other category is visible it clears the products, and the next step
    // looks for a target.
    co_await _redirectIfLoyaltySelected();
    if (!self)
        co_return;
    co_await _redirectIfEmptyCategory();
}

// Replaces categories, products, selection and paging together from one first page. The selection
// comes from the page's own id, not from what was asked for, and a page without an id leaves
// nothing selected.
void TakeawayMenuScreenState::_applyResponse(const Json& page)
{
    m_appliedPage = page;
    m_categories.clear();
    const Json& categories = fieldOf(page, "available_categories");
    if (categories.is_array()) {
        for (const Json& category : categories) {
            if (category.is_object())
                m_categories.append(category);
        }
    }
    // Combos stand before the ordinary items in the grid.
    QList<MenuProductPtr> products = _parseItems(fieldOf(page, "combos"));
    products += _parseItems(fieldOf(page, "items"));
    const Json& pagination = fieldOf(page, "pagination");
    // Outdates a further page still being fetched: if _loadMore started with tag 4, the tag is now
    // 5 and its reply is not appended.
    ++m_productsTag;
    _setProducts(std::move(products));
    m_currentPage = 1;
    const Json id = fieldOf(page, "id");
    m_selectedCategoryId = id.is_null() ? std::nullopt : std::optional<Json>(id);
    m_selectedCategoryName = item_fields::text(page, "name");
    // A missing or null has_more, or a missing pagination object, counts as no further pages.
    m_hasMore = fieldOf(pagination, "has_more") == true;
    _rebuild();
}

// The rule for what may appear in the grid, also used for search results: a price above zero and
// available now. Anything but an array gives an empty list.
QList<MenuProductPtr> TakeawayMenuScreenState::_parseItems(const Json& items) const
{
    QList<MenuProductPtr> shown;
    if (!items.is_array())
        return shown;
    const QDateTime now = KioskConfig::localNow();
    for (const MenuProductPtr& product : parseMenuProducts(items)) {
        if (product->price > 0 && product->isAvailableNow(now))
            shown.append(product);
    }
    return shown;
}

// Applies the same rule as _parseItems but stops at the first item that passes, since callers only
// need to know whether a category has anything to show.
bool TakeawayMenuScreenState::_hasValidItems(const Json& items) const
{
    if (!items.is_array())
        return false;
    const QDateTime now = KioskConfig::localNow();
    for (const Json& item : items) {
        try {
            const MenuProductPtr product = MenuProduct::fromApiJson(item);
            if (product->price > 0 && product->isAvailableNow(now))
                return true;
        } catch (const std::exception&) {
            // An item that cannot be read shows nothing; the next one may.
        }
    }
    return false;
}

// Drops the loyalty category and those known to be empty. A category whose page is not cached
// stays visible, because nothing is known about it yet.
QList<Json> TakeawayMenuScreenState::_visibleCategories() const
{
    QList<Json> visible;
    const MenuCacheService* cache = MenuCacheService::instance();
    const QString selected = m_selectedCategoryId ? item_fields::textOf(*m_selectedCategoryId) : QString();
    for (const Json& category : m_categories) {
        const Json id = fieldOf(category, "id");
        if (isLoyaltyCategory(id))
            continue;
        if (m_selectedCategoryId && item_fields::textOf(id) == selected) {
            // The selected category is judged by the list on screen. While it loads, that list is
            // empty only because _showCategory cleared it, so it must not vanish from the bar.
            if (!m_isCategoryLoading && m_products.isEmpty())
                continue;
        } else if (const MenuCacheService::CategoryPage page = cache->getCategory(_apiOrderType(), id)) {
            if (!_hasValidItems(fieldOf(*page, "items")) && !_hasValidItems(fieldOf(*page, "combos")))
                continue;
        }
        visible.append(category);
    }
    return visible;
}

QCoro::Task<> TakeawayMenuScreenState::_selectCategory(Json categoryId)
{
    // A tap on the category already selected keeps the products and the pages scrolled into.
    if (m_selectedCategoryId && *m_selectedCategoryId == categoryId)
        co_return;
    const QPointer self(this);
    QCoro::Task<bool> showing = _showCategory(std::move(categoryId));
    const bool shown = co_await std::move(showing);
    // False means a later selection took over, and that one runs its own redirect.
    if (shown && self)
        co_await _redirectIfEmptyCategory();
}

// Selects a category and fills it from the first source that has it: the cache, a background fetch
// already under way, or a new request. It returns true even if the request failed, since the
// selection still stands; the empty list then lets the caller redirect.
QCoro::Task<bool> TakeawayMenuScreenState::_showCategory(Json categoryId)
{
    const QPointer self(this);
    // Selecting A takes tag 7 and then B takes tag 8. When A's reply arrives, 7 no longer matches
    // and A stops without touching B's products.
    const int tag = ++m_selectionTag;
    // Set before any page arrives, so the category is marked at once and the old products do not
    // stand under it.
    m_selectedCategoryId = categoryId;
    ++m_productsTag;
    _setProducts({});
    m_currentPage = 1;
    m_hasMore = false;
    m_isCategoryLoading = true;
    _rebuild();

    // A later selection decides what shows; this one then stops where it is.
    const auto superseded = [&self, tag] { return !self || !self->_mounted() || tag != self->m_selectionTag; };
    MenuCacheService* cache = MenuCacheService::instance();
    const int orderType = _apiOrderType();
    if (const MenuCacheService::CategoryPage page = cache->getCategory(orderType, categoryId)) {
        _applyResponse(*page);
    } else if (std::optional<QCoro::Task<MenuCacheService::CategoryPage>> inFlight =
                   cache->awaitInFlight(orderType, categoryId)) {
        qInfo().noquote() << categoryRequestLine(categoryId, orderType, true);
        const MenuCacheService::CategoryPage awaited = co_await std::move(*inFlight);
        if (superseded())
            co_return false;
        // The cached page is preferred to the awaited one. If there is neither, the category stays
        // selected and empty.
        if (const MenuCacheService::CategoryPage cached = cache->getCategory(orderType, categoryId))
            _applyResponse(*cached);
        else if (awaited)
            _applyResponse(*awaited);
    } else {
        qInfo().noquote() << categoryRequestLine(categoryId, orderType, false);
        QCoro::Task<std::optional<Json>> request = KioskApi::get(kCategoryItems, pageQuery(orderType, categoryId, 1));
        const std::optional<Json> response = co_await std::move(request);
        if (superseded())
            co_return false;
        qInfo().noquote() << categoryResponseLine(categoryId, response);
        if (response) {
            const Json id = fieldOf(*response, "id");
            // Falls back to the requested id when the reply has none, so the next selection finds
            // the page in the cache.
            cache->injectCategoryCache(orderType, id.is_null() ? categoryId : id, *response);
            _applyResponse(*response);
        }
    }

    m_isCategoryLoading = false;
    _rebuild();
    // Choosing a category counts as activity; an automatic redirect passes here too.
    InactivityService::instance()->reset();
    // Deferred to the next turn of the event loop, after the handlers of the current change have
    // run. With this as context, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, &TakeawayMenuScreenState::scrollToTop);
    co_return true;
}

// Stricter than _visibleCategories, which lets uncached categories through: a target needs a
// cached page with at least one item or combo that may be sold now.
std::optional<Json> TakeawayMenuScreenState::_redirectTarget(const QStringList& tried) const
{
    const MenuCacheService* cache = MenuCacheService::instance();
    const QString selected = m_selectedCategoryId ? item_fields::textOf(*m_selectedCategoryId) : QString();
    for (const Json& category : _visibleCategories()) {
        const Json id = fieldOf(category, "id");
        const QString text = item_fields::textOf(id);
        if (text == selected || tried.contains(text))
            continue;
        const MenuCacheService::CategoryPage page = cache->getCategory(_apiOrderType(), id);
        if (page && (_hasValidItems(fieldOf(*page, "items")) || _hasValidItems(fieldOf(*page, "combos"))))
            return id;
    }
    return std::nullopt;
}

// A category not yet loaded, or one that fails to load, is no target: moving on to such categories
// by itself made the menu bounce between two failing ones for ever, each bounce a request and a
// reset of the idle timer. Without a target the empty product area stays, and the customer picks.
QCoro::Task<> TakeawayMenuScreenState::_redirectIfEmptyCategory()
{
    const QPointer self(this);
    QStringList tried;
    // Ends once products show, no target is left or another selection takes over. Each round adds
    // an id to tried, which _redirectTarget skips, so a run cannot return to a category it has
    // already moved to.
    while (self && _mounted() && m_products.isEmpty() && !m_isCategoryLoading) {
        const std::optional<Json> target = _redirectTarget(tried);
        if (!target)
            co_return;
        tried.append(item_fields::textOf(*target));
        // Calls _showCategory and not _selectCategory, which would start this loop again inside
        // itself.
        QCoro::Task<bool> showing = _showCategory(*target);
        const bool shown = co_await std::move(showing);
        if (!shown)
            co_return;
    }
}

QCoro::Task<> TakeawayMenuScreenState::_redirectIfLoyaltySelected()
{
    if (!m_selectedCategoryId || !isLoyaltyCategory(*m_selectedCategoryId))
        co_return;
    const QList<Json> visible = _visibleCategories();
    if (!visible.isEmpty()) {
        // The visible list never contains the loyalty category, so its first entry cannot lead
        // back here.
        QCoro::Task<> selecting = _selectCategory(fieldOf(visible.first(), "id"));
        co_await std::move(selecting);
        co_return;
    }
    _setProducts({});
    m_selectedCategoryName.clear();
    _rebuild();
}

void TakeawayMenuScreenState::_onScroll(double position, double maxScrollExtent)
{
    // Starts 300 before the end: with an extent of 2000, from position 1700 on. With an extent
    // below 300 the limit is negative, so position 0 already qualifies.
    if (position >= maxScrollExtent - loadMoreThreshold && !m_isLoadingMore && m_hasMore)
        fireAndForget(_loadMore());
}

QCoro::Task<> TakeawayMenuScreenState::_loadMore()
{
    if (m_isLoadingMore || !m_hasMore)
        co_return;
    const QPointer self(this);
    // Tag and page number are fixed before the await, because another category may change both
    // members meanwhile.
    const int tag = m_productsTag;
    const int page = m_currentPage + 1;
    _setLoadingMore(true);
    _rebuild();
    QCoro::Task<std::optional<Json>> request =
        KioskApi::get(kCategoryItems, pageQuery(_apiOrderType(), m_selectedCategoryId.value_or(Json("")), page));
    const std::optional<Json> response = co_await std::move(request);
    if (!self || !_mounted())
        co_return;
    // A page for a list that has since been replaced (another category, a re-applied page) would
    // show its products twice or under the wrong category.
    _setLoadingMore(false);
    // If the request fails, m_currentPage and m_hasMore stay as they were, so the next scroll asks
    // for the same page again.
    if (response && tag == m_productsTag) {
        QList<MenuProductPtr> products = m_products;
        // Appends items only; the combos at the front come from the first page.
        products += _parseItems(fieldOf(*response, "items"));
        _setProducts(std::move(products));
        m_currentPage = page;
        m_hasMore = fieldOf(fieldOf(*response, "pagination"), "has_more") == true;
    }
    _rebuild();
}

// Drops products whose selling time has ended since they were loaded. It only removes: a product
// that becomes available later returns when a page is parsed again.
void TakeawayMenuScreenState::_sweepAvailability()
{
    if (!_mounted())
        return;
    const QDateTime now = KioskConfig::localNow();
    QList<MenuProductPtr> available;
    for (const MenuProductPtr& product : std::as_const(m_products)) {
        if (product->isAvailableNow(now))
            available.append(product);
    }
    // Only rows go: a further page under way still belongs to this list.
    if (available.size() != m_products.size())
        _setProducts(std::move(available));
    _rebuild();
    // The sweep may have removed the last product, and the customer should then not be left on an
    // empty category if another has something.
    fireAndForget(_redirectIfEmptyCategory());
}

void TakeawayMenuScreenState::_onCacheUpdated()
{
    if (!_mounted())
        return;
    const MenuCacheService* cache = MenuCacheService::instance();
    // The first page fills a screen with nothing selected. Under a selected category whose page
    // is not cached (a tap still on its way) it would move the customer to the first category.
    const MenuCacheService::CategoryPage page = m_selectedCategoryId
                                                    ? cache->getCategory(_apiOrderType(), *m_selectedCategoryId)
                                                    : cache->getInitial(_apiOrderType());
    // An unchanged page is not applied again, as that would reset the paging to page 1. The
    // rebuild is still needed, because newly cached pages can change which categories are visible.
    if (page && *page != m_appliedPage)
        _applyResponse(*page);
    else
        _rebuild();
    fireAndForget(_redirectIfEmptyCategory());
}

void TakeawayMenuScreenState::_onConfigChanged()
{
    if (!_mounted())
        return;
    // The product list stays the same, so the model is told to renew its texts instead of being
    // refilled.
    m_productModel.refreshTexts();
    _rebuild();
}

QCoro::Task<> TakeawayMenuScreenState::_forceRefresh()
{
    const QPointer self(this);
    m_refreshing = true;
    m_isLoading = true;
    m_categories.clear();
    // Forgotten so that a refetched page identical to the old one still counts as new in
    // _onCacheUpdated and gets applied.
    m_appliedPage = Json();
    // Nothing stays selected: the first page fills the screen as soon as the cache has it again.
    m_selectedCategoryId.reset();
    // A further page requested before the refresh must not be appended to the new list.
    ++m_productsTag;
    _setProducts({});
    _rebuild();
    // Both tasks are created before either is awaited; QCoro tasks start at once, so the menu and
    // the configuration refresh side by side.
    QCoro::Task<bool> cacheRefilled = MenuCacheService::instance()->clearAndRefetch(_apiOrderType());
    QCoro::Task<> configRefreshed = KioskConfigPoller::forceRefresh();
    co_await std::move(cacheRefilled);
    co_await std::move(configRefreshed);
    if (!self || !_mounted())
        co_return;
    // The refill's result is not looked at: _loadInitial uses the cached first page if there is
    // one and otherwise requests it itself.
    co_await _loadInitial();
    if (!self)
        co_return;
    m_refreshing = false;
    _rebuild();
}
