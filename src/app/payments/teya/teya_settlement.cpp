#include "payments/teya/teya_settlement.h"

#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_status.h"
#include "payments/teya/teya_token.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace teya_settlement {
namespace {

using Kind = ProviderVerdict::Kind;
using teya_status::Effect;

// Reads after a cancel before the request counts as still live; Teya moves it within seconds.
constexpr int kReadsAfterCancel = 3;
constexpr Clock::Duration kReadInterval = 2s;

// The statuses POSLink lists a request in while its terminal still runs it.
QStringList liveStatuses()
{
    return {QStringLiteral("NEW"), QStringLiteral("IN_PROGRESS"), QStringLiteral("CANCELLING")};
}

QCoro::Task<QString> statusOf(QString token, QString id)
{
    const Json reply = co_await TeyaService::getPaymentStatus(token, id);
    co_return item_fields::text(reply, "status").toUpper();
}

// The verdict of a final status; none while the request is still live.
std::optional<ProviderVerdict> verdictOf(const QString& status, const QString& id)
{
    const Effect effect = teya_status::effectOf(status);
    if (effect == Effect::Success)
        return ProviderVerdict{.kind = Kind::Captured, .reference = id};
    if (teya_status::isOutcome(effect))
        return ProviderVerdict{.kind = Kind::NotTaken};
    return std::nullopt;
}

// Cancels a request still live and reads it until it has ended: the verdict it ended with, or
// still live.
QCoro::Task<ProviderVerdict> cancelAndRead(QString token, QString id)
{
    co_await TeyaService::cancelSession(token, id);
    for (int read = 0; read < kReadsAfterCancel; ++read) {
        if (read > 0)
            co_await Clock::sleep(kReadInterval);
        const QString after = co_await statusOf(token, id);
        if (const std::optional<ProviderVerdict> verdict = verdictOf(after, id))
            co_return *verdict;
    }
    co_return ProviderVerdict{.kind = Kind::Unsettled, .reason = QStringLiteral("the payment request is still live at Teya")};
}

bool sameAmount(const Json& request, const PaymentJournalEntry& entry)
{
    const Json* amount = item_fields::valueAt(request, "requested_amount");
    if (!amount || !amount->is_object())
        return false;
    const Json* minor = item_fields::valueAt(*amount, "amount");
    return minor && minor->is_number_integer() && minor->get<qint64>() == entry.amountMinor
           && item_fields::text(*amount, "currency") == entry.currencyCode;
}

// The requests live at the entry's terminal for its amount: what its creation may have left there.
QCoro::Task<QStringList> liveRequestsLike(QString token, PaymentJournalEntry entry)
{
    const QString storeId = item_fields::text(entry.terminal, "store_id");
    const QString terminalId = item_fields::text(entry.terminal, "terminal_id");
    QStringList found;
    for (const QString& status : liveStatuses()) {
        const Json listed = co_await TeyaService::listPaymentRequests(token, storeId, terminalId, status);
        for (const Json& request : listed) {
            QString id = item_fields::text(request, "payment_request_id");
            if (id.isEmpty())
                id = item_fields::text(request, "id");
            if (!id.isEmpty() && sameAmount(request, entry) && !found.contains(id))
                found << id;
        }
    }
    co_return found;
}

QCoro::Task<ProviderVerdict> readOrThrow(PaymentJournalEntry entry)
{
    const QString id = entry.providerId("payment_request_id");
    // The key is written down just before the creation goes: without it nothing went.
    if (id.isEmpty() && entry.reference.isEmpty())
        co_return ProviderVerdict{.kind = Kind::NotTaken};
    const bool terminalKnown = !item_fields::text(entry.terminal, "store_id").isEmpty()
                               && !item_fields::text(entry.terminal, "terminal_id").isEmpty();
    if (id.isEmpty() && !terminalKnown)
        co_return ProviderVerdict{.kind = Kind::Unknowable};
    const TeyaClientCredentials client = TeyaClientCredentials::of(entry.testMode);
    const QString token = co_await resolveTeyaToken(client);
    if (id.isEmpty()) {
        // A creation may have gone and its answer been lost. Sent again under the key, it would
        // start a request at the terminal when the first never arrived, so it is looked for there
        // instead (the settler has the terminal meanwhile, so no other payment runs on it), and
        // whatever is live there for its amount is cancelled: no later customer pays into it.
        // Whether it took a card before is for staff to check at the terminal.
        const QStringList live = co_await liveRequestsLike(token, entry);
        for (const QString& found : live) {
            qInfo().noquote() << "[Teya] Settling: request" << found
                              << "is live at the terminal of a creation whose answer was lost; cancelling it";
            const ProviderVerdict ended = co_await cancelAndRead(token, found);
            if (ended.kind == Kind::Unsettled)
                co_return ended;
        }
        co_return ProviderVerdict{.kind = Kind::Unknowable};
    }
    const QString status = co_await statusOf(token, id);
    if (const std::optional<ProviderVerdict> verdict = verdictOf(status, id))
        co_return *verdict;
    qInfo().noquote() << "[Teya] Settling: request" << id << "is still" << status << "; cancelling it";
    co_return co_await cancelAndRead(token, id);
}

}  // namespace

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry)
{
    std::optional<ProviderVerdict> failed;
    try {
        co_return co_await readOrThrow(entry);
    } catch (const TeyaReAuthRequiredException&) {
        failed = ProviderVerdict{.kind = Kind::Unsettled, .reason = QStringLiteral("Teya must be set up again")};
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Teya] Settling failed: " + QString::fromUtf8(error.what());
        failed = ProviderVerdict{.kind = Kind::Unsettled, .reason = QString::fromUtf8(error.what())};
    }
    co_return *failed;
}

void registerWith(PaymentSettler& settler)
{
    settler.setReader(QStringLiteral("teya"), read);
}

}  // namespace teya_settlement
