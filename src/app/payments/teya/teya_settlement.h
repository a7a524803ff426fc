#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// What Teya's records say of a payment the journal still holds open, read with the token of the
// payment mode it ran in, renewed once when POSLink refuses it. Only reads: a request whose id was
// learnt is read by it, and one still live is cancelled and read once more, so nothing is left for
// a later customer to pay into. A creation whose answer never came cannot be read (POSLink reads a
// request by its id, and has no read by idempotency key): POSLink's list of its terminal's requests
// for its amount picks what to read, and each is judged as a read by its id gives it, never as the
// list shows it. One read live (being cancelled too) is cancelled and read again: a card taken then
// is the capture. One read as taken is the capture only when it is the one request for the amount
// since the payment started. None, or more than one, is for staff to check at the terminal, and so
// is a request in a status the kiosk does not know, one POSLink will not read (which is cancelled
// unread), and a terminal POSLink refuses to list for good; it stays open while the listing or a
// read fails for a while or a request read live will not end. The settler never creates a payment
// request.
namespace teya_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry);
void registerWith(PaymentSettler& settler);

}  // namespace teya_settlement
