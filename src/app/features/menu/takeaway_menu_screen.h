#pragma once

#include "ordering/cart_item.h"
#include "ordering/menu_product.h"
#include "features/menu/menu_search.h"
#include "features/menu/takeaway_menu_screen_models.h"
#include "core/base/json.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

class InactivityDialogCallbacks;

// The customer's ordering screen: the categories of the backend's menu, the products of the
// selected category with paging, the availability sweep, and the cart list in which the whole
// order is built. The cart lives as long as this state; leaving the menu drops it.
// TakeawayMenuScreen.qml lays it out; start() is its first build.
class TakeawayMenuScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int orderType READ orderType WRITE setOrderType NOTIFY orderTypeChanged)
    Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isCategoryLoading READ isCategoryLoading NOTIFY changed)
    Q_PROPERTY(bool isLoadingMore READ isLoadingMore NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(QString selectedCategoryName READ selectedCategoryName NOTIFY changed)
    Q_PROPERTY(int productCount READ productCount NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* categories READ categoryItemModel CONSTANT)
    // The grid's cards: the selected category's products, or the search's results in search mode.
    Q_PROPERTY(QAbstractItemModel* products READ productItemModel CONSTANT)
    Q_PROPERTY(MenuSearch* search READ search CONSTANT)

    Q_PROPERTY(int cartCount READ cartCount NOTIFY changed)
    Q_PROPERTY(QString cartBarText READ cartBarText NOTIFY changed)
    Q_PROPERTY(QString cartTotalText READ cartTotalText NOTIFY changed)
    Q_PROPERTY(QString snackBarText READ snackBarText NOTIFY snackBarChanged)
    Q_PROPERTY(bool snackBarVisible READ snackBarVisible NOTIFY snackBarChanged)

    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY brandingChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl NOTIFY brandingChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY brandingChanged)

