#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// What Teya's records say of a payment the journal still holds open, read with the token of the
// payment mode it ran in. Only reads: a request whose id was learnt is read by it, and one still
// live is cancelled and read once more, so nothing is left for a later customer to pay into. A
// creation whose answer never came cannot be read (POSLink reads a request by its id, and has no
// read by idempotency key): its terminal's requests for its amount since, in every status as
// POSLink lists them, tell. Exactly one there is its own: taken, it is the capture; live, it is
// cancelled and read. None, or more than one, is for staff to check at the terminal, and so is a
// terminal POSLink refuses to list for good; it stays open while the listing fails for a while or a
// request there will not end. The settler never creates a payment request.
namespace teya_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry);
void registerWith(PaymentSettler& settler);

}  // namespace teya_settlement
