#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// What Teya's records say of a payment the journal still holds open. A request whose id was never
// learnt is found again by its idempotency key; one still live is cancelled and read once more, so
// nothing is left for a later customer to pay into.
namespace teya_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry);
void registerWith(PaymentSettler& settler);

}  // namespace teya_settlement
