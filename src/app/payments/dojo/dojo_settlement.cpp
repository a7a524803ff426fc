/*
 * Finds out what became of a Dojo payment by reading its status, cancelling whatever is not final
 * and reading once more. Control runs from read into readDojoVerdict, which takes the terminal
 * session first and the payment intent after it; ofSession and ofIntent turn a status into a
 * verdict, or into none when it decides nothing. No state is kept between calls: the account and
 * ids come from the journal entry each time. An exception on the way becomes an Unsettled verdict
 * in read, so a failed request is not mistaken for a payment that took nothing.
 */
#include "payments/dojo/dojo_settlement.h"

#include "core/base/item_fields.h"
#include "payments/dojo/dojo_service.h"
#include "payments/provider_credentials.h"

#include <QDebug>

namespace dojo_settlement {
namespace {

using Kind = ProviderVerdict::Kind;

DojoAccount accountFor(const PaymentJournalEntry& entry)
{
    // The credentials of the mode the payment ran in: the same key reads what it started.
    const provider_credentials::Dojo credentials = provider_credentials::dojo(entry.testMode);
    // An empty id becomes none, so an unset reseller or software house is passed on as absent and
    // not as an empty text.
    const auto idOrNone = [](const QString& id) { return id.isEmpty() ? std::nullopt : std::optional<QString>(id); };
    return {credentials.apiKey, idOrNone(credentials.resellerId), idOrNone(credentials.softwareHouseId)};
}

QCoro::Task<QString> sessionStatus(DojoAccount account, QString sessionId)
{
    const Json session = co_await DojoService::getSessionStatus(account, sessionId);
    co_return item_fields::text(session, "status");
}

QCoro::Task<QString> intentStatus(DojoAccount account, QString intentId)
{
    const Json intent = co_await DojoService::getPaymentIntent(account, intentId);
    co_return item_fields::text(intent, "status");
}

// None covers a session still running as well as an Expired one. The caller tells them apart: an
// expired session needs no cancelling, yet the intent must still be asked.
std::optional<ProviderVerdict> ofSession(const QString& status, const QString& sessionId)
{
    if (status == u"Captured")
        return ProviderVerdict{.kind = Kind::Captured, .reference = sessionId};
    if (status == u"Declined" || status == u"Canceled")
        return ProviderVerdict{.kind = Kind::NotTaken};
    return std::nullopt;
}

// Reversed and Refunded count as not taken, like Canceled. Any other status gives none, which
// makes the caller cancel the intent.
std::optional<ProviderVerdict> ofIntent(const QString& status, const QString& reference)
{
    if (status == u"Captured")
        return ProviderVerdict{.kind = Kind::Captured, .reference = reference};
    if (status == u"Canceled" || status == u"Reversed" || status == u"Refunded")
        return ProviderVerdict{.kind = Kind::NotTaken};
    return std::nullopt;
}

ProviderVerdict stillLive()
{
    return {.kind = Kind::Unsettled, .reason = QStringLiteral("the payment is still live at Dojo")};
}

ProviderVerdict unreachable(const QString& why)
{
    return {.kind = Kind::Unsettled, .reason = why};
}

QCoro::Task<ProviderVerdict> readDojoVerdict(PaymentJournalEntry entry)
{
    const DojoAccount account = accountFor(entry);
    const QString intentId = entry.providerId("intent_id");
    const QString sessionId = entry.providerId("session_id");
    // The session id is preferred even when the capture is found on the intent: with an Expired
    // session and a Captured intent, the verdict still carries the session id.
    const QString reference = sessionId.isEmpty() ? intentId : sessionId;
    if (!sessionId.isEmpty()) {
        const QString status = co_await sessionStatus(account, sessionId);
        std::optional<ProviderVerdict> verdict = ofSession(status, sessionId);
        if (!verdict && status != u"Expired") {
            qInfo().noquote() << "[Dojo] Settling: session" << sessionId << "is still" << status << "; cancelling it";
            const std::optional<QString> intentLeftAlone;
            co_await DojoService::cancelSession(account, intentLeftAlone, sessionId);
            // The status is read again because the customer may have paid between the first read
            // and the cancel; a session that now says Captured must win over the wish to cancel
            // it.
            const QString after = co_await sessionStatus(account, sessionId);
            verdict = ofSession(after, sessionId);
            if (!verdict && after != u"Expired")
                co_return stillLive();
        }
        if (verdict && verdict->kind == Kind::Captured)
            co_return *verdict;
        // A session that took nothing leaves its intent open: it is cancelled below.
    }
    // No intent: no session can have been made, so nothing was taken.
    if (intentId.isEmpty())
        co_return ProviderVerdict{.kind = Kind::NotTaken};
    const QString status = co_await intentStatus(account, intentId);
    if (const std::optional<ProviderVerdict> verdict = ofIntent(status, reference))
        co_return *verdict;
    qInfo().noquote() << "[Dojo] Settling: intent" << intentId << "is still" << status << "; cancelling it";
    co_await DojoService::cancelPaymentIntent(account, intentId);
    const QString after = co_await intentStatus(account, intentId);
    if (const std::optional<ProviderVerdict> verdict = ofIntent(after, reference))
        co_return *verdict;
    co_return stillLive();
}

}  // namespace

QCoro::Task<ProviderVerdict> read(PaymentJournalEntry entry)
{
    // Set only in the handler. The try block either returns or throws, so the last line is reached
    // with a value in it.
    std::optional<ProviderVerdict> failed;
    try {
        co_return co_await readDojoVerdict(entry);
    } catch (const std::exception& error) {
        qWarning().noquote() << "[Dojo] Settling failed: " + QString::fromUtf8(error.what());
        failed = unreachable(QString::fromUtf8(error.what()));
    }
    co_return *failed;
}

void registerWith(PaymentSettler& settler)
{
    settler.setReader(QStringLiteral("dojo"), read);
}

}  // namespace dojo_settlement
