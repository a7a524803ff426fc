/*
 * Takes the cart from the allergy question to a placed order. The answers lead on to the payment
 * step or back out by clearing the cart, and the payment step creates an order log, picks a
 * payment route and starts the placement with that log's id. One order, built when the question
 * opens, is handed through all the steps. The steps are coroutines that may outlive the screen, so
 * they check it again after a wait, and the shared m_isProcessing flag keeps a second payment step
 * from starting.
 */
#include "features/cart/cart_screen.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "features/checkout/checkout_sheets.h"
#include "shell/inactivity_service.h"
#include "ordering/order_log_update.h"
#include "shell/error_handler.h"
#include "core/base/fire_and_forget.h"

#include <QDebug>

namespace {

QString counterMethod() { return QStringLiteral("COD"); }
QString counterLabel() { return QStringLiteral("Pay at Counter"); }
QString cardMethod() { return QStringLiteral("Online"); }
QString cardLabel() { return QStringLiteral("Pay by Card"); }

// Awaits the placement for nobody: its outcome shows on screen.
QCoro::Task<> runPlacement(QCoro::Task<bool> placement)
{
    // The bool is dropped here, which gives fireAndForget a task without a result.
    co_await std::move(placement);
}

// How the order-log creation went.
struct OrderLogStart
{
    bool proceed = true;              // false: the kiosk went offline, the step ends
    // Empty after a failure, and also when create returns no id; in the second case there is no
    // error text either.
    std::optional<int> logId;
    std::optional<QString> errorText;  // shown as "Log Error", the step goes on without a log
};

// Sorts a failure into stop or go on. A network error, or any error while the kiosk is already
// marked offline, stops the step; any other error while online keeps proceed true and leaves logId
// empty, so the customer can still order.
OrderLogStart failedStart(const std::exception& error)
{
    if (ErrorHandler::isNetworkError(error) || KioskConfig::internetOffline())
        return {.proceed = false};
    return {.errorText = ErrorHandler::getFriendlyError(error)};
}

QCoro::Task<OrderLogStart> startOrderLog(Json body)
{
    std::optional<OrderLogStart> failure;
    try {
        const std::optional<int> logId = co_await OrderLogUpdate::create(std::move(body));
        co_return OrderLogStart{.logId = logId};
    } catch (const std::exception& error) {
        failure = failedStart(error);
    }
    co_return *failure;
}

}  // namespace

void CartScreenState::_setProcessing(bool processing)
{
    // An unchanged value emits nothing, so listeners hear only real transitions.
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    emit changed();
}

void CartScreenState::_showAllergiesModal()
{
    if (_mounted())
        fireAndForget(_askAllergies(CheckoutOrder::from(*this)));
}

QCoro::Task<> CartScreenState::_askAllergies(CheckoutOrder order)
{
    // The screen can be destroyed while the sheet is open, so after the wait members are reached
    // only through this pointer.
    QPointer<CartScreenState> self(this);
    const QString answer = co_await checkout_sheets::askAllergies(this);
    // Comes before the check on the screen, so it runs even when the screen has gone.
    InactivityService::instance()->resume();
    if (!self)
        co_return;
    // Any other answer starts nothing and leaves the cart as it is.
    if (answer == QLatin1String("ok"))
        fireAndForget(self->_showPaymentMethodsSheet(std::move(order)));
    else if (answer == QLatin1String("cancel"))
        self->_showAllergyWarningModal(std::move(order));
}

void CartScreenState::_showAllergyWarningModal(CheckoutOrder order)
{
    fireAndForget(_askCancel(std::move(order)));
}

QCoro::Task<> CartScreenState::_askCancel(CheckoutOrder order)
{
    QPointer<CartScreenState> self(this);
    const QString answer = co_await checkout_sheets::confirmCancel(this);
    InactivityService::instance()->resume();
    if (!self)
        co_return;
    if (answer == QLatin1String("continue")) {
        fireAndForget(self->_showPaymentMethodsSheet(std::move(order)));
    } else if (answer == QLatin1String("cancel") && self->_mounted()) {
        // Clearing needs the mounted screen; "continue" above goes on to payment with the same
        // order instead.
        self->m_screen.onClearCart();
        Navigator::instance()->popToFirst();
    }
}

QCoro::Task<> CartScreenState::_showPaymentMethodsSheet(CheckoutOrder order)
{
    if (m_isProcessing)
        co_return;
    // Set before the first co_await: a second tap during the loads below returns at the check
    // above and creates no second order log. Once a route is started the flag is left to that
    // route.
    _setProcessing(true);
    QPointer<CartScreenState> self(this);

    PaymentRouteInputs inputs{.paymentMethods = KioskConfig::paymentMethods(),
                              .onlinePaymentMethods = KioskConfig::onlinePaymentMethods(),
                              .dojoApiKey = KioskConfig::dojoApiKey()};
    const std::optional<Json> dojoTerminal = co_await DojoTerminalStore::load();
    inputs.dojoTerminalStored = dojoTerminal.has_value();
    inputs.teyaActive = co_await KioskStorage::loadTeyaActive();
    inputs.worldpayActive = co_await KioskStorage::loadWorldpayActive();
    inputs.worldpayLicenseKey = co_await KioskStorage::loadWorldpayLicenseKey();
    const QList<PaymentRoute> routes = availablePaymentRoutes(inputs);

    const std::optional<QString> guestRef = co_await KioskStorage::loadGuestRef();
    const OrderLogStart log = co_await startOrderLog(order.orderLogBody(guestRef));
    if (!log.proceed) {
        // Kiosk-wide state, so it is set even if the screen is gone; only the flag below needs the
        // screen.
        KioskConfig::setInternetOffline(true);
        if (self)
            self->_setProcessing(false);
        InactivityService::instance()->resume();
        co_return;
    }
    if (!self || !self->_mounted())
        co_return;
    if (log.errorText)
        checkout_sheets::showLogError(*log.errorText);

    // Exactly one route skips the sheet; none or several go through it.
    if (routes.size() == 1) {
        self->_startPaymentRoute(routes.first(), order, log.logId);
        co_return;
    }
    const std::optional<PaymentRoute> chosen = co_await checkout_sheets::choosePaymentRoute(routes);
    if (!self)
        co_return;
    if (chosen) {
        self->_startPaymentRoute(*chosen, order, log.logId);
        co_return;
    }
    // Closed without a choice: the order log stays "pending", and "Pay Now" starts afresh.
    self->_setProcessing(false);
    InactivityService::instance()->resume();
}

void CartScreenState::_startPaymentRoute(PaymentRoute route, const CheckoutOrder& order, std::optional<int> orderLogId)
{
    if (route == PaymentRoute::Counter) {
        // Tested before the total, so a counter order of 0 is still placed as "COD", while a card
        // route with a total of 0 is placed as "Online".
        fireAndForget(runPlacement(_placeOrder(counterMethod(), counterLabel(), orderLogId, order)));
        return;
    }
    // Nothing to take on a terminal: the order is placed as a card order at once.
    if (order.total <= 0) {
        fireAndForget(runPlacement(_placeOrder(cardMethod(), cardLabel(), orderLogId, order)));
        return;
    }
    qWarning().noquote() << "[Checkout] Card payment screens are not available on this kiosk; the customer can pay at the counter";
    _setProcessing(false);
    InactivityService::instance()->resume();
}
