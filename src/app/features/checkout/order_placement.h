#pragma once

#include "core/base/json.h"
#include "printing/receipt_order.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What follows the backend's number of an order, in this order: the "order_placed" event in its
// log, the customer receipt, the kitchen ticket.
enum class PlacementStep { PlacedLogged, CustomerPrinted, KitchenPrinted };

// Where a placement writes down its progress, for an order that must survive a restart between
// any two steps without a second order, event or ticket: the number as soon as the backend gives
// it, then each step once done. A placement continued after a restart skips the steps done.
struct PlacementProgress
{
    QList<PlacementStep> done;
    std::function<QCoro::Task<>(QString orderNumber)> numbered;
    std::function<QCoro::Task<>(PlacementStep step)> stepDone;
};

// An order to submit: its body, how it is paid, the order log it belongs to and what its receipts
// print besides the number.
struct PlacementRequest
{
    Json body;              // the order, without "order_log_id"
    QString paymentMethod;  // "COD" for pay at the counter, "Online" for every card order
    QString paymentLabel;   // "Pay at Counter" or "Pay by Card"
    std::optional<int> orderLogId;
    ReceiptOrder receipt;
    // Why the order is late, asked as its kitchen ticket is about to print (someone may act on it
    // while it goes): none when it is not, or when nothing can make it late. A late order's log is
    // told why before its ticket prints marked late.
    std::function<QCoro::Task<std::optional<QString>>()> lateReason;
    // None for an order that only lives while its checkout does.
    PlacementProgress progress;
};

// An order the backend numbered, and how its two prints went (none: printed, or no kitchen printer).
struct PlacedOrder
{
    QString orderNumber;
    std::optional<QString> customerPrintError;
    std::optional<QString> kitchenPrintError;
};

// Submits orders to the backend and prints them, below the screens: once the backend has numbered
// an order, its customer receipt and kitchen ticket print whatever screen is up, and a print that
// failed is reported.
class OrderPlacement
{
public:
    // Posts the order once, with the order-level "payment_initiated" beside it and "order_placed"
    // after it in the log, then prints; a late order's log is told so before its ticket. A placement
    // unanswered after 30 s is reported, once. Throws the failure: the network's, the backend's
    // refusal, or an order left without a number.
    static QCoro::Task<PlacedOrder> place(PlacementRequest request);
    // An order the backend numbered whose placement was cut off (its reply lost, or the kiosk
    // stopped): what is left of "order_placed" and the prints.
    static QCoro::Task<PlacedOrder> continueAsPlaced(PlacementRequest request, QString orderNumber);

    // The receipt on the printer attached to the kiosk: none when handed over, else the text to show.
    static QCoro::Task<std::optional<QString>> printCustomerReceipt(ReceiptOrder order);
    // The ticket on the kitchen's network printer: none when sent or not set up, else the text to show.
    static QCoro::Task<std::optional<QString>> printKitchenTicket(ReceiptOrder order);
};
