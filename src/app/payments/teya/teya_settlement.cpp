#include "payments/teya/teya_settlement.h"

#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_status.h"
#include "payments/teya/teya_token.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QStringList>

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

QString idOf(const Json& request)
{
    const QString id = item_fields::text(request, "payment_request_id");
    return id.isEmpty() ? item_fields::text(request, "id") : id;
}

// The terminal's requests for the entry's amount, whenever made.
QList<Json> forItsAmount(const Json& listed, const PaymentJournalEntry& entry)
{
    QList<Json> found;
    for (const Json& request : listed) {
        if (!idOf(request).isEmpty() && sameAmount(request, entry))
            found << request;
    }
    return found;
}

// Made since the entry was written down, by Teya's clock: a time that cannot be read never is.
bool madeSince(const Json& request, const PaymentJournalEntry& entry)
{
    const QDateTime created = QDateTime::fromString(item_fields::text(request, "created_at"), Qt::ISODateWithMs);
    return created.isValid() && created.toMSecsSinceEpoch() >= entry.createdAtMs;
}

std::optional<ProviderVerdict> listedVerdict(const Json& request)
{
    return verdictOf(item_fields::text(request, "status").toUpper(), idOf(request));
}

// POSLink refuses the list for good: a scope the kiosk's token lacks (a fresh token refused too), any
// other refusal but a time-out or too many requests, or a list it gives that cannot be read.
bool listRefusedForGood(const TeyaError& error)
{
    const int status = error.httpStatus();
    const bool refused = status >= 400 && status < 500 && status != 408 && status != 429;
    return refused || (status >= 200 && status < 300);
}

bool tokenRefused(const TeyaError& error)
{
    return error.httpStatus() == 401 || error.httpStatus() == 403;
}

// The terminal's requests in every status; none when POSLink refuses to list them for good. A
// token it refuses is renewed once first.
QCoro::Task<std::optional<Json>> listTerminal(QString token, PaymentJournalEntry entry)
{
    const QString storeId = item_fields::text(entry.terminal, "store_id");
    const QString terminalId = item_fields::text(entry.terminal, "terminal_id");
    for (int attempt = 1;; ++attempt) {
        std::optional<TeyaError> refused;
        try {
            co_return co_await TeyaService::listPaymentRequests(token, storeId, terminalId);
        } catch (const TeyaError& error) {
            if (!listRefusedForGood(error))
                throw;
            refused = error;
        }
        qWarning().noquote() << "[Teya] Settling: POSLink refuses to list the terminal's requests:" << refused->what();
        if (attempt > 1 || !tokenRefused(*refused))
            co_return std::nullopt;
        token = co_await renewRefusedTeyaToken(token);
    }
}

QString listRefusedReason()
{
    return QStringLiteral("Teya would not list that terminal's payments, so a payment request for this amount may still wait "
                          "on the Teya terminal: cancel it there.");
}

QString severalReason()
{
    return QStringLiteral("Teya shows more than one payment request for this amount at that terminal since this payment "
                          "started, so the kiosk cannot tell which was its own: check them on the Teya terminal.");
}

// A creation whose answer was lost: what it left is what its terminal shows for its amount. Nothing
// of this kiosk runs there now (the settler holds the terminal), so every request for the amount
// still waiting for a card is cancelled, whenever Teya says it was made, so that no later customer
// pays into it, and read; a card taken at that cancel is the capture. A request taken before is the
// capture only when it is the one request for the amount made since the payment was written down.
// Anything else is for staff to check.
QCoro::Task<ProviderVerdict> readAtTheTerminal(QString token, PaymentJournalEntry entry)
{
    const std::optional<Json> listed = co_await listTerminal(token, entry);
    if (!listed)
        co_return ProviderVerdict{.kind = Kind::Unknowable, .reason = listRefusedReason()};
    const QList<Json> requests = forItsAmount(*listed, entry);
    QStringList taken;
    std::optional<ProviderVerdict> stillLive;
    for (const Json& request : requests) {
        if (listedVerdict(request))
            continue;
        const QString id = idOf(request);
        qInfo().noquote() << "[Teya] Settling: request" << id
                          << "for the amount of a creation whose answer was lost is live at its terminal; cancelling it";
        const ProviderVerdict ended = co_await cancelAndRead(token, id);
        if (ended.kind == Kind::Captured)
            taken << id;
        else if (ended.kind == Kind::Unsettled)
            stillLive = ended;
    }
    if (stillLive)
        co_return *stillLive;
    QList<Json> since;
    for (const Json& request : requests) {
        if (madeSince(request, entry))
            since << request;
    }
    if (since.size() == 1) {
        const std::optional<ProviderVerdict> verdict = listedVerdict(since.first());
        if (verdict && verdict->kind == Kind::Captured)
            taken << idOf(since.first());
    }
    if (taken.size() == 1)
        co_return ProviderVerdict{.kind = Kind::Captured, .reference = taken.first(),
                                  .learntIds = {{"payment_request_id", taken.first().toStdString()}}};
    if (taken.size() > 1 || since.size() > 1) {
        qWarning().noquote() << "[Teya] Settling:" << since.size() << "payment requests for the amount of a lost creation since it";
        co_return ProviderVerdict{.kind = Kind::Unknowable, .reason = severalReason()};
    }
    // None taken since, or one that ended without the card: whether an earlier one took it is for
    // staff to check.
    ProviderVerdict unknown{.kind = Kind::Unknowable};
    if (since.size() == 1)
        unknown.learntIds = {{"payment_request_id", idOf(since.first()).toStdString()}};
    co_return unknown;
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
    // A creation may have gone and its answer been lost. Sent again under the key, it would start a
    // request at the terminal when the first never arrived, so it is looked for there instead (the
    // settler has the terminal meanwhile, so no other payment of this kiosk runs on it).
    if (id.isEmpty())
        co_return co_await readAtTheTerminal(token, entry);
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
