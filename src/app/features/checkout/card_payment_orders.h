#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// The order side of the card payment journal: the orders of captured payments and the order-log
// events that tell staff of payments that stay open. The settler is handed these where the app is
// wired.
namespace card_payment_orders {

PaymentOrderSide orderSide();

// Places a captured entry's order once and prints it: the entry gets an order log first when it
// has none, so that a reply lost afterwards can be looked up; an earlier try is looked up before
// the order is sent again. One that may not be sent any more is only looked up.
QCoro::Task<CapturedPlacement> placeCaptured(PaymentJournalEntry entry, bool maySend);
// Sends the alert to the entry's order log (made first when it has none).
QCoro::Task<StaffReport> report(PaymentJournalEntry entry, PaymentAlert alert, QString reason);
// Sends an event for staff to the order log.
QCoro::Task<StaffReport> tellStaff(int orderLogId, Json event);

}  // namespace card_payment_orders
