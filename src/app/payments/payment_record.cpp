/*
 * Ties the attempts of one card payment to entries in the payment journal. All copies of a handle
 * work on one shared state, which names the latest attempt's entry, says whether it was seen
 * taken, and lists the entries still claimed. begin() makes an entry current, and the calls that
 * follow act on that entry until notTaken() drops it or another begin() replaces it. Claims
 * outlive the attempts: they end together, through release() or when the last holder of the state
 * goes.
 */
#include "payments/payment_record.h"

#include "core/base/clock.h"

#include <QDebug>
#include <QStringList>
#include <QUuid>

namespace {

// Built outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
void logNotStarted(const QString& provider)
{
    qWarning().noquote() << QStringLiteral("[Payments] The journal could not write down a new %1 payment: it does not start")
                                .arg(provider);
}

void logReferenceNotWritten(const QString& id)
{
    qWarning().noquote() << QStringLiteral("[Payments] The journal could not write down the reference of payment %1: its "
                                           "request does not go")
                                .arg(id);
}

void logCaptureNotWritten(const QString& id)
{
    qWarning().noquote() << QStringLiteral("[Payments] The journal could not write down the capture of payment %1: its order "
                                           "is placed at once, the capture written again with the next change")
                                .arg(id);
}

void logIdNotWritten(const QString& id)
{
    qWarning().noquote() << QStringLiteral("[Payments] The journal could not write down a provider id of payment %1").arg(id);
}

}  // namespace

// After a first attempt that took nothing and a second one begun, claims holds two ids while open
// names only the second.
struct PaymentRecord::State
{
    PaymentJournalEntry entryTemplate;
    QStringList claims;
    std::optional<QString> open;
    bool captured = false;

    // Frees whatever release() has not, so a payment dropped midway does not keep its entries from
    // the settler.
    ~State()
    {
        for (const QString& id : std::as_const(claims))
            PaymentJournal::release(id);
    }
};

PaymentRecord::PaymentRecord(PaymentJournalEntry entryTemplate)
    : m_state(std::make_shared<State>())
{
    m_state->entryTemplate = std::move(entryTemplate);
}

QCoro::Task<bool> PaymentRecord::begin(QString reference) const
{
    if (!m_state)
        co_return true;
    // The coroutine holds its own share: the state is used again after the co_await, when the
    // handle may be gone.
    const std::shared_ptr<State> state = m_state;
    PaymentJournalEntry entry = state->entryTemplate;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.createdAtMs = Clock::now().toMSecsSinceEpoch();
    entry.reference = reference;
    // Claimed before it is stored: the settler never meets it unclaimed while it runs.
    PaymentJournal::claim(entry.id);
    state->claims.append(entry.id);
    state->open = entry.id;
    state->captured = false;
    const bool stored = co_await PaymentJournal::open(entry);
    if (stored)
        co_return true;
    logNotStarted(entry.provider);
    // Undoes the steps above, so later calls find no open entry and the id, which names nothing
    // stored, is not left claimed.
    state->open.reset();
    state->claims.removeAll(entry.id);
    PaymentJournal::release(entry.id);
    co_return false;
}

QCoro::Task<bool> PaymentRecord::sending(QString reference) const
{
    if (!m_state || !m_state->open)
        co_return true;
    const QString id = *m_state->open;
    const bool stored = co_await PaymentJournal::setReference(id, reference);
    if (!stored)
        logReferenceNotWritten(id);
    co_return stored;
}

QCoro::Task<> PaymentRecord::learnt(const char* key, QString providerId) const
{
    if (!m_state || !m_state->open)
        co_return;
    const QString id = *m_state->open;
    const Json ids = {{key, providerId.toStdString()}};
    const bool stored = co_await PaymentJournal::addProviderIds(id, ids);
    // Kept in memory and written with the next change; a restart before that reads the capture
    // from the provider, and its order is looked up before it goes.
    if (!stored)
        logIdNotWritten(id);
}

QCoro::Task<bool> PaymentRecord::captured(QString reference, std::optional<QString> customerReceipt) const
{
    if (!m_state || !m_state->open)
        co_return true;
    // Set before the write and kept if that fails: from here on notTaken() cannot close the entry
    // of a card that was charged.
    m_state->captured = true;
    const QString id = *m_state->open;
    const bool stored = co_await PaymentJournal::markCaptured(id, reference, customerReceipt);
    if (!stored)
        logCaptureNotWritten(id);
    co_return stored;
}

QCoro::Task<> PaymentRecord::notTaken() const
{
    if (!m_state || !m_state->open || m_state->captured)
        co_return;
    // Emptied before the close is awaited, so a call arriving meanwhile no longer writes to this
    // entry. Its claim stays until release().
    const QString id = *std::exchange(m_state->open, std::nullopt);
    co_await PaymentJournal::close(id);
}

std::optional<QString> PaymentRecord::openEntry() const
{
    return m_state ? m_state->open : std::nullopt;
}

bool PaymentRecord::wasCaptured() const
{
    return m_state && m_state->captured;
}

void PaymentRecord::release() const
{
    if (!m_state)
        return;
    for (const QString& id : std::as_const(m_state->claims))
        PaymentJournal::release(id);
    // Emptied so that the destructor does not release the same ids again; open and captured stay,
    // and openEntry() and wasCaptured() still answer.
    m_state->claims.clear();
}
