// Adding to the cart, the cart page and the idle dialog of the menu screen.
#include "shell/view_url.h"
#include "features/menu/takeaway_menu_screen.h"

#include "shell/navigator.h"
#include "features/cart/cart_screen.h"
#include "features/product/meal_question.h"
#include "features/product/product_options_sheet.h"
#include "features/product/suggestions/suggestions_sheet.h"
#include "core/config/kiosk_config.h"
#include "shell/inactivity_service.h"
#include "core/base/fire_and_forget.h"
#include "shell/inactivity_dialog.h"

#include <QUrl>

namespace {

// Turns a product tap into a cart line: an optional meal question, then the options sheet, then
// _addToCart, then suggestions or a snackbar. The cart page works on the screen's own list through
// a pointer and changes it through callbacks that end in _rebuild, so menu and cart show the same
// lines. Each flow is a coroutine that can outlive the screen, which is why a QPointer taken
// before the first await is checked after it. The idle dialog pauses the inactivity service while
// it is up and either resumes it or returns to the first route.
Navigator::Route inactivityDialogRoute(InactivityDialogCallbacks* callbacks)
{
    return {.source = viewUrl(QStringLiteral("shell/InactivityDialog.qml")),
            .properties = {{QStringLiteral("callbacks"), QVariant::fromValue<QObject*>(callbacks)}},
            .kind = Navigator::Kind::Dialog,
            .dismissible = false};
}

// A plain function rather than a coroutine lambda: the cart page may drop its copy of the callback
// while the edit is still open.
QCoro::Task<> editThroughMenu(QPointer<TakeawayMenuScreenState> menu, int index, CartItem line)
{
    // The page's callback holds only a weak pointer, so an edit asked for after the menu has gone
    // ends here without opening a sheet.
    if (!menu)
        co_return;
    QCoro::Task<> editing = menu->_editItem(index, std::move(line));
    co_await std::move(editing);
}

// Where the line an edit was opened for stands now, or -1 when it is gone. While the sheet is open
// the cart's availability re-check may remove lines, so the line can only have moved up.
qsizetype lineOf(const QList<CartItem>& lines, const CartItem& opened, int openedAt)
{
    // Product, options, quantity, price and add-on text must all agree, because isSameAs alone is
    // also what _addToCart uses to merge lines, whatever their quantity.
    const auto isOpened = [&opened](const CartItem& line) {
        return line.product == opened.product && line.isSameAs(opened) && line.quantity == opened.quantity
               && line.unitPrice == opened.unitPrice && line.addonSummary == opened.addonSummary;
    };
    for (qsizetype at = std::min<qsizetype>(openedAt, lines.size() - 1); at >= 0; --at) {
        if (isOpened(lines[at]))
            return at;
    }
    return -1;
}

}  // namespace

QCoro::Task<> TakeawayMenuScreenState::_showProductModal(MenuProductPtr product)
{
    // Tasks are made before they are awaited: GCC 12 destroys the arguments of a call inside a
    // co_await expression twice.
    QCoro::Task<> flow = product->withoutMeal ? _afterProductSheet(product, false) : _showMealChoiceSheet(product);
    co_await std::move(flow);
}

QCoro::Task<> TakeawayMenuScreenState::_showMealChoiceSheet(MenuProductPtr product)
{
    // The question can stay open while the screen is destroyed, so this is taken before the await
    // and tested before any member is touched.
    const QPointer self(this);
    const std::optional<bool> makeMeal = co_await meal_question::ask();
    // No value means the question ended without an answer, and nothing is added. That differs from
    // an answer of false, which goes on with noMeal = true.
    if (!self || !_mounted() || !makeMeal)
        co_return;
    QCoro::Task<> sheet = _afterProductSheet(product, !*makeMeal);
    co_await std::move(sheet);
}

