#include "payments/payment_settler.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"

#include <QDebug>

#include <qcoro/qcorosignal.h>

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

}  // namespace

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
    if (m_passRunning) {
        co_await qCoro(this, &PaymentSettler::passFinished);
        co_return;
    }
    m_passRunning = true;
    bool left = false;
    const QList<PaymentJournalEntry> entries = co_await PaymentJournal::entries();
    for (const PaymentJournalEntry& entry : entries) {
        // Held by a running payment screen: the retry finds it once the screen has let go.
        if (PaymentJournal::claimed(entry.id)) {
            left = true;
            continue;
        }
        const Result result = co_await settle(entry.id);
        left = left || result.outcome == Outcome::Open;
    }
    m_passRunning = false;
    scheduleRetry(left);
    emit passFinished();
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::settle(QString entryId)
{
    while (m_busy.contains(entryId))
        co_await qCoro(this, &PaymentSettler::entryDone);
    const std::optional<PaymentJournalEntry> entry = co_await PaymentJournal::entry(entryId);
    if (!entry) {
        const Result ended = m_ended.value(entryId, Result{.outcome = Outcome::NotTaken});
        co_return ended;
    }
    m_busy.insert(entryId);
    Result result;
    try {
        result = co_await settleEntry(*entry);
    } catch (const std::exception& error) {
        log(QStringLiteral("Settling %1 failed: ").arg(describe(*entry)) + QString::fromUtf8(error.what()));
    }
    m_busy.remove(entryId);
    if (result.outcome != Outcome::Open) {
        m_ended.insert(entryId, result);
        emit entryClosed(entryId, result.outcome);
    }
    emit entryDone(entryId);
    co_return result;
}

QCoro::Task<PaymentSettler::Result> PaymentSettler::settleEntry(PaymentJournalEntry entry)
{
    if (entry.captured())
        co_return co_await placeCaptured(entry);

    const ProviderVerdict verdict = co_await readProvider(entry);
    if (!verdict.learntIds.empty())
        co_await PaymentJournal::addProviderIds(entry.id, verdict.learntIds);
    switch (verdict.kind) {
    case ProviderVerdict::Kind::Captured:
        log(QStringLiteral("%1 was taken (reference %2)").arg(describe(entry), verdict.reference));
        co_await PaymentJournal::markCaptured(entry.id, verdict.reference, std::nullopt);
        entry.capturedReference = verdict.reference;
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
    const bool told = co_await report(entry, PaymentAlert::Uncertain, QString());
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
    const CapturedPlacement placement = co_await m_orderSide.placeCaptured(entry);
    if (!placement.placed) {
        log(QStringLiteral("The order of %1 is not placed yet: %2").arg(describe(entry), placement.failure));
        co_return Result{.placement = placement};
    }
    co_await PaymentJournal::close(entry.id);
    log(QStringLiteral("The order of %1 is placed as %2").arg(describe(entry), placement.orderNumber));
    emit orderPlaced(entry.id, placement);
    co_return Result{.outcome = Outcome::Placed, .placement = placement};
}

QCoro::Task<bool> PaymentSettler::report(PaymentJournalEntry entry, PaymentAlert alert, QString reason)
{
    if (!m_orderSide.report)
        co_return false;
    co_return co_await m_orderSide.report(entry, alert, reason);
}

QCoro::Task<bool> PaymentSettler::reportOpen()
{
    bool all = true;
    const QList<PaymentJournalEntry> entries = co_await PaymentJournal::entries();
    for (const PaymentJournalEntry& entry : entries) {
        const bool taken = co_await report(entry, PaymentAlert::Deactivation, QString());
        all = all && taken;
    }
    co_return all;
}

QCoro::Task<> PaymentSettler::whenIdle()
{
    while (!m_busy.isEmpty())
        co_await qCoro(this, &PaymentSettler::entryDone);
}

void PaymentSettler::retrySoon()
{
    m_entriesLeft = true;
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
