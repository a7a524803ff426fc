/*
 * Registers a reader under "worldpay" that judges a journal entry by its reference alone and
 * awaits nothing: empty gives NotTaken, any other Unknowable.
 */
#include "payments/worldpay/worldpay_settlement.h"

namespace worldpay_settlement {

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry)
{
    const bool sent = !entry.reference.isEmpty();
    co_return ProviderVerdict{.kind = sent ? ProviderVerdict::Kind::Unknowable : ProviderVerdict::Kind::NotTaken};
}

void registerWith(PaymentSettler& settler)
{
    settler.setReader(QStringLiteral("worldpay"), read);
}

}  // namespace worldpay_settlement
