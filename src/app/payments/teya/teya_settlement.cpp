#include "payments/teya/teya_settlement.h"

#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_status.h"
#include "payments/teya/teya_token.h"
#include "payments/terminal_use.h"

#include <QDebug>

using namespace std::chrono_literals;

namespace teya_settlement {
namespace {

using Kind = ProviderVerdict::Kind;
using teya_status::Effect;

// Reads after a cancel before the request counts as still live; Teya moves it within seconds.
constexpr int kReadsAfterCancel = 3;
constexpr Clock::Duration kReadInterval = 2s;

QString requestIdOf(const Json& reply)
{
    const QString id = item_fields::text(reply, "payment_request_id");
    return id.isEmpty() ? item_fields::text(reply, "id") : id;
}

QCoro::Task<QString> statusOf(QString token, QString id)
{
    const Json reply = co_await TeyaService::getPaymentStatus(token, id);
    co_return item_fields::text(reply, "status").toUpper();
}

// The verdict of a final status; none while the request is still live.
std::optional<ProviderVerdict> verdictOf(const QString& status, const QString& id, const Json& learnt)
{
    const Effect effect = teya_status::effectOf(status);
    if (effect == Effect::Success)
        return ProviderVerdict{.kind = Kind::Captured, .reference = id, .learntIds = learnt};
    if (teya_status::isOutcome(effect))
        return ProviderVerdict{.kind = Kind::NotTaken, .learntIds = learnt};
    return std::nullopt;
}

QCoro::Task<ProviderVerdict> readOrThrow(PaymentJournalEntry entry)
{
    QString id = entry.providerId("payment_request_id");
    // The key is written down just before the creation goes: without it nothing went.
    if (id.isEmpty() && entry.reference.isEmpty())
        co_return ProviderVerdict{.kind = Kind::NotTaken};
    std::optional<TerminalUse::Hold> terminal;
    if (id.isEmpty()) {
        terminal = TerminalUse::tryTake(TerminalUse::keyOf(entry.provider, entry.terminal));
        if (!terminal)
            co_return ProviderVerdict{.kind = Kind::Unsettled, .reason = QStringLiteral("a payment has the terminal")};
    }
    const TeyaClientCredentials client = TeyaClientCredentials::of(entry.testMode);
    const QString token = co_await resolveTeyaToken(client);
    Json learnt = Json::object();
    if (id.isEmpty()) {
        // Sent again under the same key, the creation gives back the request Teya made, if any.
        const QString storeId = item_fields::text(entry.terminal, "store_id");
        const QString terminalId = item_fields::text(entry.terminal, "terminal_id");
        const Json reply = co_await TeyaService::createPaymentRequest(token, entry.amountMinor, entry.currencyCode, storeId,
                                                                      terminalId, entry.reference);
        id = requestIdOf(reply);
        if (id.isEmpty())
            co_return ProviderVerdict{.kind = Kind::Unsettled, .reason = QStringLiteral("Teya gave no payment request")};
        learnt["payment_request_id"] = id.toStdString();
    }
    const QString status = co_await statusOf(token, id);
    if (const std::optional<ProviderVerdict> verdict = verdictOf(status, id, learnt))
        co_return *verdict;
    qInfo().noquote() << "[Teya] Settling: request" << id << "is still" << status << "; cancelling it";
    co_await TeyaService::cancelSession(token, id);
    for (int read = 0; read < kReadsAfterCancel; ++read) {
        if (read > 0)
            co_await Clock::sleep(kReadInterval);
        const QString after = co_await statusOf(token, id);
        if (const std::optional<ProviderVerdict> verdict = verdictOf(after, id, learnt))
            co_return *verdict;
    }
    co_return ProviderVerdict{.kind = Kind::Unsettled, .reason = QStringLiteral("the payment request is still live at Teya"),
                              .learntIds = learnt};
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
