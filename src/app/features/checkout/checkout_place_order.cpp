#include "features/checkout/checkout_flow.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/checkout/card_payment_orders.h"
#include "features/checkout/checkout_sheets.h"
#include "features/checkout/order_success_screen.h"
#include "ordering/order_log_update.h"
#include "payments/payment_journal.h"
#include "shell/error_handler.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include <QDateTime>
#include <QPointer>

namespace {

QString offlineText() { return QStringLiteral("The kiosk is offline."); }
QString notConfirmedText() { return QStringLiteral("Your order could not be confirmed."); }

enum class SentAgain { No, WhenReachable, Later };

// What the customer sees when the order of a taken card payment could not be placed yet: one the
// shop's system could not be reached for goes when it can, one it refused is tried later, one left
// to staff is not sent again. An order sent whose answer was lost is never sent blind again (its
// order log decides, or staff), so it is told as left to staff.
QString capturedNotice(const QString& failure, const QString& reference, SentAgain sentAgain)
{
    QString again;
    if (sentAgain == SentAgain::WhenReachable)
        again = QStringLiteral("; it is sent again as soon as the kiosk reaches the shop's system");
    else if (sentAgain == SentAgain::Later)
        again = QStringLiteral("; the kiosk tries it again later");
    return failure
           + QStringLiteral("\n\nYour card payment was taken and will not be charged again. Please inform a staff member for "
                            "this order%1.\n\nPayment reference: ")
                 .arg(again)
           + reference;
}

struct PlacementFailure
{
    QString text;  // for the customer
    bool network = false;
};

QCoro::Task<> sendOrderFailed(int orderLogId, QString message)
{
    try {
        co_await OrderLogUpdate::send(orderLogId, OrderLogUpdate::orderFailed(message));
    } catch (const std::exception&) {
        // Best effort: the customer sees the failure either way.
    }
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

}  // namespace

QCoro::Task<bool> CheckoutFlow::_placeOrder(QString paymentMethod, QString paymentLabel, std::optional<int> orderLogId)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    if (KioskConfig::internetOffline()) {
        _setProcessing(false);
        ErrorHandler::showOfflinePopup(m_start.page);
        co_return false;
    }
    InactivityService* inactivity = InactivityService::instance();
    inactivity->setIsPaymentProcessing(true);
    inactivity->dismissDialog();
    const int progressRouteId = checkout_sheets::showOrderProgress();
    const QDateTime sentAt = Clock::now();

    std::optional<PlacementFailure> failure;
    std::optional<PlacedOrder> placed;
    try {
        const std::optional<QString> guestRef = co_await KioskStorage::loadGuestRef();
        const PlacementRequest request{.body = m_order.placeOrderBody(paymentMethod, guestRef),
                                       .paymentMethod = paymentMethod,
                                       .paymentLabel = paymentLabel,
                                       .orderLogId = orderLogId,
                                       .receipt = m_order.receipt(paymentLabel)};
        placed = co_await OrderPlacement::place(request);
    } catch (const std::exception& error) {
        failure = PlacementFailure{ErrorHandler::getFriendlyError(error), ErrorHandler::isNetworkError(error)};
    }

    Navigator::instance()->popRoute(progressRouteId);
    // Printed by now, whatever screen is up; the confirmation only while the cart page is.
    if (placed) {
        if (!_mounted())
            co_return false;
        _showConfirmation(placed->orderNumber, m_order.total, paymentLabel, placed->customerPrintError, placed->kitchenPrintError);
        co_return true;
    }

