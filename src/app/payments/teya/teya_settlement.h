#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// What Teya's records say of a payment the journal still holds open, read with the token of the
// payment mode it ran in. A request whose id was never learnt is found again by its idempotency
// key, only when its creation may have gone (asked again, a creation that never went would start
// a new request) and never while a payment has the terminal; one still live is cancelled and read
// once more, so nothing is left for a later customer to pay into.
namespace teya_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry);
void registerWith(PaymentSettler& settler);

}  // namespace teya_settlement
