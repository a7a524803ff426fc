#pragma once

#include "payments/payment_settler.h"

#include <qcoro/qcorotask.h>

// What can be said of a Worldpay sale the journal still holds open. Worldpay keeps nothing the
// kiosk can read back, so only whether the sale may have gone out is known: an entry whose merchant
// reference was never written down was cut off before its sale went, and nothing was taken; any
// other may have been charged, and staff must check the terminal.
namespace worldpay_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry);
void registerWith(PaymentSettler& settler);

}  // namespace worldpay_settlement
