#include "features/checkout/checkout_flow.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "features/checkout/capture_recovery.h"
#include "features/checkout/checkout_sheets.h"
#include "features/checkout/order_success_screen.h"
#include "core/backend/crash_report_service.h"
#include "shell/inactivity_service.h"
#include "core/backend/kiosk_api.h"
#include "ordering/order_log_update.h"
#include "core/base/clock.h"
#include "shell/error_handler.h"
#include "core/base/fire_and_forget.h"
#include "payments/worldpay/worldpay_storage.h"

#include <QDebug>
#include <QStringList>
#include <QTimer>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
QString placeOrderPath() { return QStringLiteral("kiosk/place-order"); }
QString noNumberMessage() { return QStringLiteral("Order was not assigned a number. Please contact staff."); }
QString printerErrorType() { return QStringLiteral("printer_error"); }
QString menuScreen() { return QStringLiteral("Menu"); }
QString paymentInitiatedTag() { return QStringLiteral("payment_initiated"); }
QString orderPlacedTag() { return QStringLiteral("success"); }

QString offlineText() { return QStringLiteral("The kiosk is offline."); }

// What the customer sees when the order of a taken card payment could not be placed yet.
QString capturedNotice(const QString& failure, const QString& reference)
{
    return failure
           + QStringLiteral("\n\nYour card payment was taken and will not be charged again. Please inform a staff member for "
                            "this order; it is sent again as soon as the kiosk reaches the shop's system.\n\nPayment reference: ")
           + reference;
}

// A placement still unanswered after 30 s is reported once; the report never changes the placement.
// Destroying the timer cancels the report.
std::unique_ptr<QTimer> startNoAnswerReport(const QString& paymentLabel)
{
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    const QString label = QStringLiteral("Place Order (%1)").arg(paymentLabel);
    QObject::connect(timer.get(), &QTimer::timeout, [label] { fireAndForget(CrashReportService::reportNoResponse(label)); });
    timer->start(Clock::realMs(30s));
    return timer;
}

// "order_number" in its text form; empty when missing.
QString orderNumberOf(const Json& data)
{
    return item_fields::text(data, "order_number");
}

Json orderIdOf(const Json& data)
{
    return data.value("order_id", Json());
}

struct PlacementFailure
{
    QString text;  // for the customer
    bool network = false;
};

PlacementFailure failureOf(const std::exception& error)
{
    return {ErrorHandler::getFriendlyError(error), ErrorHandler::isNetworkError(error)};
}

void logPreparationFailure(const std::exception& error)
{
    qWarning().noquote() << "[ERROR] update-order-log (payment_initiated) catch failed:" << error.what();
}

// The order-level "payment_initiated". A card order names the stored provider, so the flags are
// read first; either way nobody waits for it.
QCoro::Task<> sendPaymentInitiated(int orderLogId, bool payAtCounter)
{
    try {
        const bool teyaActive = !payAtCounter && co_await KioskStorage::loadTeyaActive();
        const bool worldpayActive = !payAtCounter && co_await WorldpayStorage::loadWorldpayActive();
        const Json body = OrderLogUpdate::orderPaymentInitiated(payAtCounter, teyaActive, worldpayActive);
        co_await OrderLogUpdate::sendLogged(orderLogId, body, paymentInitiatedTag());
    } catch (const std::exception& error) {
        logPreparationFailure(error);
    }
}

QCoro::Task<> sendOrderFailed(int orderLogId, QString message)
{
    try {
        co_await OrderLogUpdate::send(orderLogId, OrderLogUpdate::orderFailed(message));
    } catch (const std::exception&) {
        // Best effort: the customer sees the failure either way.
    }
}

std::optional<QString> printingReport(const std::optional<QString>& customerError, const std::optional<QString>& kitchenError)
{
    QStringList parts;
    if (customerError)
        parts << QStringLiteral("Customer Receipt Printer Error: ") + *customerError;
    if (kitchenError)
        parts << QStringLiteral("Kitchen Printer Error: ") + *kitchenError;
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral("\n\n"));
}

// The confirmation's end: the finished order's guest and coupons go, and the kiosk returns to its
// first route whatever lies above it.
QCoro::Task<> completeOrder(QObject* context)
{
    QPointer<OrderSuccessScreenState> screen(qobject_cast<OrderSuccessScreenState*>(context));
    co_await KioskStorage::clearGuestRef();
    co_await KioskStorage::clearCoupons();
    if (screen && screen->mounted())
        Navigator::instance()->popToFirst();
}

QCoro::Task<> showConfirmation(Navigator::Route route)
{
    co_await Navigator::instance()->pushAboveFirst(std::move(route));
}

Navigator::Route confirmationRoute(const QString& orderNumber, double total, const QString& paymentLabel,
                                   const std::optional<QString>& customerError, const std::optional<QString>& kitchenError)
{
    OrderSuccessScreen screen{.orderNumber = orderNumber,
                              .total = total,
                              .paymentLabel = paymentLabel,
                              .countdownSeconds = 10,
                              .customerPrintError = customerError,
                              .kitchenPrintError = kitchenError,
                              .onComplete = completeOrder};
    return screen.route();
}

}  // namespace

