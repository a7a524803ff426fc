#include "payments/payment_record.h"

#include "core/base/clock.h"

#include <QStringList>
#include <QUuid>

struct PaymentRecord::State
{
    PaymentJournalEntry entryTemplate;
    QStringList claims;
    std::optional<QString> open;
    bool captured = false;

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

QCoro::Task<> PaymentRecord::begin(QString reference) const
{
    if (!m_state)
        co_return;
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
    co_await PaymentJournal::open(entry);
}

QCoro::Task<> PaymentRecord::learnt(const char* key, QString providerId) const
{
    if (!m_state || !m_state->open)
        co_return;
    const QString id = *m_state->open;
    const Json ids = {{key, providerId.toStdString()}};
    co_await PaymentJournal::addProviderIds(id, ids);
}

QCoro::Task<> PaymentRecord::captured(QString reference, std::optional<QString> customerReceipt) const
{
    if (!m_state || !m_state->open)
        co_return;
    m_state->captured = true;
    const QString id = *m_state->open;
    co_await PaymentJournal::markCaptured(id, reference, customerReceipt);
}

QCoro::Task<> PaymentRecord::notTaken() const
{
    if (!m_state || !m_state->open || m_state->captured)
        co_return;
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
    m_state->claims.clear();
}