QCoro::Task<> TakeawayMenuScreenState::_afterProductSheet(MenuProductPtr product, bool noMeal)
{
    const QPointer self(this);
    QCoro::Task<std::optional<CartItem>> sheet = ProductOptionsSheetState::open({.product = product, .noMeal = noMeal});
    // An empty result leaves the cart as it was: no line, no suggestions, no snackbar.
    const std::optional<CartItem> line = co_await std::move(sheet);
    if (!self || !line)
        co_return;
    // The line is added before the mounted check, so a finished choice still reaches the cart if
    // the state exists but is no longer mounted; only the follow-up sheet or snackbar is skipped.
    _addToCart(*line);
    if (!_mounted())
        co_return;
    const QList<MenuProductPtr> suggestions = _availableSuggestions(*product);
    if (!suggestions.isEmpty())
        _showSuggestionsModal(suggestions, product->name);
    else
        _showAddedToCartSnackbar(product->name);
}

// Suggestions follow the grid's rule: only what may be sold at this time of day.
QList<MenuProductPtr> TakeawayMenuScreenState::_availableSuggestions(const MenuProduct& product) const
{
    // One time for the whole list, so two suggestions are never judged on different sides of a
    // time boundary.
    const QDateTime now = KioskConfig::localNow();
    QList<MenuProductPtr> available;
    for (const MenuProductPtr& suggestion : product.suggestions) {
        if (suggestion->isAvailableNow(now))
            available.append(suggestion);
    }
    return available;
}

void TakeawayMenuScreenState::_addToCart(CartItem line)
{
    for (CartItem& existing : m_cartItems) {
        if (existing.isSameAs(line)) {
            existing.quantity += line.quantity;
            _rebuild();
            return;
        }
    }
    m_cartItems.append(std::move(line));
    _rebuild();
}

void TakeawayMenuScreenState::_showSuggestionsModal(const QList<MenuProductPtr>& suggestions,
                                                    const QString& productName)
{
    const QPointer self(this);
    // The sheet keeps this callback, so it captures a weak pointer rather than this. The route id
    // is passed along so that _addSuggestion can close exactly that sheet.
    SuggestionsSheetState::show(suggestions, productName, [self](const MenuProductPtr& suggestion, int sheetRouteId) {
        if (self)
            fireAndForget(self->_addSuggestion(suggestion, sheetRouteId));
    });
}

QCoro::Task<> TakeawayMenuScreenState::_addSuggestion(MenuProductPtr suggestion, int suggestionsRouteId)
{
    const QPointer self(this);
    QCoro::Task<std::optional<CartItem>> sheet = ProductOptionsSheetState::open({.product = suggestion, .noMeal = false});
    const std::optional<CartItem> line = co_await std::move(sheet);
    // Without a line the suggestions sheet stays open, and the customer can pick another one.
    if (!self || !_mounted() || !line)
        co_return;
    _addToCart(*line);
    // Popped by id and only after the line is in the cart; the snackbar comes last, once the sheet
    // that would lie over the menu has been told to go.
    Navigator::instance()->popRoute(suggestionsRouteId);
    _showAddedToCartSnackbar(suggestion->name);
}

QCoro::Task<> TakeawayMenuScreenState::_openCart()
{
    const QPointer self(this);
    // The page gets the address of m_cartItems, not a copy, so the list must stay a member of this
    // state and changes made here are what the page reads. The callbacks test self because the
    // page may hold them longer than the menu lives.
    CartScreen screen{
        .cartItems = &m_cartItems,
        .orderType = _apiOrderType(),
        .onClearCart = [self] { if (self) self->_clearCart(); },
        .onUpdateQuantity = [self](int index, int quantity) { if (self) self->_updateQuantity(index, quantity); },
        .onRemoveProductId = [self](int productId) { if (self) self->_removeProductId(productId); },
        .onEditItem = [self](int index, CartItem line) { return editThroughMenu(self, index, std::move(line)); },
        .dojoTerminal = m_dojoTerminal,
        .owner = this,
    };
    QCoro::Task<QVariant> page = Navigator::instance()->push(screen.route());
    co_await std::move(page);
    // Brings the cart bar and totals up to date with whatever was changed on the page.
    if (self && _mounted())
        _rebuild();
}

void TakeawayMenuScreenState::_clearCart()
{
    m_cartItems.clear();
    _rebuild();
}

