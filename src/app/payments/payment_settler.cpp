#include "payments/payment_settler.h"

#include "core/base/await_at_most.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "payments/terminal_use.h"

#include <QDebug>
#include <QTimeZone>

#include <algorithm>
#include <coroutine>
#include <vector>

namespace {

void log(const QString& line)
{
    qInfo().noquote() << QStringLiteral("[Payments] ") + line;
}

ProviderVerdict unreadable()
{
    return {.kind = ProviderVerdict::Kind::Unsettled, .reason = QStringLiteral("The provider could not be read.")};
}

QString describe(const PaymentJournalEntry& entry)
{
    return QStringLiteral("%1 payment %2").arg(entry.provider, entry.id);
}

// The trading day of the payment has ended: it ends at the set hour of the branch's clock after it
// was taken, so a late evening's payment belongs to that evening.
bool pastItsTradingDay(const PaymentJournalEntry& entry)
{
    const QTimeZone branchZone(KioskConfig::branchTimeZone().toUtf8());
    const QTimeZone zone = branchZone.isValid() ? branchZone : QTimeZone::systemTimeZone();
    const QDateTime taken = QDateTime::fromMSecsSinceEpoch(entry.createdAtMs, zone);
    const QTime endOfDay(PaymentSettler::tradingDayEndHour, 0);
    const QDate lastDay = taken.time() < endOfDay ? taken.date() : taken.date().addDays(1);
    return Clock::now() >= QDateTime(lastDay, endOfDay, zone);
}

// Placing it now would surprise staff: nobody is at its screen, the backend never numbered its
// order, its trading day is over and it is hours old. A payment taken just before the cut, or one
// whose order only has its prints left, is finished as usual.
bool tooLateToPlace(const PaymentJournalEntry& entry)
{
    if (PaymentJournal::claimed(entry.id) || entry.orderNumber)
        return false;
    const qint64 age = Clock::now().toMSecsSinceEpoch() - entry.createdAtMs;
    return pastItsTradingDay(entry) && age >= std::chrono::milliseconds(PaymentSettler::leftToStaffAge).count();
}

// Its request may have reached the provider with its answer lost: what it left running at its
// terminal can only be found by looking at the terminal.
bool unseenAtItsTerminal(const PaymentJournalEntry& entry)
{
    return !entry.captured() && entry.providerIds.empty() && !entry.reference.isEmpty();
}

// The window in which its refused order is tried again is over. A clock set back since the refusal
// cannot tell how long it has been: that counts as over, since staff may have acted meanwhile.
bool refusalWindowOver(const PaymentJournalEntry& entry)
{
    if (!entry.refusedAtMs)
        return false;
    const qint64 since = Clock::now().toMSecsSinceEpoch() - *entry.refusedAtMs;
    return since < 0 || since >= std::chrono::milliseconds(PaymentSettler::refusedRetryWindow).count();
}

}  // namespace

