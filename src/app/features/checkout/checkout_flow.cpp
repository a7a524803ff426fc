/*
 * Runs the payment step of a checkout, up to the point where a placement or a card payment takes
 * over. Each attempt first deals with what an earlier one left open for the same cart, a held card
 * payment and then a placement whose reply was lost, and only then works out the routes, creates
 * the order log and starts a route. Those leftovers sit in static members matched by the menu that
 * owns the cart, so they outlast a single flow object. The settler's closing signal updates the
 * holds. The page can close during any wait, so _mounted() is asked again before it is used.
 */
#include "features/checkout/checkout_flow.h"

#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/checkout/card_payment_labels.h"
#include "features/checkout/checkout_sheets.h"
#include "features/checkout/placed_order_lookup.h"
#include "ordering/order_log_update.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/payment_journal.h"
#include "payments/provider_credentials.h"
#include "payments/worldpay/worldpay_storage.h"
#include "shell/error_handler.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include <QDebug>

#include <algorithm>

namespace {

QString counterMethod() { return QStringLiteral("COD"); }
QString counterLabel() { return QStringLiteral("Pay at Counter"); }
QString notConfirmedMessage()
{
    return QStringLiteral("Your last order could not be checked yet. Please try again in a moment or ask a member of staff.");
}
QString heldCardNotice()
{
    return QStringLiteral("Your last card payment is not confirmed yet. Please ask a member of staff before paying by card again.");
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
    // Any failure while the kiosk is already marked offline counts as a lost connection, so the
    // step ends instead of going on without a log.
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
    // Reached only through the handler above, so failure has a value here.
    co_return *failure;
}

bool isCardRoute(PaymentRoute route)
{
    return route != PaymentRoute::Counter;
}

}  // namespace

std::optional<CheckoutFlow::UnconfirmedPlacement> CheckoutFlow::s_unconfirmed;
QList<CheckoutFlow::HeldPayment> CheckoutFlow::s_held;

std::shared_ptr<CheckoutFlow> CheckoutFlow::create(CheckoutStart start)
{
    // The holds follow what the settler learns, whether or not a checkout is running.
    static const QMetaObject::Connection closings =
        connect(PaymentSettler::instance(), &PaymentSettler::entryClosed, &CheckoutFlow::_onEntryClosed);
    // The static initialiser connects once, at the first create(). Connecting per checkout would
    // run the handler several times for one closed entry.
    Q_UNUSED(closings);
    // The constructor is private, so std::make_shared cannot call it. Shared ownership is required
    // because the steps call shared_from_this().
    return std::shared_ptr<CheckoutFlow>(new CheckoutFlow(std::move(start)));
}

// m_order copies from m_start because start has been moved from by then. This relies on m_start
// being declared before m_order.
CheckoutFlow::CheckoutFlow(CheckoutStart start)
    : m_start(std::move(start))
    , m_order(m_start.order)
{
    // Passing this as the receiver ends the connection together with the flow.
    connect(PaymentSettler::instance(), &PaymentSettler::orderPlaced, this, &CheckoutFlow::_onSettledOrderPlaced);
}

CheckoutFlow::~CheckoutFlow()
{
    // Nobody waits for this payment's entries any more: the settler takes them over.
    m_record.release();
}

bool CheckoutFlow::_mounted() const
{
    return m_start.page && m_start.owner;
}

void CheckoutFlow::_setProcessing(bool processing)
{
    if (m_isProcessing == processing)
        return;
    // Set before the signal, so that a listener asking isProcessing() reads the new value.
    m_isProcessing = processing;
    emit processingChanged();
}

void CheckoutFlow::_returnHome()
{
    // The callback reaches into the menu, so it is skipped once the menu is gone; the kiosk goes
    // home either way.
    if (m_start.owner && m_start.clearCart)
        m_start.clearCart();
    Navigator::instance()->popToFirst();
}