void TakeawayMenuScreenState::_updateQuantity(int index, int quantity)
{
    // The index comes from the page, and the list may have become shorter since, so one out of
    // range is ignored.
    if (index < 0 || index >= m_cartItems.size())
        return;
    // Zero or a negative quantity removes the line, so no line is stored here with a quantity
    // below 1.
    if (quantity > 0)
        m_cartItems[index].quantity = quantity;
    else
        m_cartItems.removeAt(index);
    _rebuild();
}

// Takes the product out of the grid, not out of the cart. m_productsTag stays as it is, because
// the list is still the same one and a further page being fetched may still be appended.
void TakeawayMenuScreenState::_removeProductId(int productId)
{
    QList<MenuProductPtr> kept;
    for (const MenuProductPtr& product : std::as_const(m_products)) {
        if (product->id != productId)
            kept.append(product);
    }
    _setProducts(std::move(kept));
    _rebuild();
}

QCoro::Task<> TakeawayMenuScreenState::_editItem(int index, CartItem line)
{
    const QPointer self(this);
    const MenuProductPtr product = line.product;
    const bool noMeal = !line.isMeal;
    // Copied before the line is moved into the sheet's options; lineOf needs the untouched
    // original to recognise it afterwards.
    const CartItem opened = line;
    QCoro::Task<std::optional<CartItem>> sheet =
        ProductOptionsSheetState::open({.product = product, .editItem = std::move(line), .noMeal = noMeal});
    const std::optional<CartItem> edited = co_await std::move(sheet);
    if (!self || !edited)
        co_return;
    // The edit writes back to its own line, wherever that stands now, and to no other.
    const qsizetype at = lineOf(m_cartItems, opened, index);
    if (at < 0)
        co_return;
    // Replaces the line in place and does not merge, even if the edited line now equals another
    // one.
    m_cartItems[at] = *edited;
    _rebuild();
}

void TakeawayMenuScreenState::_showInactivityDialog()
{
    InactivityService* service = InactivityService::instance();
    // The flag stops a second dialog from being stacked on the first, and an ongoing payment is
    // not interrupted.
    if (!_mounted() || m_inactivityDialogShowing || service->isPaymentProcessing())
        return;
    // Set before the push, so a further call that arrives while the dialog is opening already sees
    // it.
    m_inactivityDialogShowing = true;
    service->pause();

    const QPointer self(this);
    // Owned by this screen as its QObject child, and released earlier by _runInactivityDialog when
    // the dialog closes.
    auto* callbacks = new InactivityDialogCallbacks(this);
    callbacks->onStay = [self] {
        InactivityService* service = InactivityService::instance();
        service->dismissDialog();
        if (self)
            self->m_inactivityDialogShowing = false;
        // The idle countdown starts again only for a menu still on screen and not during a
        // payment.
        if (self && self->_mounted() && !service->isPaymentProcessing())
            service->resume();
    };
    callbacks->onLeave = [self] {
        if (self)
            self->m_inactivityDialogShowing = false;
        // Stopped before the routes are popped, and also when the menu no longer exists.
        InactivityService::instance()->stop();
        // Back to the first route: the dialog, the cart page and the menu with its cart go.
        if (self && self->_mounted())
            Navigator::instance()->popToFirst();
    };
    fireAndForget(_runInactivityDialog(callbacks));
}

QCoro::Task<> TakeawayMenuScreenState::_runInactivityDialog(InactivityDialogCallbacks* callbacks)
{
    const QPointer self(this);
    // If the screen is destroyed first, its child callbacks go with it; the guard then is null and
    // nothing is deleted twice.
    const QPointer guard(callbacks);
    QCoro::Task<QVariant> dialog = Navigator::instance()->push(inactivityDialogRoute(callbacks));
    co_await std::move(dialog);
    if (guard)
        guard->deleteLater();
    InactivityService* service = InactivityService::instance();
    // Cleared here as well as in the callbacks, so a dialog that closes without either of them
    // cannot block the next one.
    if (self)
        m_inactivityDialogShowing = false;
    service->unregisterDialog();
    if (self && _mounted() && !service->isPaymentProcessing())
        service->resume();
}
