#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// What Teya's records say of a payment the journal still holds open, read with the token of the
// payment mode it ran in. Only reads: a request whose id was learnt is read by it, and one still
// live is cancelled and read once more, so nothing is left for a later customer to pay into. A
// creation whose answer never came cannot be read (POSLink reads a request by its id, and has no
// read by idempotency key): whatever its terminal still runs for its amount, as POSLink lists it,
// is cancelled, and its outcome is unknown, for staff to check at the terminal. It stays open while
// the terminal cannot be listed or a request there will not end. The settler never creates a
// payment request.
namespace teya_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry);
void registerWith(PaymentSettler& settler);

}  // namespace teya_settlement
