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

QCoro::Task<ProviderVerdict> readOrThrow(PaymentJournalEntry entry)
{
    const QString id = entry.providerId("payment_request_id");
    if (id.isEmpty()) {
        // The key is written down just before the creation goes: without it nothing went.
        if (entry.reference.isEmpty())
            co_return ProviderVerdict{.kind = Kind::NotTaken};
        // A creation may have gone and its answer been lost. Teya reads a request by its id only:
        // sent again under the key, the creation would start a request at the terminal when the
        // first never arrived, so nothing is asked and staff check the terminal.
        co_return ProviderVerdict{.kind = Kind::Unknowable};
    }
    const TeyaClientCredentials client = TeyaClientCredentials::of(entry.testMode);
    const QString token = co_await resolveTeyaToken(client);
    const QString status = co_await statusOf(token, id);
    if (const std::optional<ProviderVerdict> verdict = verdictOf(status, id))
        co_return *verdict;
    qInfo().noquote() << "[Teya] Settling: request" << id << "is still" << status << "; cancelling it";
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
