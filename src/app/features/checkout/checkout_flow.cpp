#include "features/checkout/checkout_flow.h"
#include "payments/worldpay/worldpay_storage.h"
#include "payments/dojo/dojo_terminal_store.h"

#include "features/cart/cart_screen.h"

#include "core/base/clock.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/checkout/capture_recovery.h"
#include "features/checkout/checkout_sheets.h"
#include "features/checkout/placed_order_lookup.h"
#include "shell/inactivity_service.h"
#include "ordering/order_log_update.h"
#include "shell/error_handler.h"
#include "core/base/fire_and_forget.h"
#include "shell/navigator.h"

#include <QDebug>

#include <qcoro/qcorosignal.h>

namespace {

QString counterMethod() { return QStringLiteral("COD"); }
QString counterLabel() { return QStringLiteral("Pay at Counter"); }
QString cardMethod() { return QStringLiteral("Online"); }
QString cardLabel() { return QStringLiteral("Pay by Card"); }
QString notConfirmedMessage()
{
    return QStringLiteral("Your last order could not be checked yet. Please try again in a moment or ask a member of staff.");
}

// Awaits the placement for nobody: its outcome shows on screen.
QCoro::Task<> runPlacement(QCoro::Task<bool> placement)
{
    co_await std::move(placement);
}

// How the order-log creation went.
struct OrderLogStart
{
    bool proceed = true;              // false: the kiosk went offline, the step ends
    std::optional<int> logId;
    std::optional<QString> errorText;  // shown as "Log Error", the step goes on without a log
};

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

std::optional<CheckoutFlow::UnconfirmedPlacement> CheckoutFlow::s_unconfirmed;

std::shared_ptr<CheckoutFlow> CheckoutFlow::create(CartScreenState* cart, CartScreen screen)
{
    return std::shared_ptr<CheckoutFlow>(new CheckoutFlow(cart, std::move(screen)));
}

CheckoutFlow::CheckoutFlow(CartScreenState* cart, CartScreen screen)
    : m_cart(cart)
    , m_screen(std::move(screen))
{
    connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this, &CheckoutFlow::_retryCapturedOrderQuietly);
    m_captureRetry.setSingleShot(true);
    connect(&m_captureRetry, &QTimer::timeout, this, &CheckoutFlow::_retryCapturedOrderQuietly);
}

CheckoutFlow::~CheckoutFlow()
{
    // Nobody waits for this capture's order any more: the background recovery places it.
    if (m_capture) {
        CaptureRecovery::instance()->release(m_capture->reference);
        fireAndForget(CaptureRecovery::instance()->placePendingOrders());
    }
}

bool CheckoutFlow::_mounted() const
{
    return m_cart && m_cart->_mounted();
}

void CheckoutFlow::_setProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    m_isProcessing = processing;
    emit processingChanged();
}

void CheckoutFlow::_showAllergiesModal()
{
    if (_mounted())
        fireAndForget(_askAllergies());
}

QCoro::Task<> CheckoutFlow::_askAllergies()
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    const QString answer = co_await checkout_sheets::askAllergies(this);
    InactivityService::instance()->resume();
    if (answer == QLatin1String("ok"))
        fireAndForget(_showPaymentMethodsSheet());
    else if (answer == QLatin1String("cancel"))
        _showAllergyWarningModal();
}

void CheckoutFlow::_showAllergyWarningModal()
{
    fireAndForget(_askCancel());
}

QCoro::Task<> CheckoutFlow::_askCancel()
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    const QString answer = co_await checkout_sheets::confirmCancel(this);
    InactivityService::instance()->resume();
    if (answer == QLatin1String("continue"))
        fireAndForget(_showPaymentMethodsSheet());
    else if (answer == QLatin1String("cancel") && _mounted())
        _returnHome();
}

void CheckoutFlow::_returnHome()
{
    if (m_screen.owner)
        m_screen.onClearCart();
    Navigator::instance()->popToFirst();
}

QCoro::Task<> CheckoutFlow::_showPaymentMethodsSheet()
{
    if (m_isProcessing || !_mounted())
        co_return;
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    _setProcessing(true);
    m_quietRetry = false;
    // The order is the cart the customer last saw, once no late answer can change it any more.
    co_await _waitForCartChecks();
    if (!_mounted()) {
        _setProcessing(false);
        co_return;
    }
    m_order = CheckoutOrder::from(*m_cart);
    m_orderLogId.reset();
    // A card payment already taken for this cart is never offered again: its order is placed.
    if (co_await _resumeCapturedOrder())
        co_return;
    if (co_await _resumeUnconfirmedPlacement())
        co_return;

    PaymentRouteInputs inputs{.paymentMethods = KioskConfig::paymentMethods(),
                              .onlinePaymentMethods = KioskConfig::onlinePaymentMethods(),
                              .dojoApiKey = KioskConfig::dojoApiKey()};
    m_dojoTerminal = co_await DojoTerminalStore::load();
    inputs.dojoTerminalStored = m_dojoTerminal.has_value();
    inputs.teyaActive = co_await KioskStorage::loadTeyaActive();
    inputs.worldpayActive = co_await WorldpayStorage::loadWorldpayActive();
    inputs.worldpayLicenseKey = co_await WorldpayStorage::loadWorldpayLicenseKey();
    m_worldpayLicenseKey = inputs.worldpayLicenseKey.value_or(QString());
    const QList<PaymentRoute> routes = availablePaymentRoutes(inputs);

    const std::optional<QString> guestRef = co_await KioskStorage::loadGuestRef();
    const OrderLogStart log = co_await startOrderLog(m_order.orderLogBody(guestRef));
    if (!log.proceed) {
        KioskConfig::setInternetOffline(true);
        _setProcessing(false);
        InactivityService::instance()->resume();
        co_return;
    }
    if (!_mounted())
        co_return;
    m_orderLogId = log.logId;
    if (log.errorText)
        checkout_sheets::showLogError(*log.errorText);

    if (routes.size() == 1) {
        _startPaymentRoute(routes.first());
        co_return;
    }
    const std::optional<PaymentRoute> chosen = co_await checkout_sheets::choosePaymentRoute(routes);
    if (chosen && _mounted()) {
        _startPaymentRoute(*chosen);
        co_return;
    }
    // Closed without a choice: the order log stays "pending", and "Pay Now" starts afresh.
    _setProcessing(false);
    InactivityService::instance()->resume();
}

