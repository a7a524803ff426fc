/*
 * Connects the menu screen's QML with its categories, products, search and cart: calls from QML
 * start coroutines, and what they load reaches the view through the category and product models.
 * The product grid has two sources, the chosen category and the search, and _showGrid() decides
 * which one is shown. start() sets the screen going once, with the idle timer, the first load, the
 * availability sweep and the listeners for configuration and menu cache. m_routeId ties the screen
 * to its entry in the navigator; a negative value means that it has none.
 */
#include "features/menu/takeaway_menu_screen.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "core/base/item_fields.h"
#include "shell/navigator.h"
#include "shell/inactivity_service.h"
#include "core/backend/kiosk_api.h"
#include "ordering/menu_cache_service.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "features/staff/control_panel_pin_dialog.h"

TakeawayMenuScreenState::TakeawayMenuScreenState(QObject* parent)
    : QObject(parent)
{
    KioskConfig* config = KioskConfig::instance();
    connect(config, &KioskConfig::brandColorChanged, this, &TakeawayMenuScreenState::brandingChanged);
    connect(config, &KioskConfig::logoChanged, this, &TakeawayMenuScreenState::brandingChanged);
    connect(config, &KioskConfig::guestLoginTextChanged, this, &TakeawayMenuScreenState::brandingChanged);
    // Any change of the search may mean that search mode began or ended, as there is no separate
    // signal for that, so the grid is chosen anew each time.
    connect(&m_search, &MenuSearch::changed, this, &TakeawayMenuScreenState::_showGrid);
    m_snackBarTimer.setSingleShot(true);
    connect(&m_snackBarTimer, &QTimer::timeout, this, [this] {
        m_snackBarVisible = false;
        emit snackBarChanged();
    });
}

TakeawayMenuScreenState::~TakeawayMenuScreenState()
{
    // Leaving the menu ends the idle count (the listeners and the sweep end with the object).
    if (m_started)
        InactivityService::instance()->stop();
}

void TakeawayMenuScreenState::setOrderType(int orderType)
{
    if (m_orderType == orderType)
        return;
    m_orderType = orderType;
    // The search keeps its own copy for requests and cache keys. It is updated before the signal,
    // so a listener finds both in agreement.
    m_search.setOrderType(orderType);
    emit orderTypeChanged();
}

void TakeawayMenuScreenState::setRouteId(int routeId)
{
    if (m_routeId == routeId)
        return;
    m_routeId = routeId;
    emit routeIdChanged();
}

void TakeawayMenuScreenState::start()
{
    // A second run would connect the slots twice and start another first load. The destructor
    // relies on the same flag to stop only an idle count begun here.
    if (m_started)
        return;
    m_started = true;
    // The idle timer starts paused before the first load, whose end resumes it: it then runs
    // whenever the menu shows, also when the first page came from the cache at once.
    InactivityService* inactivity = InactivityService::instance();
    inactivity->start([self = QPointer(this)] {
        if (self)
            self->_showInactivityDialog();
    });
    inactivity->pause();
    connect(KioskConfig::instance(), &KioskConfig::configUpdatedChanged, this,
            &TakeawayMenuScreenState::_onConfigChanged);
    fireAndForget(_loadInitial());
    fireAndForget(_loadDojoTerminal());
    m_availabilityTimer.setInterval(Clock::realMs(availabilityInterval));
    connect(&m_availabilityTimer, &QTimer::timeout, this, &TakeawayMenuScreenState::_sweepAvailability);
    m_availabilityTimer.start();
    connect(MenuCacheService::instance(), &MenuCacheService::versionChanged, this,
            &TakeawayMenuScreenState::_onCacheUpdated);
}

QCoro::Task<> TakeawayMenuScreenState::_loadDojoTerminal()
{
    const QPointer self(this);
    std::optional<Json> terminal = co_await DojoTerminalStore::load();
    // The object can still exist after its route has left the navigator, so both are tested. The
    // pointer comes first, because _mounted() reads a member.
    if (self && self->_mounted())
        self->m_dojoTerminal = std::move(terminal);
}

bool TakeawayMenuScreenState::_onTop() const
{
    // A screen without a route counts as on top, so its tap handlers work there too.
    return m_routeId < 0 || Navigator::instance()->topRouteId() == m_routeId;
}

// True while the navigator lists the route at any depth, whereas _onTop() wants it uppermost. With
// routes 3, 5 and 7 open, the screen with id 5 is mounted but not on top.
bool TakeawayMenuScreenState::_mounted() const
{
    if (m_routeId < 0)
        return true;
    // The route leaves the navigator before its view is destroyed.
    const Navigator* navigator = Navigator::instance();
    for (int row = 0; row < navigator->rowCount(); ++row) {
        if (navigator->data(navigator->index(row), Navigator::IdRole).toInt() == m_routeId)
            return true;
    }
    return false;
}

