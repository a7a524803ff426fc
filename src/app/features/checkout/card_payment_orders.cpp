#include "features/checkout/card_payment_orders.h"

#include "core/backend/kiosk_api.h"
#include "core/base/item_fields.h"
#include "core/base/transport_error.h"
#include "features/checkout/card_payment_labels.h"
#include "features/checkout/order_placement.h"
#include "features/checkout/placed_order_lookup.h"
#include "ordering/order_log_update.h"
#include "payments/payment_journal.h"
#include "shell/error_handler.h"

#include <QDateTime>
#include <QDebug>

#include <utility>

namespace card_payment_orders {
namespace {

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
QString uncheckedText()
{
    return QStringLiteral("Your last order could not be checked yet. Please try again in a moment or ask a member of staff.");
}
QString unconfirmedText()
{
    return QStringLiteral("Your order could not be confirmed. Please ask a member of staff.");
}
QString notWrittenText() { return QStringLiteral("Your order could not be saved on this kiosk yet."); }
QString withheldText() { return QStringLiteral("Your order could not be placed. Please ask a member of staff."); }

// The order log of an order, as the payment step creates it.
Json orderLogBodyOf(const Json& order)
{
    Json body = order;
    body.erase("payment_method");
    body.erase("items");
    body["status"] = "pending";
    body["items"] = order.value("items", Json::array());
    return body;
}

// The payment at its provider, for staff to find it there.
Json paymentData(const PaymentJournalEntry& entry)
{
    Json data = entry.providerIds;
    if (!entry.reference.isEmpty())
        data["reference"] = entry.reference.toStdString();
    if (entry.capturedReference)
        data["captured_reference"] = entry.capturedReference->toStdString();
    data["amount"] = entry.amountMinor;
    data["currency"] = entry.currencyCode.toStdString();
    return data;
}

QString alertText(const PaymentJournalEntry& entry, PaymentAlert alert, const QString& reason)
{
    switch (alert) {
    case PaymentAlert::Unsettled:
        return QStringLiteral("This card payment could not be checked with %1 yet (%2). The kiosk keeps trying.")
            .arg(entry.provider, reason);
    case PaymentAlert::Uncertain:
        return QStringLiteral("Whether this card payment was taken is unknown. Check the %1 terminal before taking payment "
                              "again.%2")
            .arg(entry.provider, reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
    case PaymentAlert::Deactivation:
        return entry.captured()
                   ? QStringLiteral("The kiosk was deactivated before the order of this taken card payment was placed.")
                   : QStringLiteral("The kiosk was deactivated before this card payment was settled. Check the %1 terminal.")
                         .arg(entry.provider);
    case PaymentAlert::OrderRefused:
        return QStringLiteral("The shop's system refused the order of this taken card payment (%1). The kiosk tries it "
                              "again for %2 minutes, then leaves it to staff.")
            .arg(reason)
            .arg(std::chrono::minutes(PaymentSettler::refusedRetryWindow).count());
    case PaymentAlert::RefusalLeftToStaff:
        // Without a reason, its window ended without a fresh refusal (the shop's system out of
        // reach, the kiosk stopped, or the clock set back).
        if (reason.isEmpty())
            return QStringLiteral("The shop's system refused the order of this taken card payment, and it was not placed "
                                  "within %1 minutes. The kiosk no longer sends it: place it by hand or refund the payment.")
                .arg(std::chrono::minutes(PaymentSettler::refusedRetryWindow).count());
        return QStringLiteral("The shop's system still refuses the order of this taken card payment (%1). The kiosk no "
                              "longer sends it: place it by hand or refund the payment.")
            .arg(reason);
    case PaymentAlert::OrderUnconfirmed:
        return QStringLiteral("This card payment was taken and its order was sent, but no answer came back and the order "
                              "logs do not show it placed. The kiosk does not send it again: check the orders before "
                              "placing it by hand.");
    case PaymentAlert::OrderUnchecked:
        return QStringLiteral("This card payment was taken and its order may have reached the shop's system, but the order "
                              "logs could not be read to tell. The kiosk does not send it again: check the orders before "
                              "placing it by hand.");
    case PaymentAlert::LeftToStaff:
        return entry.captured()
                   ? QStringLiteral("The order of this taken card payment was not placed by the end of the trading day. "
                                    "The kiosk no longer sends it: place it by hand or refund the payment.")
                   : QStringLiteral("This card payment could not be checked with %1 by the end of the trading day. The kiosk "
                                    "no longer checks it: check the %1 terminal.")
                         .arg(entry.provider);
    }
    return {};
}

// The steps of a placement as the journal keeps them.
const std::pair<PlacementStep, const char*> kStepNames[] = {
    {PlacementStep::PlacedLogged, "order_placed"},
    {PlacementStep::CustomerPrinted, "customer_receipt"},
    {PlacementStep::KitchenPrinted, "kitchen_ticket"},
};

QString nameOf(PlacementStep step)
{
    for (const auto& [known, name] : kStepNames) {
        if (known == step)
            return QString::fromLatin1(name);
    }
    return {};
}

// A number that could not be written down costs a look-up after a restart, never a second order:
// the try was written down before the order went.
QCoro::Task<> writeOrderNumber(QString id, QString orderNumber)
{
    const bool stored = co_await PaymentJournal::setOrderNumber(id, orderNumber);
    if (!stored)
        qWarning().noquote() << "[Checkout] The journal could not write down order number" << orderNumber << "of payment" << id;
}

// The entry's placement written down as it goes: a kiosk stopped after the backend numbered the
// order sends and prints only what was left.
PlacementProgress progressOf(const PaymentJournalEntry& entry)
{
    PlacementProgress progress;
    for (const auto& [step, name] : kStepNames) {
        if (entry.placementDone.contains(QLatin1String(name)))
            progress.done << step;
    }
    const QString id = entry.id;
    progress.numbered = [id](QString orderNumber) { return writeOrderNumber(id, std::move(orderNumber)); };
    progress.stepDone = [id](PlacementStep step) { return PaymentJournal::markPlacementDone(id, nameOf(step)); };
    return progress;
}

// The event that tells staff of the alert.
Json alertEvent(const PaymentJournalEntry& entry, PaymentAlert alert, const QString& text)
{
    switch (alert) {
    case PaymentAlert::Unsettled:
        return OrderLogUpdate::paymentUnsettled(entry.provider, text, paymentData(entry));
    case PaymentAlert::OrderRefused:
    case PaymentAlert::RefusalLeftToStaff:
        return OrderLogUpdate::orderFailed(text);
    case PaymentAlert::OrderUnconfirmed:
    case PaymentAlert::OrderUnchecked:
        return OrderLogUpdate::orderUnconfirmed(text);
    case PaymentAlert::LeftToStaff:
        if (entry.captured())
            return OrderLogUpdate::orderFailed(text);
        break;
    case PaymentAlert::Uncertain:
    case PaymentAlert::Deactivation:
        break;
    }
    return OrderLogUpdate::paymentUncertain(entry.provider, text, paymentData(entry));
}

// The backend answered with a refusal of the order itself (an item gone, the shop closed), not
// with a passing trouble: the session, a time limit, too many requests, its own failure.
bool isRefusal(int httpStatus)
{
    return httpStatus == 200 || (httpStatus >= 400 && httpStatus < 500 && httpStatus != 401 && httpStatus != 408 && httpStatus != 429);
}

// The backend surely holds nothing of a request that failed so: it refused it, or it never left.
bool surelyNotStored(const std::exception& error)
{
    // A 5xx may come after the backend stored the order, or from a gateway while it goes on.
    if (const auto* refusal = dynamic_cast<const KioskApiError*>(&error))
        return isRefusal(refusal->httpStatus());
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->neverSent();
}

// Why its order is late, as the journal holds it now: someone may have acted on the payment while
// its order went.
QCoro::Task<std::optional<QString>> whyLateNow(PaymentJournalEntry held)
{
    const PaymentJournalEntry entry = co_await PaymentJournal::reread(held);
    co_return PaymentSettler::whyLate(entry);
}

PlacementRequest requestFor(const PaymentJournalEntry& entry)
{
    ReceiptOrder receipt = ReceiptOrder::fromStored(entry.receipt, ShopDetails::fromConfig());
    receipt.worldpayReceiptText = entry.customerReceipt;
    return {.body = entry.order,
            .paymentMethod = card_payment_labels::method(),
            .paymentLabel = entry.paymentLabel,
            .orderLogId = entry.orderLogId,
            .receipt = receipt,
            .lateReason = [entry] { return whyLateNow(entry); },
            .progress = progressOf(entry)};
}

CapturedPlacement notPlaced(const QString& failure, bool network)
{
    return {.failure = failure, .network = network};
}

CapturedPlacement unconfirmed()
{
    return {.failure = unconfirmedText(), .unconfirmed = true};
}

CapturedPlacement withheld()
{
    return {.failure = withheldText(), .withheld = true};
}

// The look-up gave no usable answer: a backend out of reach is waited for; logs it refuses or that
// never end are the settler's to give up on after a while.
CapturedPlacement notLookedUp(const PlacedOrderLookup& lookup)
{
    if (lookup.unreachable)
        return notPlaced(uncheckedText(), true);
    return {.failure = uncheckedText(), .unchecked = true};
}

CapturedPlacement placedAs(const PaymentJournalEntry& entry, const PlacedOrder& placed)
{
    return {.placed = true,
            .orderNumber = placed.orderNumber,
            .total = item_fields::real(entry.order, "total"),
            .paymentLabel = entry.paymentLabel,
            .customerPrintError = placed.customerPrintError,
            .kitchenPrintError = placed.kitchenPrintError};
}

// The entry's order log, made now when it has none; none when the backend gave none.
QCoro::Task<std::optional<int>> orderLogOf(PaymentJournalEntry entry)
{
    if (entry.orderLogId)
        co_return entry.orderLogId;
    const Json body = orderLogBodyOf(entry.order);
    const std::optional<int> created = co_await OrderLogUpdate::create(body);
    if (created)
        co_await PaymentJournal::setOrderLog(entry.id, *created);
    co_return created;
}

}  // namespace

PaymentOrderSide orderSide()
{
    return {.placeCaptured = placeCaptured, .report = report};
}

QCoro::Task<CapturedPlacement> placeCaptured(PaymentJournalEntry entry, bool maySend)
{
    std::optional<CapturedPlacement> failure;
    try {
        entry.orderLogId = co_await orderLogOf(entry);
        if (entry.orderLogId && !entry.captureLogged) {
            const Json captured = OrderLogUpdate::paymentCaptured(entry.provider, entry.capturedReference.value_or(QString()));
            co_await OrderLogUpdate::send(*entry.orderLogId, captured);
            co_await PaymentJournal::markCaptureLogged(entry.id);
        }
    } catch (const std::exception& error) {
        // The log is for staff: the order does not wait for it, unless the backend is out of reach.
        qWarning().noquote() << "[Checkout] The order log of a captured payment failed:" << error.what();
        if (ErrorHandler::isNetworkError(error))
            failure = notPlaced(ErrorHandler::getFriendlyError(error), true);
    }
    if (failure)
        co_return *failure;

    const PlacementRequest request = requestFor(entry);
    // Numbered before the kiosk stopped: what is left of it, never a second order.
    if (entry.orderNumber) {
        const PlacedOrder placed = co_await OrderPlacement::continueAsPlaced(request, *entry.orderNumber);
        co_return placedAs(entry, placed);
    }
    // An earlier try whose answer never came may have been stored: only its log can tell, and a
    // log that shows no order says nothing, since not every backend writes the number there. A
    // capture read from the provider may have had a try whose mark never reached the disk: its
    // log is asked too, and one that shows no order lets it go.
    if (entry.placementTried && !entry.orderLogId)
        co_return unconfirmed();
    if ((entry.placementTried || entry.captureRead) && entry.orderLogId) {
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(entry.createdAtMs);
        const PlacedOrderLookup lookup = co_await PlacedOrderLookup::find(*entry.orderLogId, created);
        if (!lookup.answered)
            co_return notLookedUp(lookup);
        if (lookup.orderNumber) {
            const PlacedOrder placed = co_await OrderPlacement::continueAsPlaced(request, *lookup.orderNumber);
            co_return placedAs(entry, placed);
        }
        if (entry.placementTried)
            co_return unconfirmed();
    }
    if (!maySend)
        co_return withheld();
    // Sent only once the try is on disk: a kiosk restarted after it looks the order up first.
    const bool tryWritten = co_await PaymentJournal::markPlacementTried(entry.id);
    if (!tryWritten) {
        qWarning().noquote() << "[Checkout] The journal could not write down the order's try of payment" << entry.id
                             << "; it is not sent yet";
        co_return notPlaced(notWrittenText(), false);
    }
    bool answered = false;
    try {
        const PlacedOrder placed = co_await OrderPlacement::place(request);
        co_return placedAs(entry, placed);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Checkout] The order of a captured payment is not placed:" << error.what();
        failure = notPlaced(ErrorHandler::getFriendlyError(error), ErrorHandler::isNetworkError(error));
        const auto* refusal = dynamic_cast<const KioskApiError*>(&error);
        failure->refused = refusal && isRefusal(refusal->httpStatus());
        answered = surelyNotStored(error);
    }
    if (answered)
        co_await PaymentJournal::markPlacementAnswered(entry.id);
    co_return *failure;
}

QCoro::Task<StaffReport> report(PaymentJournalEntry entry, PaymentAlert alert, QString reason)
{
    std::optional<int> logId;
    try {
        logId = co_await orderLogOf(entry);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Checkout] No order log for a payment alert:" << error.what();
    }
    if (!logId)
        co_return StaffReport::NotSent;
    const QString text = alertText(entry, alert, reason);
    const Json body = alertEvent(entry, alert, text);
    co_return co_await tellStaff(*logId, body);
}

QCoro::Task<StaffReport> tellStaff(int orderLogId, Json event)
{
    try {
        co_await OrderLogUpdate::send(orderLogId, std::move(event));
        co_return StaffReport::Taken;
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Checkout] The order log did not take a payment alert:" << error.what();
        if (surelyNotStored(error))
            co_return StaffReport::NotSent;
    }
    co_return StaffReport::MayHaveArrived;
}

}  // namespace card_payment_orders