QCoro::Task<bool> CheckoutFlow::_placeOrder(QString paymentMethod, QString paymentLabel, std::optional<int> orderLogId,
                                            std::optional<QString> worldpayReceiptText)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    if (KioskConfig::internetOffline()) {
        _setProcessing(false);
        if (m_capture)
            m_captureRetry.start(Clock::realMs(captureRetryInterval));
        if (m_quietRetry)
            co_return false;
        ErrorHandler::showOfflinePopup(m_cart);
        if (m_capture && _mounted())
            checkout_sheets::showOrderFailed(capturedNotice(offlineText(), m_capture->reference));
        co_return false;
    }
    const CheckoutOrder order = m_order;
    InactivityService* inactivity = InactivityService::instance();
    inactivity->setIsPaymentProcessing(true);
    inactivity->dismissDialog();
    std::unique_ptr<QTimer> noAnswerReport = startNoAnswerReport(paymentLabel);
    const int progressRouteId = checkout_sheets::showOrderProgress();
    const bool payAtCounter = paymentMethod == QLatin1String("COD");

    std::optional<PlacementFailure> failure;
    QString orderNumber;
    try {
        const std::optional<QString> guestRef = co_await KioskStorage::loadGuestRef();
        const Json body = order.placeOrderBody(paymentMethod, guestRef, orderLogId);
        if (orderLogId)
            fireAndForget(sendPaymentInitiated(*orderLogId, payAtCounter));
        // Sent once: after a failure the request may have arrived, so only the customer tries again.
        const Json data = co_await KioskApi::post(placeOrderPath(), body);
        orderNumber = orderNumberOf(data);
        if (orderNumber.isEmpty())
            throw KioskApiError(noNumberMessage().toStdString());
        if (orderLogId)
            fireAndForget(OrderLogUpdate::sendLogged(*orderLogId, OrderLogUpdate::orderPlaced(orderNumber, orderIdOf(data)),
                                                     orderPlacedTag()));
    } catch (const std::exception& error) {
        failure = failureOf(error);
    }

    noAnswerReport.reset();
    if (failure && m_capture) {
        Navigator::instance()->popRoute(progressRouteId);
        inactivity->setIsPaymentProcessing(false);
        inactivity->resume();
        // The capture record stays: the order goes in again when the backend answers.
        if (failure->network)
            KioskConfig::setInternetOffline(true);
        else if (orderLogId && !m_quietRetry)
            co_await sendOrderFailed(*orderLogId, failure->text);
        _setProcessing(false);
        m_captureRetry.start(Clock::realMs(captureRetryInterval));
        if (_mounted() && !m_quietRetry)
            checkout_sheets::showOrderFailed(capturedNotice(failure->text, m_capture->reference));
        co_return false;
    }
    if (failure) {
        Navigator::instance()->popRoute(progressRouteId);
        inactivity->setIsPaymentProcessing(false);
        inactivity->resume();
        if (failure->network) {
            // The request may have been stored before its reply was lost.
            if (orderLogId)
                s_unconfirmed = UnconfirmedPlacement{.owner = m_screen.owner,
                                                     .order = order,
                                                     .orderLogId = *orderLogId,
                                                     .paymentMethod = paymentMethod,
                                                     .paymentLabel = paymentLabel,
                                                     .receiptText = worldpayReceiptText};
            if (_mounted()) {
                _setProcessing(false);
                ErrorHandler::showOfflinePopup(m_cart);
            }
            co_return false;
        }
        if (orderLogId)
            co_await sendOrderFailed(*orderLogId, failure->text);
        inactivity->resume();
        if (!_mounted())
            co_return false;
        checkout_sheets::showOrderFailed(failure->text);
        _setProcessing(false);
        co_return false;
    }

    if (m_capture) {
        const QString reference = m_capture->reference;
        m_capture.reset();
        co_await captured_orders::clear(reference);
        CaptureRecovery::instance()->release(reference);
    }
    co_return co_await _finishPlacedOrder(orderNumber, paymentLabel, worldpayReceiptText, progressRouteId);
}

QCoro::Task<bool> CheckoutFlow::_continueAsPlaced(QString orderNumber, QString paymentLabel, std::optional<QString> receiptText)
{
    InactivityService* inactivity = InactivityService::instance();
    inactivity->setIsPaymentProcessing(true);
    inactivity->dismissDialog();
    const int progressRouteId = checkout_sheets::showOrderProgress();
    if (m_orderLogId)
        fireAndForget(OrderLogUpdate::sendLogged(*m_orderLogId, OrderLogUpdate::orderPlaced(orderNumber, Json()), orderPlacedTag()));
    co_return co_await _finishPlacedOrder(orderNumber, paymentLabel, receiptText, progressRouteId);
}

QCoro::Task<bool> CheckoutFlow::_finishPlacedOrder(QString orderNumber, QString paymentLabel, std::optional<QString> receiptText,
                                                   int progressRouteId)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    const CheckoutOrder order = m_order;
    // A payment is still marked as processing, so this leaves the idle timer held until the
    // ordering road closes.
    InactivityService::instance()->resume();
    if (!_mounted())
        co_return false;
    const ReceiptOrder receipt = order.receipt(orderNumber, paymentLabel, receiptText);
    const std::optional<QString> customerError = co_await _printBuiltinCustomerReceipt(receipt);
    const std::optional<QString> kitchenError = co_await _autoPrintReceipt(receipt);
    if (const std::optional<QString> report = printingReport(customerError, kitchenError))
        fireAndForget(CrashReportService::report(*report, printerErrorType(), menuScreen()));
    if (!_mounted())
        co_return false;

    Navigator::instance()->popRoute(progressRouteId);
    fireAndForget(showConfirmation(confirmationRoute(orderNumber, order.total, paymentLabel, customerError, kitchenError)));
    co_return true;
}