// Its copies share one state: whichever copy a co_await works on, the waiter is heard.
struct PaymentSettler::Ending
{
    struct State
    {
        bool ended = false;
        std::vector<std::coroutine_handle<>> waiting;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    void end(QObject* context) const
    {
        state->ended = true;
        for (const std::coroutine_handle<> waiter : std::exchange(state->waiting, {}))
            QMetaObject::invokeMethod(context, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool await_ready() const noexcept { return state->ended; }
    void await_suspend(std::coroutine_handle<> waiter) const { state->waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

std::optional<QString> PaymentSettler::whyLate(const PaymentJournalEntry& entry)
{
    const QString payment = QStringLiteral("%1 card payment %2").arg(entry.provider, entry.capturedReference.value_or(QString()));
    if (entry.actedByHand)
        return QStringLiteral("The order of %1 was placed only after someone may have acted on it by hand: staff were told "
                              "of the payment, its customer was asked to see staff, or a later customer was turned away at "
                              "the card machine and may have paid it there. Its kitchen ticket is marked late: check who "
                              "paid, and whether the customer was served or refunded, before it is made.")
            .arg(payment);
    if (pastItsTradingDay(entry) && !PaymentJournal::claimed(entry.id))
        return QStringLiteral("The order of %1 was placed after its trading day had ended. Its kitchen ticket is marked late: "
                              "check whether the customer was served or refunded before it is made.")
            .arg(payment);
    return std::nullopt;
}

QCoro::Task<StaffReport> PaymentSettler::sendToStaff(QString entryId, std::function<QCoro::Task<StaffReport>()> send)
{
    co_await PaymentJournal::beginStaffWord(entryId);
    QCoro::Task<StaffReport> word = send();
    const StaffReport sent = co_await std::move(word);
    co_await PaymentJournal::endStaffWord(entryId, sent != StaffReport::NotSent);
    co_return sent;
}

PaymentSettler* PaymentSettler::instance()
{
    static PaymentSettler* settler = new PaymentSettler();
    return settler;
}

PaymentSettler::PaymentSettler(QObject* parent)
    : QObject(parent)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { fireAndForget(settleAll()); });
    connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this, [this] {
        if (m_entriesLeft && !KioskConfig::internetOffline())
            fireAndForget(settleAll());
    });
    PaymentJournal::onLetGo([this](const QString&) { fireAndForget(settleAll()); });
}

void PaymentSettler::setReader(const QString& provider, ProviderReader reader)
{
    m_readers.insert(provider, std::move(reader));
}

void PaymentSettler::setOrderSide(PaymentOrderSide side)
{
    m_orderSide = std::move(side);
}

void PaymentSettler::start()
{
    if (KioskConfig::configUpdated() > 0) {
        fireAndForget(settleAll());
        return;
    }
    // A recovered order prints the shop's details: the first pass waits for the configuration.
    connect(KioskConfig::instance(), &KioskConfig::configUpdatedChanged, this, [this] { fireAndForget(settleAll()); },
            Qt::SingleShotConnection);
}

QCoro::Task<> PaymentSettler::settleAll()
{
    m_passWanted = true;
    if (m_pass) {
        const std::shared_ptr<Ending> running = m_pass;
        co_await *running;
        co_return;
    }
    const auto pass = std::make_shared<Ending>();
    m_pass = pass;
    m_retryAsked = false;
    bool left = false;
    while (std::exchange(m_passWanted, false)) {
        try {
            left = co_await passOnce();
        } catch (const std::exception& error) {
            log(QStringLiteral("The journal could not be read: ") + QString::fromUtf8(error.what()));
            left = true;
        }
    }
    m_pass.reset();
    scheduleRetry(left || m_retryAsked);
    pass->end(this);
}

QCoro::Task<bool> PaymentSettler::passOnce()
{
    bool left = false;
    const QList<PaymentJournalEntry> entries = co_await PaymentJournal::entries();
    for (const PaymentJournalEntry& entry : entries) {
        // Held by a running payment, or its order failed or was refused a short while ago: a
        // later pass takes it.
        if (PaymentJournal::claimed(entry.id) || !due(entry.id)) {
            left = true;
            continue;
        }
        const Result result = co_await settle(entry.id);
        left = left || result.outcome == Outcome::Open;
    }
    co_return left;
}

QCoro::Task<> PaymentSettler::settleBeforePayment()
{
    QCoro::Task<> pass = settleAll();
    QCoro::Task<> boxed = awaitAtMost(std::move(pass), beforePaymentLimit);
    co_await std::move(boxed);
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::settle(QString entryId)
{
    co_return co_await settleOne(entryId, false);
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::settleOne(QString entryId, bool terminalHeld)
{
    while (m_busy.contains(entryId)) {
        const std::shared_ptr<Ending> underWay = m_busy.value(entryId);
        co_await *underWay;
    }
    const std::optional<PaymentJournalEntry> entry = co_await PaymentJournal::entry(entryId);
    if (!entry) {
        const Result ended = m_ended.value(entryId, Result{.outcome = Outcome::NotTaken});
        co_return ended;
    }
    const auto busy = std::make_shared<Ending>();
    m_busy.insert(entryId, busy);
    Result result;
    try {
        result = co_await settleEntry(*entry, terminalHeld);
    } catch (const std::exception& error) {
        log(QStringLiteral("Settling %1 failed: ").arg(describe(*entry)) + QString::fromUtf8(error.what()));
    }
    m_busy.remove(entryId);
    if (result.outcome != Outcome::Open) {
        m_ended.insert(entryId, result);
        emit entryClosed(entryId, result.outcome);
    }
    busy->end(this);
    co_return result;
}

QCoro::Task<bool> PaymentSettler::settleTerminal(QString provider, Json terminal)
{
    const QString key = TerminalUse::keyOf(provider, terminal);
    const QList<PaymentJournalEntry> entries = co_await PaymentJournal::entries();
    for (const PaymentJournalEntry& entry : entries) {
        const bool elsewhere = TerminalUse::keyOf(entry.provider, entry.terminal) != key;
        // Taken, or never sent to the provider: nothing of it runs at the terminal.
        const bool neverSent = entry.providerIds.empty() && entry.reference.isEmpty();
        if (elsewhere || PaymentJournal::claimed(entry.id) || entry.captured() || neverSent)
            continue;
        const Result result = co_await settleOne(entry.id, true);
        if (result.outcome == Outcome::Open)
            co_return false;
    }
    co_return true;
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::settleEntry(PaymentJournalEntry entry, bool terminalHeld)
{
    // Hours later an order surprises the kitchen, and a provider that could not tell all day will
    // not tell now: staff take it from here. A taken payment's order may be held by the backend
    // already: it is looked up first.
    if (!entry.captured() && tooLateToPlace(entry)) {
        log(QStringLiteral("%1 is still open after its trading day; it is left to staff").arg(describe(entry)));
        const QString noReason;
        const std::optional<CapturedPlacement> noPlacement;
        co_return co_await closeForStaff(entry, PaymentAlert::LeftToStaff, noReason, noPlacement);
    }
    if (entry.captured())
        co_return co_await placeCaptured(entry);

    // What it left is found by looking at its terminal, where a payment running now would be taken
    // for it: it is read under the terminal's hold, the caller's or its own, and a terminal in use
    // leaves it to a later pass.
    std::optional<TerminalUse::Hold> terminal;
    if (unseenAtItsTerminal(entry) && !terminalHeld) {
        const QString key = TerminalUse::keyOf(entry.provider, entry.terminal);
        QCoro::Task<std::optional<TerminalUse::Hold>> turn = TerminalUse::take(key, Clock::Duration(0));
        terminal = co_await std::move(turn);
        if (!terminal) {
            log(QStringLiteral("%1 waits for its terminal, in use now").arg(describe(entry)));
            co_return Result{};
        }
    }
    const ProviderVerdict verdict = co_await readProvider(entry);
    terminal.reset();
    if (!verdict.learntIds.empty())
        co_await PaymentJournal::addProviderIds(entry.id, verdict.learntIds);
    // Others may have written to it while the provider was read (someone may have acted on it).
    entry = co_await PaymentJournal::reread(entry);
    switch (verdict.kind) {
    case ProviderVerdict::Kind::Captured:
        log(QStringLiteral("%1 was taken (reference %2)").arg(describe(entry), verdict.reference));
        // A card taken is one order, whoever may have acted on it meanwhile: that only makes it
        // late. What the kiosk did with it before may never have reached the disk: its order is
        // looked up before it goes.
        co_await PaymentJournal::markCaptured(entry.id, verdict.reference, std::nullopt, true);
        entry.capturedReference = verdict.reference;
        entry.captureRead = true;
        co_return co_await placeCaptured(entry);
    case ProviderVerdict::Kind::NotTaken:
        log(QStringLiteral("%1 took nothing").arg(describe(entry)));
        co_await PaymentJournal::close(entry.id);
        co_return Result{.outcome = Outcome::NotTaken};
    case ProviderVerdict::Kind::Unsettled:
        log(QStringLiteral("%1 is not settled yet: %2").arg(describe(entry), verdict.reason));
        if (!entry.reported) {
            const bool taken = co_await report(entry, PaymentAlert::Unsettled, verdict.reason);
            if (taken)
                co_await PaymentJournal::markReported(entry.id);
        }
        co_return Result{};
    case ProviderVerdict::Kind::Unknowable:
        break;
    }
    // Nobody can tell whether the card was taken: it ends once staff know to check the terminal.
    const bool told = co_await report(entry, PaymentAlert::Uncertain, verdict.reason);
    if (!told)
        co_return Result{};
    log(QStringLiteral("%1 ends uncertain; staff were told").arg(describe(entry)));
    co_await PaymentJournal::close(entry.id);
    co_return Result{.outcome = Outcome::Uncertain};
}

QCoro::Task<ProviderVerdict> PaymentSettler::readProvider(PaymentJournalEntry entry)
{
    const ProviderReader reader = m_readers.value(entry.provider);
    ProviderVerdict verdict{.kind = ProviderVerdict::Kind::Unknowable};
    if (!reader)
        co_return verdict;
    try {
        verdict = co_await reader(entry);
    } catch (const std::exception& error) {
        log(QStringLiteral("Reading %1 failed: ").arg(describe(entry)) + QString::fromUtf8(error.what()));
        verdict = unreadable();
    }
    co_return verdict;
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::placeCaptured(PaymentJournalEntry entry)
{
    if (!m_orderSide.placeCaptured)
        co_return Result{};
    // Past its trading day, or past the window of its refusal: an earlier try the backend holds is
    // still finished, but nothing is sent any more.
    const bool dayOver = tooLateToPlace(entry);
    const bool mayNotSend = dayOver || refusalWindowOver(entry);
    const CapturedPlacement placement = co_await m_orderSide.placeCaptured(entry, !mayNotSend);
    // The placement wrote its steps down (an order log made for it, its try).
    entry = co_await PaymentJournal::reread(entry);
    if (placement.withheld) {
        log(QStringLiteral("The order of %1 is no longer sent; it is left to staff").arg(describe(entry)));
        const PaymentAlert alert = dayOver ? PaymentAlert::LeftToStaff : PaymentAlert::RefusalLeftToStaff;
        const QString noReason;
        const std::optional<CapturedPlacement> unplaced = placement;
        co_return co_await closeForStaff(entry, alert, noReason, unplaced);
    }
    if (placement.refused)
        co_return co_await refused(entry, placement);
    if (placement.unconfirmed || placement.unchecked)
        co_return co_await unchecked(entry, placement);
    if (!placement.placed) {
        log(QStringLiteral("The order of %1 is not placed yet: %2").arg(describe(entry), placement.failure));
        // The time out of reach does not count toward the look-ups' limit.
        if (placement.network)
            m_backoff[entry.id].lastUncheckedMs.reset();
        // The backend has just failed it: a pass sends it again after the retry interval.
        notBefore(entry.id, retryInterval);
        co_return Result{.placement = placement};
    }
    m_backoff.remove(entry.id);
    co_await PaymentJournal::close(entry.id);
    log(QStringLiteral("The order of %1 is placed as %2").arg(describe(entry), placement.orderNumber));
    emit orderPlaced(entry.id, placement);
    co_return Result{.outcome = Outcome::Placed, .placement = placement};
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::refused(PaymentJournalEntry entry, CapturedPlacement placement)
{
    log(QStringLiteral("The backend refused the order of %1: %2").arg(describe(entry), placement.failure));
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    if (!entry.refusedAtMs) {
        co_await PaymentJournal::setRefusedAt(entry.id, now);
        entry.refusedAtMs = now;
    }
    // Staff have served or refunded the customer by now: an order that reaches the kitchen once
    // the item is back would be a second one.
    if (refusalWindowOver(entry)) {
        log(QStringLiteral("The order of %1 is still refused; it is left to staff").arg(describe(entry)));
        const std::optional<CapturedPlacement> unplaced = placement;
        co_return co_await closeForStaff(entry, PaymentAlert::RefusalLeftToStaff, placement.failure, unplaced);
    }
    const std::chrono::milliseconds left = std::chrono::milliseconds(refusedRetryWindow) - std::chrono::milliseconds(now - *entry.refusedAtMs);
    backOff(entry.id, left);
    if (!entry.refusalReported) {
        const bool told = co_await report(entry, PaymentAlert::OrderRefused, placement.failure);
        if (told)
            co_await PaymentJournal::markRefusalReported(entry.id);
    }
    co_return Result{.placement = placement};
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::unchecked(PaymentJournalEntry entry, CapturedPlacement placement)
{
    if (placement.unconfirmed)
        log(QStringLiteral("The order of %1 may have reached the backend unseen: %2").arg(describe(entry), placement.failure));
    else
        log(QStringLiteral("The order logs cannot tell whether the order of %1 was stored: %2").arg(describe(entry), placement.failure));
    Backoff& backoff = m_backoff[entry.id];
    const qint64 now = Clock::monotonicMs();
    if (backoff.lastUncheckedMs)
        backoff.uncheckedMs += now - *backoff.lastUncheckedMs;
    backoff.lastUncheckedMs = now;
    if (backoff.uncheckedMs >= std::chrono::milliseconds(uncheckedLimit).count()) {
        log(QStringLiteral("The order of %1 is left to staff").arg(describe(entry)));
        const PaymentAlert alert = placement.unconfirmed ? PaymentAlert::OrderUnconfirmed : PaymentAlert::OrderUnchecked;
        const std::optional<CapturedPlacement> unplaced = placement;
        co_return co_await closeForStaff(entry, alert, placement.failure, unplaced);
    }
    notBefore(entry.id, retryInterval);
    co_return Result{.placement = placement};
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::closeForStaff(PaymentJournalEntry entry, PaymentAlert alert,
                                                                  QString reason, std::optional<CapturedPlacement> placement)
{
    // It stays until the order log has it: staff must learn of it from somewhere.
    const bool told = co_await report(entry, alert, reason);
    if (!told)
        co_return Result{.placement = placement};
    m_backoff.remove(entry.id);
    co_await PaymentJournal::close(entry.id);
    co_return Result{.outcome = Outcome::LeftToStaff, .placement = placement};
}

QCoro::Task<bool> PaymentSettler::report(PaymentJournalEntry entry, PaymentAlert alert, QString reason)
{
    if (!m_orderSide.report)
        co_return false;
    const std::function<QCoro::Task<StaffReport>()> send = [this, entry, alert, reason] {
        return m_orderSide.report(entry, alert, reason);
    };
    const StaffReport sent = co_await sendToStaff(entry.id, send);
    co_return sent == StaffReport::Taken;
}

QCoro::Task<bool> PaymentSettler::reportOpen()
{
    bool all = true;
    const QList<PaymentJournalEntry> entries = co_await PaymentJournal::entries();
    for (const PaymentJournalEntry& entry : entries) {
        // The settler may have made its order log while an earlier report went.
        const PaymentJournalEntry current = co_await PaymentJournal::reread(entry);
        const bool taken = co_await report(current, PaymentAlert::Deactivation, QString());
        all = all && taken;
    }
    co_return all;
}

QCoro::Task<> PaymentSettler::whenIdle()
{
    while (!m_busy.isEmpty()) {
        const std::shared_ptr<Ending> underWay = *m_busy.cbegin();
        co_await *underWay;
    }
}

void PaymentSettler::retrySoon()
{
    m_entriesLeft = true;
    m_retryAsked = true;
    m_retry.start(Clock::realMs(retryInterval));
}

void PaymentSettler::scheduleRetry(bool entriesLeft)
{
    m_entriesLeft = entriesLeft;
    if (entriesLeft)
        m_retry.start(Clock::realMs(retryInterval));
    else
        m_retry.stop();
}

void PaymentSettler::backOff(const QString& entryId, std::chrono::milliseconds most)
{
    Backoff& backoff = m_backoff[entryId];
    const std::chrono::milliseconds first = refusedRetryFirst;
    backoff.wait = backoff.wait.count() == 0 ? first : backoff.wait * 2;
    notBefore(entryId, std::min(backoff.wait, most));
}

void PaymentSettler::notBefore(const QString& entryId, std::chrono::milliseconds wait)
{
    m_backoff[entryId].dueMs = Clock::monotonicMs() + wait.count();
}

bool PaymentSettler::due(const QString& entryId) const
{
    const auto it = m_backoff.constFind(entryId);
    return it == m_backoff.constEnd() || Clock::monotonicMs() >= it->dueMs;
}
