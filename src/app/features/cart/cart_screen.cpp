/*
 * Runs the cart page over a list it only borrows: user actions go out through the callbacks in
 * m_screen, and rebuild() then lets the coupon follow the cart and tells the view to read
 * everything again. Sheets and checkout steps are coroutines that can outlast the page, so they
 * hold a QPointer to it and test it again after each wait. Paying runs from the allergy question,
 * through a possible cancel question, to _startCheckout(), which waits until the count of running
 * checks is zero before it takes the order. setScreen() has to come first, since without a list
 * and a living owner the page counts as unmounted.
 */
#include "shell/view_url.h"
#include "features/cart/cart_screen.h"

#include "core/base/clock.h"
#include "core/config/kiosk_config.h"
#include "ordering/order_item.h"
#include "features/cart/cart_lines.h"
#include "features/cart/cart_sheets.h"
#include "features/checkout/checkout_flow.h"
#include "core/base/fire_and_forget.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "shell/inactivity_service.h"

#include <QTimer>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace {

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
QString removeItemMessage(const QString& productName)
{
    return QStringLiteral("Are you sure you want to remove \"%1\" from your order?").arg(productName);
}

const QString kRemoveItemTitle = QStringLiteral("Remove Item");
const QString kClearCartTitle = QStringLiteral("Start new order");
const QString kClearCartMessage = QStringLiteral("Are you sure you want to clear cart and start a new order?");

}  // namespace

Navigator::Route CartScreen::route() const
{
    // The route carries a copy of the struct, but cartItems in it still points at the menu's own
    // list.
    return {.source = viewUrl(QStringLiteral("features/cart/CartScreen.qml")),
            .properties = {{QStringLiteral("screen"), QVariant::fromValue(*this)}}};
}

CartScreenState::CartScreenState(QObject* parent)
    : QObject(parent)
    , m_couponController(new TextEditingController(this))
{
    connect(m_couponController, &TextEditingController::textChanged, this, &CartScreenState::_onCouponTextChanged);
    KioskConfig* config = KioskConfig::instance();
    connect(config, &KioskConfig::brandColorChanged, this, &CartScreenState::brandingChanged);
    connect(config, &KioskConfig::logoChanged, this, &CartScreenState::brandingChanged);
    connect(config, &KioskConfig::guestLoginTextChanged, this, &CartScreenState::brandingChanged);
    // One shot per notice: the text is cleared once and stays empty until showSnackBar() runs
    // again.
    m_snackBarTimer.setSingleShot(true);
    connect(&m_snackBarTimer, &QTimer::timeout, this, [this] {
        m_snackBarText.clear();
        emit snackBarChanged();
    });
}

CartScreenState::~CartScreenState()
{
    // A checkout waiting for the checks learns that the page is gone.
    m_screen.cartItems = nullptr;
    // The list pointer is cleared before this signal, so a _startCheckout() that resumes during
    // destruction finds the page unmounted and ends. Zeroing the count first ends its wait loop
    // and keeps a remaining PendingCheck from counting below zero.
    if (m_pendingChecks > 0) {
        m_pendingChecks = 0;
        emit checksSettled();
    }
}

CartScreenState::PendingCheck::PendingCheck(CartScreenState* cart)
    : m_cart(cart)
{
    ++cart->m_pendingChecks;
}

CartScreenState::PendingCheck::~PendingCheck()
{
    // Only the step from 1 to 0 signals: with two checks out, the first to end leaves 1 and stays
    // silent.
    if (m_cart && m_cart->m_pendingChecks > 0 && --m_cart->m_pendingChecks == 0)
        emit m_cart->checksSettled();
}

void CartScreenState::setScreen(CartScreen screen)
{
    // Only the first screen counts; a later one is ignored, so the coupon load and the
    // availability check start once per page.
    if (m_started)
        return;
    m_screen = std::move(screen);
    m_started = true;
    initState();
    emit changed();
}

QVariant CartScreenState::screenVariant() const
{
    return QVariant::fromValue(m_screen);
}

void CartScreenState::setScreenVariant(const QVariant& screen)
{
    if (screen.canConvert<CartScreen>())
        setScreen(screen.value<CartScreen>());
}

void CartScreenState::setRouteId(int routeId)
{
    if (m_routeId == routeId)
        return;
    m_routeId = routeId;
    emit routeIdChanged();
}

void CartScreenState::initState()
{
    fireAndForget(_loadStoredCoupons());
    // After the first frame: the customer already sees the cart while the check runs.
    QTimer::singleShot(0, this, [this] { fireAndForget(_checkAvailability()); });
}