void TakeawayMenuScreenState::_rebuild()
{
    QList<TakeawayMenuCategoryModel::Entry> entries;
    for (const Json& category : _visibleCategories()) {
        const QString name = item_fields::text(category, "name");
        entries.append({item_fields::textOf(category.value("id", Json())), name,
                        KioskApi::resolveMediaUrl(item_fields::image(category).value_or(QString())),
                        TakeawayMenuCategoryModel::iconFor(name)});
    }
    // The selected id goes through the same text conversion as the ids of the entries, so the
    // model can compare them; no selection is passed as an empty string.
    m_categoryModel.setEntries(entries, m_selectedCategoryId ? item_fields::textOf(*m_selectedCategoryId) : QString());
    emit changed();
}

void TakeawayMenuScreenState::_setProducts(QList<MenuProductPtr> products)
{
    // Stored even while a search covers the grid, so the category's products are there when the
    // search ends.
    m_products = std::move(products);
    _showGrid();
}

void TakeawayMenuScreenState::_setLoadingMore(bool loadingMore)
{
    m_isLoadingMore = loadingMore;
    _showGrid();
}

void TakeawayMenuScreenState::_showGrid()
{
    if (m_search.active()) {
        // Paging belongs to the category, so the model's flag is switched off for search results.
        // m_isLoadingMore keeps its value and is applied again below once the search is over.
        m_productModel.setLoadingMore(false);
        m_productModel.setProducts(m_search.results());
        return;
    }
    m_productModel.setProducts(m_products);
    m_productModel.setLoadingMore(m_isLoadingMore);
}

QString TakeawayMenuScreenState::cartBarText() const
{
    const int count = cartCount();
    // The plural starts at two: "1 Item added", then "2 Items added".
    return QString::number(count) + QStringLiteral(" Item") + (count >= 2 ? QStringLiteral("s") : QString())
        + QStringLiteral(" added");
}

QString TakeawayMenuScreenState::cartTotalText() const
{
    double total = 0;
    for (const CartItem& line : m_cartItems)
        total += line.total();
    return KioskConfig::priceText(total);
}

QColor TakeawayMenuScreenState::accentColor() const
{
    return KioskConfig::brandColor();
}

QString TakeawayMenuScreenState::logoUrl() const
{
    return KioskConfig::logo();
}

QString TakeawayMenuScreenState::greeting() const
{
    return KioskConfig::guestLoginText();
}

void TakeawayMenuScreenState::selectCategoryAt(int row)
{
    const QList<Json> visible = _visibleCategories();
    // The row counts within the visible categories, the same list _rebuild() fills the model from.
    // A row outside it, such as -1, is ignored.
    if (row < 0 || row >= visible.size())
        return;
    // Search mode has to end before the category is loaded, otherwise _showGrid() would go on
    // showing the search results.
    m_search.reset();
    fireAndForget(_selectCategory(visible[row].value("id", Json())));
}

void TakeawayMenuScreenState::tapProductAt(int row)
{
    // Closing an open keyboard emits changed and refills the model from the same source, so the
    // row looked up afterwards still means the product that was tapped.
    m_search.closeKeyboard();
    // A row without a product opens nothing, nor does a tap that arrives once another route covers
    // the menu.
    if (const MenuProductPtr product = m_productModel.productAt(row); product && _onTop())
        fireAndForget(_showProductModal(product));
}

void TakeawayMenuScreenState::onScroll(double position, double maxScrollExtent)
{
    _onScroll(position, maxScrollExtent);
}

void TakeawayMenuScreenState::refresh()
{
    fireAndForget(_forceRefresh());
}

void TakeawayMenuScreenState::openCart()
{
    if (_onTop())
        fireAndForget(_openCart());
}

void TakeawayMenuScreenState::openStaffEntry()
{
    fireAndForget(control_panel_pin_dialog::showControlPanelPin(this));
}

void TakeawayMenuScreenState::goBack()
{
    // Without a route of its own there is nothing to pop.
    if (m_routeId >= 0)
        Navigator::instance()->popRoute(m_routeId);
}

void TakeawayMenuScreenState::_showAddedToCartSnackbar(const QString& productName)
{
    m_snackBarText = productName + QStringLiteral(" added to cart");
    m_snackBarVisible = true;
    // Starting a running timer begins its time anew, so a second product added shortly after the
    // first replaces the text and is shown for the full duration.
    m_snackBarTimer.start(Clock::realMs(snackBarDuration));
    emit snackBarChanged();
}