public:
    static constexpr int perPage = 100;
    static constexpr double loadMoreThreshold = 300;
    static constexpr std::chrono::seconds availabilityInterval{60};
    static constexpr std::chrono::seconds snackBarDuration{2};

    explicit TakeawayMenuScreenState(QObject* parent = nullptr);
    ~TakeawayMenuScreenState() override;

    int orderType() const { return m_orderType; }
    void setOrderType(int orderType);
    int routeId() const { return m_routeId; }
    void setRouteId(int routeId);
    // The value sent as "order_type" and the order type of every cache key.
    int _apiOrderType() const { return m_orderType; }

    bool isLoading() const { return m_isLoading; }
    bool isCategoryLoading() const { return m_isCategoryLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isRefreshing() const { return m_refreshing; }
    QString selectedCategoryName() const { return m_selectedCategoryName; }
    int productCount() const { return int(m_products.size()); }
    TakeawayMenuProductModel* productModel() { return &m_productModel; }
    QAbstractItemModel* categoryItemModel() { return &m_categoryModel; }
    QAbstractItemModel* productItemModel() { return &m_productModel; }
    MenuSearch* search() { return &m_search; }
    int cartCount() const { return int(m_cartItems.size()); }
    QString cartBarText() const;
    QString cartTotalText() const;
    QString snackBarText() const { return m_snackBarText; }
    bool snackBarVisible() const { return m_snackBarVisible; }
    QColor accentColor() const;
    QString logoUrl() const;
    QString greeting() const;

    // The state as the view and the tests read it.
    const QList<CartItem>& cartItems() const { return m_cartItems; }
    const QList<Json>& categories() const { return m_categories; }
    const QList<MenuProductPtr>& products() const { return m_products; }
    const std::optional<Json>& selectedCategoryId() const { return m_selectedCategoryId; }
    bool hasMore() const { return m_hasMore; }
    int currentPage() const { return m_currentPage; }
    const std::optional<Json>& dojoTerminal() const { return m_dojoTerminal; }
    bool inactivityDialogShowing() const { return m_inactivityDialogShowing; }

    // The view's actions.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectCategoryAt(int row);
    // A tap on the grid's card in that row, in either mode.
    Q_INVOKABLE void tapProductAt(int row);
    Q_INVOKABLE void onScroll(double position, double maxScrollExtent);
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openCart();
    Q_INVOKABLE void openStaffEntry();
    Q_INVOKABLE void goBack();

    // Loading, categories and paging.
    QCoro::Task<> _loadInitial();
    void _applyResponse(const Json& page);
    QList<MenuProductPtr> _parseItems(const Json& items) const;
    bool _hasValidItems(const Json& items) const;
    QList<Json> _visibleCategories() const;
    QCoro::Task<> _selectCategory(Json categoryId);
    // Moves an empty selection on to a category known to have something to show, one after
    // another, never back to one that came up empty in the same run.
    QCoro::Task<> _redirectIfEmptyCategory();
    QCoro::Task<> _redirectIfLoyaltySelected();
    void _onScroll(double position, double maxScrollExtent);
    QCoro::Task<> _loadMore();
    void _sweepAvailability();
    void _onCacheUpdated();
    void _onConfigChanged();
    QCoro::Task<> _forceRefresh();

    // The cart.
    QCoro::Task<> _showProductModal(MenuProductPtr product);
    QCoro::Task<> _showMealChoiceSheet(MenuProductPtr product);
    void _addToCart(CartItem line);
    void _showAddedToCartSnackbar(const QString& productName);
    QList<MenuProductPtr> _availableSuggestions(const MenuProduct& product) const;
    void _showSuggestionsModal(const QList<MenuProductPtr>& suggestions, const QString& productName);
    QCoro::Task<> _addSuggestion(MenuProductPtr suggestion, int suggestionsRouteId);
    QCoro::Task<> _openCart();
    void _showInactivityDialog();
    // The cart page's four callbacks.
    void _clearCart();
    void _updateQuantity(int index, int quantity);
    void _removeProductId(int productId);
    QCoro::Task<> _editItem(int index, CartItem line);

signals:
    void orderTypeChanged();
    void routeIdChanged();
    void changed();
    void snackBarChanged();
    void brandingChanged();
    // The view puts the product grid back to its top.
    void scrollToTop();

private:
    bool _mounted() const;
    // One tap, one navigation: the screen opens a sheet or the cart only while nothing covers it,
    // so a second tap that comes before the first one's route shows does nothing.
    bool _onTop() const;
    // One state change: the view rebuilds from the fields.
    void _rebuild();
    void _setProducts(QList<MenuProductPtr> products);
    void _setLoadingMore(bool loadingMore);
    // Fills the grid's model from the mode it is in.
    void _showGrid();
    QCoro::Task<> _loadDojoTerminal();
    QCoro::Task<> _afterProductSheet(MenuProductPtr product, bool noMeal);
    // A category selection without the redirect that follows it; false when a later selection
    // took over or the screen went.
    QCoro::Task<bool> _showCategory(Json categoryId);
    // The first visible category other than the selected one whose cached page has something to
    // show, leaving out those already tried.
    std::optional<Json> _redirectTarget(const QStringList& tried) const;
    QCoro::Task<> _runInactivityDialog(InactivityDialogCallbacks* callbacks);

    int m_orderType = 1;
    int m_routeId = -1;
    bool m_started = false;
    bool m_refreshing = false;

    QList<CartItem> m_cartItems;
    QList<Json> m_categories;
    QList<MenuProductPtr> m_products;
    std::optional<Json> m_selectedCategoryId;
    QString m_selectedCategoryName;
    bool m_isLoading = true;
    bool m_isCategoryLoading = false;
    bool m_isLoadingMore = false;
    bool m_hasMore = false;
    int m_currentPage = 1;
    std::optional<Json> m_dojoTerminal;
    QTimer m_availabilityTimer;
    bool m_inactivityDialogShowing = false;

    // The page last applied: the cache tells of every page it stores, and the same page again must
    // not take back the further pages the customer has scrolled into.
    Json m_appliedPage;
    // Every category selection gets the next tag; a reply to an older one is dropped.
    int m_selectionTag = 0;
    // Every applied or cleared product list gets the next tag; a further page fetched for an
    // older list is dropped.
    int m_productsTag = 0;

    TakeawayMenuCategoryModel m_categoryModel;
    TakeawayMenuProductModel m_productModel;
    MenuSearch m_search{[this](const Json& items) { return _parseItems(items); }};
    QString m_snackBarText;
    bool m_snackBarVisible = false;
    QTimer m_snackBarTimer;
};