bool CartScreenState::_mounted() const
{
    // The raw list pointer cannot tell that its owner has been destroyed, but the QPointer turns
    // null then, so both are tested.
    return m_screen.cartItems && m_screen.owner;
}

bool CartScreenState::isProcessing() const
{
    // Covers both stages: the wait for running checks, when the new flow does not exist yet, and
    // then the flow's own work.
    return m_startingCheckout || (m_checkout && m_checkout->isProcessing());
}

void CartScreenState::showSnackBar(const QString& text, int seconds)
{
    m_snackBarText = text;
    // Starting a running timer restarts it, so a second notice gets its full time instead of the
    // rest of the first one's.
    m_snackBarTimer.start(Clock::realMs(std::chrono::seconds(seconds)));
    emit snackBarChanged();
}

void CartScreenState::payNow()
{
    _showAllergiesModal();
}

void CartScreenState::_showAllergiesModal()
{
    if (_mounted())
        fireAndForget(_askAllergies());
}

QCoro::Task<> CartScreenState::_askAllergies()
{
    QPointer<CartScreenState> self(this);
    const QString answer = co_await cart_sheets::askAllergies(this);
    // Comes before the page test, so the inactivity service resumes even if the page closed under
    // the sheet.
    InactivityService::instance()->resume();
    if (!self)
        co_return;
    // Any answer other than these two leaves the customer on the cart with nothing changed.
    if (answer == QLatin1String("ok"))
        fireAndForget(self->_startCheckout());
    else if (answer == QLatin1String("cancel"))
        self->_showAllergyWarningModal();
}

void CartScreenState::_showAllergyWarningModal()
{
    fireAndForget(_askCancel());
}

QCoro::Task<> CartScreenState::_askCancel()
{
    QPointer<CartScreenState> self(this);
    const QString answer = co_await cart_sheets::confirmCancel(this);
    InactivityService::instance()->resume();
    if (!self)
        co_return;
    if (answer == QLatin1String("continue")) {
        fireAndForget(self->_startCheckout());
    } else if (answer == QLatin1String("cancel") && self->_mounted()) {
        // The cart is emptied while the page is still mounted; only then does the navigator go
        // back to the first route.
        self->m_screen.onClearCart();
        Navigator::instance()->popToFirst();
    }
}

QCoro::Task<> CartScreenState::_startCheckout()
{
    // A second request during the wait or a running payment ends here, so m_checkout is not
    // replaced in the middle of a step.
    if (isProcessing() || !_mounted())
        co_return;
    QPointer<CartScreenState> self(this);
    _setStartingCheckout(true);
    // The count is tested again after each signal, because another check may have begun before
    // this coroutine resumed.
    while (self && !self->_checksSettled())
        co_await qCoro(self.data(), &CartScreenState::checksSettled);
    if (!self)
        co_return;
    self->_setStartingCheckout(false);
    if (!self->_mounted())
        co_return;
    // The order is taken only now, so it includes whatever the finished checks changed in the
    // lines or the coupon.
    self->m_checkout = CheckoutFlow::create(self->_checkoutStart());
    connect(self->m_checkout.get(), &CheckoutFlow::processingChanged, self, &CartScreenState::changed);
    fireAndForget(self->m_checkout->_showPaymentMethodsSheet());
}

void CartScreenState::_setStartingCheckout(bool starting)
{
    if (m_startingCheckout == starting)
        return;
    m_startingCheckout = starting;
    emit changed();
}

CheckoutStart CartScreenState::_checkoutStart()
{
    QPointer<CartScreenState> page(this);
    // The flow may outlive the page, so it gets a guarded pointer and a notice callback that does
    // nothing once the page is gone.
    return {.order = CheckoutOrder::of(items(), orderType(), _subTotal(), m_discount, couponApplied(), m_couponCode),
            .page = QPointer<QObject>(this),
            .owner = m_screen.owner,
            .clearCart = m_screen.onClearCart,
            .showNotice = [page](const QString& text, int seconds) {
                if (page)
                    page->showSnackBar(text, seconds);
            },
            .dojoTerminal = m_screen.dojoTerminal};
}

const QList<CartItem>& CartScreenState::items() const
{
    // Static, because the function returns a reference: an unmounted page needs an empty list that
    // outlives the call.
    static const QList<CartItem> none;
    return _mounted() ? *m_screen.cartItems : none;
}

void CartScreenState::rebuild()
{
    // The coupon is adjusted before the signal, so the view reads lines, discount and total that
    // belong together.
    _followCartWithCoupon();
    emit changed();
}

QVariantList CartScreenState::lines() const
{
    QVariantList rows;
    const QString symbol = KioskConfig::currencySymbol();
    for (const CartItem& line : items())
        rows.append(cart_lines::row(line, symbol));
    return rows;
}

