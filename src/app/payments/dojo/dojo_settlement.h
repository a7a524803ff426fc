#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// What Dojo's records say of a payment the journal still holds open: its terminal session's final
// state when its id was learnt, else its payment intent's. A session or intent still live is
// cancelled first (cancelling the intent ends a session made for it whose id was never learnt), so
// nothing is left for a later customer to pay into.
namespace dojo_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry);
void registerWith(PaymentSettler& settler);

}  // namespace dojo_settlement
