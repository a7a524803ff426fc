/*
 * Hands one process-wide lock to one coroutine at a time. acquire suspends on the changed signal
 * while m_held is set, then sets it and returns a Hold, whose release clears it and signals again.
 * keyReplaced feeds a short list from which acquire brings an outdated key up to date. The flag is
 * a plain bool, so all of this belongs on one thread.
 */
#include "payments/worldpay/worldpay_terminal_lock.h"

#include <qcoro/qcorosignal.h>

#include <utility>

WorldpayTerminalLock::Hold::Hold(QString licenseKey) : m_licenseKey(std::move(licenseKey)) {}

// The source is left not holding, so its destructor does nothing and the lock is freed once, by
// the new owner.
WorldpayTerminalLock::Hold::Hold(Hold&& other) noexcept
    : m_licenseKey(std::move(other.m_licenseKey)), m_held(std::exchange(other.m_held, false))
{
}

WorldpayTerminalLock::Hold& WorldpayTerminalLock::Hold::operator=(Hold&& other) noexcept
{
    if (this != &other) {
        release();
        m_licenseKey = std::move(other.m_licenseKey);
        m_held = std::exchange(other.m_held, false);
    }
    return *this;
}

WorldpayTerminalLock::Hold::~Hold()
{
    release();
}

void WorldpayTerminalLock::Hold::release()
{
    if (!std::exchange(m_held, false))
        return;
    WorldpayTerminalLock* lock = instance();
    lock->m_held = false;
    lock->announceChange();
}

WorldpayTerminalLock* WorldpayTerminalLock::instance()
{
    static WorldpayTerminalLock lock;
    return &lock;
}

bool WorldpayTerminalLock::isHeld()
{
    return instance()->m_held;
}

QCoro::Task<std::optional<WorldpayTerminalLock::Hold>> WorldpayTerminalLock::acquire(QString licenseKey,
                                                                                   std::function<bool()> giveUp)
{
    WorldpayTerminalLock* lock = instance();
    // One signal wakes every waiter, and the first to resume may take the lock, so the flag is
    // checked again after each wait.
    while (lock->m_held) {
        if (giveUp && giveUp())
            co_return std::nullopt;
        co_await qCoro(lock, &WorldpayTerminalLock::changed);
    }
    if (giveUp && giveUp())
        co_return std::nullopt;
    // Nothing suspends between the loop's last check and this line, so no other waiter can get in
    // between.
    lock->m_held = true;
    co_return Hold(lock->currentKey(std::move(licenseKey)));
}

void WorldpayTerminalLock::keyReplaced(const QString& retired, const QString& issued)
{
    constexpr qsizetype kKept = 8;
    QList<std::pair<QString, QString>>& replacements = instance()->m_replacements;
    replacements.append({retired, issued});
    if (replacements.size() > kKept)
        replacements.removeFirst();
}

QString WorldpayTerminalLock::currentKey(QString licenseKey) const
{
    // One pass, oldest first, follows a chain: with A to B and then B to C listed, A becomes B and
    // then C.
    for (const auto& [retired, issued] : m_replacements) {
        if (licenseKey == retired)
            licenseKey = issued;
    }
    return licenseKey;
}

void WorldpayTerminalLock::nudge()
{
    instance()->announceChange();
}

void WorldpayTerminalLock::announceChange()
{
    // From the event loop: a waiter goes on after its releaser has finished, not inside it.
    QMetaObject::invokeMethod(this, [this] { emit changed(); }, Qt::QueuedConnection);
}
