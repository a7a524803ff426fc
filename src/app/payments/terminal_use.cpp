/*
 * Keeps one process-wide set of terminal keys in use. take() inserts a key and returns a move-only
 * Hold; releasing the Hold removes the key and queues a signal, on which waiting coroutines look
 * at the set again.
 */
#include "payments/terminal_use.h"

#include "core/base/signal_within.h"

#include <utility>

TerminalUse::Hold::Hold(QString key) : m_key(std::move(key)) {}

// The source is left with an empty key, which release() skips, so only the new Hold frees the
// terminal.
TerminalUse::Hold::Hold(Hold&& other) noexcept : m_key(std::exchange(other.m_key, QString())) {}

TerminalUse::Hold& TerminalUse::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        // Without this the key held so far would stay in the set for good.
        release();
        m_key = std::exchange(other.m_key, QString());
    }
    return *this;
}

TerminalUse::Hold::~Hold()
{
    release();
}

void TerminalUse::Hold::release()
{
    if (m_key.isEmpty())
        return;
    TerminalUse* use = instance();
    use->m_held.remove(std::exchange(m_key, QString()));
    // From the event loop: a waiter goes on after its releaser has finished, not inside it.
    QMetaObject::invokeMethod(use, [use] { emit use->released(); }, Qt::QueuedConnection);
}

TerminalUse* TerminalUse::instance()
{
    static TerminalUse use;
    return &use;
}

QString TerminalUse::keyOf(const QString& provider, const Json& terminal)
{
    return provider + QLatin1Char(' ') + QString::fromStdString(terminal.dump());
}

QCoro::Task<std::optional<TerminalUse::Hold>> TerminalUse::take(QString key, Clock::Duration limit)
{
    TerminalUse* use = instance();
    const qint64 deadline = Clock::monotonicMs() + limit.count();
    // Checked again after each wake-up: the signal names no key, and another waiter may have been
    // quicker.
    while (use->m_held.contains(key)) {
        const qint64 left = deadline - Clock::monotonicMs();
        if (left <= 0)
            co_return std::nullopt;
        auto released = signalWithin(use, &TerminalUse::released, Clock::Duration(left));
        co_await std::move(released);
    }
    // Nothing suspends between the last check and this insert, so two waiters on one thread cannot
    // both get the key.
    use->m_held.insert(key);
    co_return Hold(key);
}