    inactivity->setIsPaymentProcessing(false);
    inactivity->resume();
    if (failure->network) {
        // The request may have been stored before its reply was lost.
        if (orderLogId)
            s_unconfirmed = UnconfirmedPlacement{.owner = m_start.owner,
                                                 .order = m_order,
                                                 .orderLogId = *orderLogId,
                                                 .paymentMethod = paymentMethod,
                                                 .paymentLabel = paymentLabel,
                                                 .sentAt = sentAt};
        if (_mounted()) {
            _setProcessing(false);
            ErrorHandler::showOfflinePopup(m_start.page);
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

QCoro::Task<> CheckoutFlow::_showCapturedFailure(QString entryId, QString notice)
{
    const QStringList told{entryId};
    const std::function<void()> show = [notice] { checkout_sheets::showOrderFailed(notice); };
    co_await _sendCustomerToStaff(told, show);
}

QCoro::Task<bool> CheckoutFlow::_placeCapturedOrder(QString entryId)
{
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    const std::optional<PaymentJournalEntry> entry = co_await PaymentJournal::entry(entryId);
    if (!entry) {
        // Placed meanwhile, by the settler: its confirmation came with it.
        _setProcessing(false);
        co_return m_confirmed;
    }
    const QString reference = entry->capturedReference.value_or(QString());
    // Until the order is in, only the settler acts on it: the cart's card payments wait.
    _hold(m_start.owner, entryId);
    if (KioskConfig::internetOffline()) {
        _setProcessing(false);
        ErrorHandler::showOfflinePopup(m_start.page);
        const SentAgain sentAgain = entry->placementTried ? SentAgain::No : SentAgain::WhenReachable;
        if (_mounted())
            co_await _showCapturedFailure(entryId, capturedNotice(offlineText(), reference, sentAgain));
        PaymentSettler::instance()->retrySoon();
        co_return false;
    }
    InactivityService* inactivity = InactivityService::instance();
    inactivity->setIsPaymentProcessing(true);
    inactivity->dismissDialog();
    const int progressRouteId = checkout_sheets::showOrderProgress();
    const PaymentSettler::Result result = co_await PaymentSettler::instance()->settle(entryId);
    Navigator::instance()->popRoute(progressRouteId);
    if (result.outcome == PaymentSettler::Outcome::Placed) {
        // The settler's report opened the confirmation, while the cart page is up.
        co_return m_confirmed;
    }

    const CapturedPlacement failed = result.placement.value_or(CapturedPlacement{.failure = offlineText(), .network = true});
    inactivity->setIsPaymentProcessing(false);
    inactivity->resume();
    // The settling may have made its order log.
    const std::optional<PaymentJournalEntry> settled = co_await PaymentJournal::entry(entryId);
    const std::optional<int> orderLogId = settled ? settled->orderLogId : entry->orderLogId;
    // A refused, unconfirmed or withheld order the settler has told the order log of already.
    if (failed.network) {
        KioskConfig::setInternetOffline(true);
    } else if (orderLogId && !failed.refused && !failed.unconfirmed && !failed.unchecked && !failed.withheld) {
        const Json orderFailed = OrderLogUpdate::orderFailed(failed.failure);
        const int logId = *orderLogId;
        const std::function<QCoro::Task<StaffReport>()> send = [logId, orderFailed] {
            return card_payment_orders::tellStaff(logId, orderFailed);
        };
        co_await PaymentSettler::sendToStaff(entryId, send);
    }
    _setProcessing(false);
    const bool open = result.outcome == PaymentSettler::Outcome::Open;
    SentAgain sentAgain = SentAgain::No;
    QString failure = failed.failure;
    if (open) {
        PaymentSettler::instance()->retrySoon();
        const std::optional<PaymentJournalEntry> left = co_await PaymentJournal::entry(entryId);
        if (left && !left->placementTried)
            sentAgain = failed.refused ? SentAgain::Later : SentAgain::WhenReachable;
        else if (failed.network && !entry->placementTried)
            failure = notConfirmedText();  // sent now and its answer lost: only its log or staff can tell
    }
    // Told to ask staff, the customer may be served or refunded by hand: an order placed later is late.
    if (_mounted())
        co_await _showCapturedFailure(entryId, capturedNotice(failure, reference, sentAgain));
    co_return false;
}

void CheckoutFlow::_onSettledOrderPlaced(const QString& entryId, const CapturedPlacement& placement)
{
    const std::optional<QString> ours = m_record.openEntry();
    const std::optional<HeldPayment> held = _heldFor(m_start.owner);
    const bool mine = (ours && *ours == entryId) || (held && held->entryId == entryId);
    if (!mine || m_confirmed || !_mounted())
        return;
    _setProcessing(false);
    _showConfirmation(placement.orderNumber, placement.total, placement.paymentLabel, placement.customerPrintError,
                      placement.kitchenPrintError);
}

void CheckoutFlow::_showConfirmation(const QString& orderNumber, double total, const QString& paymentLabel,
                                     const std::optional<QString>& customerError, const std::optional<QString>& kitchenError)
{
    m_confirmed = true;
    // A payment is still marked as processing, so this leaves the idle timer held until the
    // ordering road closes.
    InactivityService::instance()->setIsPaymentProcessing(true);
    InactivityService::instance()->resume();
    const OrderSuccessScreen screen{.orderNumber = orderNumber,
                                    .total = total,
                                    .paymentLabel = paymentLabel,
                                    .countdownSeconds = 10,
                                    .customerPrintError = customerError,
                                    .kitchenPrintError = kitchenError,
                                    .onComplete = completeOrder};
    fireAndForget(showConfirmation(screen.route()));
}