double CartScreenState::_subTotal() const
{
    double sum = 0.0;
    for (const CartItem& line : items())
        sum += line.unitPrice * line.quantity;
    return sum;
}

double CartScreenState::_total() const
{
    // A discount above the lines' sum gives a free order, not a negative one: 10.00 less 12.00 is
    // 0.
    return std::max(0.0, _subTotal() - m_discount);
}

QString CartScreenState::subTotalText() const
{
    return KioskConfig::priceText(_subTotal());
}

QString CartScreenState::discountText() const
{
    return QStringLiteral("-") + KioskConfig::priceText(m_discount);
}

QString CartScreenState::totalText() const
{
    return KioskConfig::priceText(_total());
}

QColor CartScreenState::brandColor() const
{
    return KioskConfig::brandColor();
}

QString CartScreenState::logoUrl() const
{
    return KioskConfig::logo();
}

QString CartScreenState::guestText() const
{
    return KioskConfig::guestLoginText();
}

void CartScreenState::increment(int index)
{
    if (!_mounted() || index < 0 || index >= items().size())
        return;
    // The callback changes the menu's list at once, so rebuild() already reads the new quantity,
    // for example 3 after 2.
    m_screen.onUpdateQuantity(index, items()[index].quantity + 1);
    rebuild();
}

void CartScreenState::decrement(int index)
{
    if (!_mounted() || index < 0 || index >= items().size())
        return;
    const CartItem& line = items()[index];
    // The minus control never takes a line below 1: at 1 it asks to remove the line instead.
    if (line.quantity <= 1) {
        // The coroutine takes the line by value, since this reference into the list could go stale
        // while the sheet is open.
        fireAndForget(_showDeleteItemConfirm(index, line));
        return;
    }
    m_screen.onUpdateQuantity(index, line.quantity - 1);
    rebuild();
}

void CartScreenState::confirmRemove(int index)
{
    if (_mounted() && index >= 0 && index < items().size())
        fireAndForget(_showDeleteItemConfirm(index, items()[index]));
}

void CartScreenState::edit(int index)
{
    // One tap, one edit: a second tap that comes before the sheet shows finds the page covered.
    const bool onTop = m_routeId < 0 || Navigator::instance()->topRouteId() == m_routeId;
    // A page without a route id (-1) skips the covered-page test and relies on the index check
    // alone.
    if (onTop && _mounted() && index >= 0 && index < items().size())
        fireAndForget(_handleEditTap(index));
}

void CartScreenState::confirmClear()
{
    if (_mounted())
        fireAndForget(_showClearCartConfirm());
}

void CartScreenState::leave()
{
    Navigator::instance()->popRoute(m_routeId);
}

void CartScreenState::openStaffEntry()
{
    fireAndForget(control_panel_pin_dialog::showControlPanelPin(this));
}

QCoro::Task<> CartScreenState::_showDeleteItemConfirm(int index, CartItem line)
{
    QPointer<CartScreenState> self(this);
    const bool yes = co_await cart_sheets::confirm(kRemoveItemTitle, removeItemMessage(line.product->name));
    if (!yes || !self || !self->_mounted())
        co_return;
    // The sheet was modal, but the availability re-check may have removed lines meanwhile: remove
    // only the line that was asked about.
    const QList<CartItem>& lines = self->items();
    // The product is compared, not the whole line, so a changed quantity does not block the
    // removal. If three lines became two, index 2 is out of range and nothing is removed.
    if (index >= lines.size() || lines[index].product != line.product)
        co_return;
    self->m_screen.onUpdateQuantity(index, 0);
    self->rebuild();
}

QCoro::Task<> CartScreenState::_showClearCartConfirm()
{
    QPointer<CartScreenState> self(this);
    const bool yes = co_await cart_sheets::confirm(kClearCartTitle, kClearCartMessage);
    if (!yes || !self || !self->_mounted())
        co_return;
    self->m_screen.onClearCart();
    self->rebuild();
}

QCoro::Task<> CartScreenState::_handleEditTap(int index)
{
    QPointer<CartScreenState> self(this);
    // A copy, because the list may change while the product sheet is open.
    const CartItem line = items()[index];
    // The frame keeps its own copy of the callback: the page may close while the sheet is open.
    const auto onEditItem = m_screen.onEditItem;
    co_await onEditItem(index, line);
    if (self && self->_mounted())
        self->rebuild();
}

Json CartScreenState::_buildOrderItems() const
{
    // Only the lines go in; the coupon and the discount are not part of this JSON.
    return OrderItem::listFrom(items());
}