QCoro::Task<> CheckoutFlow::_showPaymentMethodsSheet()
{
    if (m_isProcessing || !_mounted())
        co_return;
    const std::shared_ptr<CheckoutFlow> self = shared_from_this();
    // Set before the first co_await: a second tap during a wait then stops at the guard above.
    _setProcessing(true);
    m_orderLogId.reset();
    // A card payment of this cart not yet settled comes first: its order may already be paid for.
    if (co_await _resumeHeldPayment())
        co_return;
    if (co_await _resumeUnconfirmedPlacement())
        co_return;

    const provider_credentials::Dojo dojo = provider_credentials::dojo();
    PaymentRouteInputs inputs{.paymentMethods = KioskConfig::paymentMethods(),
                              .onlinePaymentMethods = KioskConfig::onlinePaymentMethods(),
                              .dojoApiKey = dojo.apiKey};
    // A terminal handed over by the menu wins over the stored one. A loaded one is kept in
    // m_start, so another attempt on this flow need not load it again.
    if (!m_start.dojoTerminal)
        m_start.dojoTerminal = co_await DojoTerminalStore::load();
    inputs.dojoTerminalStored = m_start.dojoTerminal.has_value();
    inputs.teyaActive = co_await KioskStorage::loadTeyaActive();
    inputs.worldpayActive = co_await WorldpayStorage::loadWorldpayActive();
    inputs.worldpayLicenseKey = co_await WorldpayStorage::loadWorldpayLicenseKey();
    m_worldpayLicenseKey = inputs.worldpayLicenseKey.value_or(QString());
    QList<PaymentRoute> routes = availablePaymentRoutes(inputs);
    // Looked up afresh, since the settling in _resumeHeldPayment may have dropped the hold or
    // marked it unknown.
    const std::optional<HeldPayment> held = _heldFor(m_start.owner);
    // True only if there is a card route to take away. With a hold, Counter plus Dojo leaves
    // Counter and still opens the choice below, while Counter alone was never reduced and starts
    // at once.
    const bool cardWithheld = held && std::any_of(routes.cbegin(), routes.cend(), isCardRoute);
    if (cardWithheld) {
        routes.removeIf(isCardRoute);
        if (_mounted()) {
            const QStringList heldEntry{held->entryId};
            const std::function<void()> notice = [this] { _showSnackBar(heldCardNotice(), 5); };
            co_await _sendCustomerToStaff(heldEntry, notice);
        }
        if (routes.isEmpty()) {
            _setProcessing(false);
            InactivityService::instance()->resume();
            co_return;
        }
    }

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
    // The order can still be placed without a log, but _placeOrder then records no unconfirmed
    // placement if the reply is lost, as there is no log to look it up by.
    if (log.errorText)
        checkout_sheets::showLogError(*log.errorText);

    // The customer chooses what is left when the card was withheld.
    if (routes.size() == 1 && !cardWithheld) {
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

QCoro::Task<bool> CheckoutFlow::_resumeUnconfirmedPlacement()
{
    // The null check on the stored owner matters: two cleared QPointers compare equal, so a closed
    // menu's leftover would otherwise match a flow whose menu is gone too.
    if (!s_unconfirmed || !s_unconfirmed->owner || s_unconfirmed->owner != m_start.owner)
        co_return false;
    // A copy, because the static is reset below while its values are still needed.
    const UnconfirmedPlacement pending = *s_unconfirmed;
    const PlacedOrderLookup lookup = co_await PlacedOrderLookup::find(pending.orderLogId, pending.sentAt);
    if (!lookup.answered) {
        // No answer leaves s_unconfirmed in place, so the next attempt asks again before anything
        // is sent.
        _setProcessing(false);
        InactivityService::instance()->resume();
        if (KioskConfig::internetOffline())
            ErrorHandler::showOfflinePopup(m_start.page);
        else if (_mounted())
            checkout_sheets::showOrderFailed(notConfirmedMessage());
        co_return true;
    }
    s_unconfirmed.reset();
    // Not stored, and the cart has changed: the old attempt is dropped and the normal step goes
    // on. If the lost order came to 12.50 and the cart is now 15.00, the new cart gets its own
    // log; an unchanged cart is sent again under the old one.
    if (!lookup.orderNumber && !pending.order.sameOrderAs(m_order))
        co_return false;
    // A stored order is confirmed with its own lines and total, even if the cart has changed
    // since.
    m_order = pending.order;
    m_orderLogId = pending.orderLogId;
    if (lookup.orderNumber) {
        const PlacementRequest request{.body = m_order.placeOrderBody(pending.paymentMethod, std::nullopt),
                                       .paymentMethod = pending.paymentMethod,
                                       .paymentLabel = pending.paymentLabel,
                                       .orderLogId = pending.orderLogId,
                                       .receipt = m_order.receipt(pending.paymentLabel)};
        const int progressRouteId = checkout_sheets::showOrderProgress();
        InactivityService::instance()->setIsPaymentProcessing(true);
        const PlacedOrder placed = co_await OrderPlacement::continueAsPlaced(request, *lookup.orderNumber);
        Navigator::instance()->popRoute(progressRouteId);
        if (_mounted())
            _showConfirmation(placed.orderNumber, m_order.total, pending.paymentLabel, placed.customerPrintError,
                              placed.kitchenPrintError);
        co_return true;
    }
    // Not awaited: true only says that the placement has taken over, and _placeOrder ends
    // isProcessing itself when it fails.
    fireAndForget(runPlacement(_placeOrder(pending.paymentMethod, pending.paymentLabel, pending.orderLogId)));
    co_return true;
}

QCoro::Task<bool> CheckoutFlow::_resumeHeldPayment()
{
    const std::optional<HeldPayment> held = _heldFor(m_start.owner);
    // An unknown ending is not asked about again. The step goes on, and the hold makes it withhold
    // the card routes.
    if (!held || held->unknown)
        co_return false;
    const std::optional<PaymentJournalEntry> entry = co_await PaymentJournal::entry(held->entryId);
    if (entry && entry->captured()) {
        co_await _placeCapturedOrder(held->entryId);
        // True even if the placement failed: the money is taken, so this attempt must not go on to
        // offer payment again.
        co_return true;
    }
    // Not known yet whether it was taken: the provider is asked once more now.
    const PaymentSettler::Result result = co_await PaymentSettler::instance()->settle(held->entryId);
    // If the payment is still open, its hold remains and the step withholds the card routes. If
    // the settler closed it as neither placed nor unknown, the hold is gone and cards are offered
    // again.
    if (result.outcome != PaymentSettler::Outcome::Placed)
        co_return false;
    // Taken after all, and its order is placed: the settler's report shows the confirmation.
    _setProcessing(false);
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
        fireAndForget(runPlacement(_placeOrder(card_payment_labels::method(), card_payment_labels::label(), m_orderLogId)));
        return;
    }
    if (route == PaymentRoute::Dojo)
        fireAndForget(_processDojPayment());
    else if (route == PaymentRoute::Teya)
        fireAndForget(_processTeyaPayment());
    else
        fireAndForget(_processWorldpayPayment(m_worldpayLicenseKey));
}

// Both parameters are taken by value because they are used after a suspension, when a caller's
// temporaries may be gone.
QCoro::Task<> CheckoutFlow::_sendCustomerToStaff(QStringList entryIds, std::function<void()> show)
{
    for (const QString& entryId : entryIds)
        co_await PaymentJournal::markActedByHand(entryId);
    show();
}

void CheckoutFlow::_hold(QObject* owner, const QString& entryId)
{
    // Keeps at most one hold per menu: a new entry replaces the menu's earlier one, and holding
    // the same entry again adds no duplicate. Holds of closed menus go as well.
    s_held.removeIf([owner](const HeldPayment& held) { return !held.owner || held.owner == owner; });
    s_held.append({owner, entryId, false});
}

std::optional<CheckoutFlow::HeldPayment> CheckoutFlow::_heldFor(const QObject* owner)
{
    // Purging first means a null owner finds nothing. The result is a copy, so callers may keep it
    // across a wait while the list changes.
    s_held.removeIf([](const HeldPayment& held) { return !held.owner; });
    for (const HeldPayment& held : std::as_const(s_held)) {
        if (held.owner == owner)
            return held;
    }
    return std::nullopt;
}

void CheckoutFlow::_onEntryClosed(const QString& entryId, PaymentSettler::Outcome outcome)
{
    for (qsizetype i = 0; i < s_held.size(); ++i) {
        if (s_held[i].entryId != entryId)
            continue;
        // Only staff can tell how it ended: the cart takes no other card payment while it stays.
        if (outcome == PaymentSettler::Outcome::Uncertain || outcome == PaymentSettler::Outcome::LeftToStaff)
            s_held[i].unknown = true;
        else
            s_held.removeAt(i);
        // Returning right after the match also keeps the loop from running on with an index
        // shifted by removeAt.
        return;
    }
}
