#pragma once

#include "payments/payment_journal.h"

#include <QString>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// What a running card payment tells the journal, in its provider's own moments: an attempt is
// about to send the first request that can start a charge, an id of the provider is learnt, the
// payment is seen taken, or the provider's final state says nothing was taken and nothing is left
// live. Each call completes once the journal holds it. The attempts of one payment screen share
// the handle; each attempt is an entry of its own, claimed until the checkout lets go.
//
// What cannot be written down does not go: begin() and sending() answer false when the disk did
// not take the entry, and the terminal then sends nothing that can charge the card (it closes with
// notRecordedResult()). A capture that could not be written is kept in memory and written again
// with the next change; its order is placed at once rather than after a pause.
//
// A default handle records nothing (a terminal run on its own, as in its tests) and answers true.
class PaymentRecord
{
public:
    PaymentRecord() = default;
    // Entries start from the template: the order, the amount, the terminal and its provider.
    explicit PaymentRecord(PaymentJournalEntry entryTemplate);

    // A new entry for the next attempt, under the merchant reference or idempotency key it sends:
    // true once it is on disk.
    QCoro::Task<bool> begin(QString reference = {}) const;
    // The latest attempt's request that can start a charge goes next, under this reference: true
    // once that is on disk.
    QCoro::Task<bool> sending(QString reference) const;
    QCoro::Task<> learnt(const char* key, QString providerId) const;
    // True once the capture is on disk.
    QCoro::Task<bool> captured(QString reference, std::optional<QString> customerReceipt = std::nullopt) const;
    QCoro::Task<> notTaken() const;

    // The entry of the latest attempt, unless that ended with nothing taken (a captured one stays
    // named after its order closed it).
    std::optional<QString> openEntry() const;
    // The latest attempt was seen taken.
    bool wasCaptured() const;
    // The settler may settle this payment's entries from now on.
    void release() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