QCoro::Task<> CheckoutFlow::_waitForCartChecks()
{
    while (m_cart && !m_cart->_checksSettled())
        co_await qCoro(m_cart.data(), &CartScreenState::checksSettled);
}

QCoro::Task<bool> CheckoutFlow::_resumeUnconfirmedPlacement()
{
    if (!s_unconfirmed || !s_unconfirmed->owner || s_unconfirmed->owner != m_screen.owner)
        co_return false;
    const UnconfirmedPlacement pending = *s_unconfirmed;
    const PlacedOrderLookup lookup = co_await PlacedOrderLookup::find(pending.orderLogId);
    if (!lookup.answered) {
        _setProcessing(false);
        InactivityService::instance()->resume();
        if (KioskConfig::internetOffline())
            ErrorHandler::showOfflinePopup(m_cart);
        else if (_mounted())
            checkout_sheets::showOrderFailed(notConfirmedMessage());
        co_return true;
    }
    s_unconfirmed.reset();
    if (lookup.orderNumber) {
        m_order = pending.order;
        m_orderLogId = pending.orderLogId;
        fireAndForget(runPlacement(_continueAsPlaced(*lookup.orderNumber, pending.paymentLabel, pending.receiptText)));
        co_return true;
    }
    if (!pending.order.sameOrderAs(m_order))
        co_return false;
    m_orderLogId = pending.orderLogId;
    fireAndForget(runPlacement(_placeOrder(pending.paymentMethod, pending.paymentLabel, pending.orderLogId, pending.receiptText)));
    co_return true;
}

void CheckoutFlow::_startPaymentRoute(PaymentRoute route)
{
    if (route == PaymentRoute::Counter) {
        fireAndForget(runPlacement(_placeOrder(counterMethod(), counterLabel(), m_orderLogId)));
        return;
    }
    // Nothing to take on a terminal: the order is placed as a card order at once.
    if (m_order.total <= 0) {
        fireAndForget(runPlacement(_placeOrder(cardMethod(), cardLabel(), m_orderLogId)));
        return;
    }
    if (route == PaymentRoute::Dojo)
        fireAndForget(_processDojPayment());
    else if (route == PaymentRoute::Teya)
        fireAndForget(_processTeyaPayment());
    else
        fireAndForget(_processWorldpayPayment(m_worldpayLicenseKey));
}

QCoro::Task<bool> CheckoutFlow::_resumeCapturedOrder()
{
    if (!m_capture)
        co_return false;
    if (m_captureAttempt)
        co_return true;
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    m_captureAttempt = true;
    const CapturedOrder capture = *m_capture;
    std::optional<QString> number;
    if (capture.orderLogId) {
        const PlacedOrderLookup lookup = co_await PlacedOrderLookup::find(*capture.orderLogId);
        if (!lookup.answered) {
            m_captureAttempt = false;
            _setProcessing(false);
            InactivityService::instance()->resume();
            m_captureRetry.start(Clock::realMs(captureRetryInterval));
            if (m_quietRetry)
                co_return true;
            if (KioskConfig::internetOffline())
                ErrorHandler::showOfflinePopup(m_cart);
            else if (_mounted())
                checkout_sheets::showOrderFailed(notConfirmedMessage());
            co_return true;
        }
        number = lookup.orderNumber;
    }
    m_order = m_capturedOrder;
    m_orderLogId = capture.orderLogId;
    if (number) {
        co_await captured_orders::clear(capture.reference);
        CaptureRecovery::instance()->release(capture.reference);
        m_capture.reset();
        m_captureAttempt = false;
        co_await _continueAsPlaced(*number, capture.paymentLabel, capture.customerReceipt);
        co_return true;
    }
    co_await _placeOrder(cardMethod(), capture.paymentLabel, capture.orderLogId, capture.customerReceipt);
    m_captureAttempt = false;
    co_return true;
}

void CheckoutFlow::_retryCapturedOrderQuietly()
{
    if (!m_capture)
        return;
    if (m_isProcessing || m_captureAttempt || KioskConfig::internetOffline()) {
        m_captureRetry.start(Clock::realMs(captureRetryInterval));
        return;
    }
    fireAndForget(_retryCapturedOrder());
}

QCoro::Task<> CheckoutFlow::_retryCapturedOrder()
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    _setProcessing(true);
    m_quietRetry = true;
    co_await _resumeCapturedOrder();
}
