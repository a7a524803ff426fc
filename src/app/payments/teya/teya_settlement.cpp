#include "payments/teya/teya_settlement.h"

#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_status.h"
#include "payments/teya/teya_storage.h"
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

// Any refusal but a time-out or too many requests: asking again gives the same answer.
bool refusedForGood(int httpStatus)
{
    return httpStatus >= 400 && httpStatus < 500 && httpStatus != 408 && httpStatus != 429;
}

// POSLink refuses the list for good: a scope the kiosk's token lacks (a fresh token refused too), any
// other refusal, or a list it gives that cannot be read.
bool listRefusedForGood(const TeyaError& error)
{
    const int status = error.httpStatus();
    return refusedForGood(status) || (status >= 200 && status < 300);
}

// A request's status as a read by its id gives it; none when POSLink refuses that read for good. A
// refused token says nothing of the request: that read is tried again with the entry.
QCoro::Task<std::optional<QString>> readStatus(QString token, QString id)
{
    try {
        co_return co_await statusOf(token, id);
    } catch (const TeyaError& error) {
        if (!refusedForGood(error.httpStatus()) || error.httpStatus() == 401)
            throw;
        qWarning().noquote() << "[Teya] Settling: POSLink refuses to read request" << id << ":" << error.what();
    }
    co_return std::nullopt;
}

// A status read by the request's id, and the token POSLink answered it for.
struct StatusRead
{
    QString status;
    QString token;
};

// A token POSLink refuses for the read is renewed once. A renewed one refused too leaves nothing to
// read with: Teya must be set up again, as a creation refused so finds.
QCoro::Task<StatusRead> readRenewingToken(QString token, QString id, bool testPayments)
{
    for (int attempt = 1;; ++attempt) {
        try {
            QString status = co_await statusOf(token, id);
            co_return StatusRead{std::move(status), token};
        } catch (const TeyaError& error) {
            if (error.httpStatus() != 401)
                throw;
        }
        if (attempt > 1) {
            qWarning().noquote() << "[Teya] Settling: POSLink refused the renewed token too: Teya must be set up again";
            co_await TeyaStorage::forgetTeyaAuth(testPayments, token);
            throw TeyaReAuthRequiredException();
        }
        qInfo().noquote() << "[Teya] Settling: POSLink refused the access token; renewing it once";
        token = co_await renewRefusedTeyaToken(token, testPayments);
    }
}

bool tokenRefused(const TeyaError& error)
{
    return error.httpStatus() == 401 || error.httpStatus() == 403;
}

// The terminal's requests in every status, and the token POSLink listed them for.
struct TerminalListing
{
    Json requests;
    QString token;
};

// None when POSLink refuses to list the terminal's requests for good. A token it refuses is renewed
// once first.
QCoro::Task<std::optional<TerminalListing>> listTerminal(QString token, PaymentJournalEntry entry)
{
    const QString storeId = item_fields::text(entry.terminal, "store_id");
    const QString terminalId = item_fields::text(entry.terminal, "terminal_id");
    for (int attempt = 1;; ++attempt) {
        std::optional<TeyaError> refused;
        try {
            Json requests = co_await TeyaService::listPaymentRequests(token, storeId, terminalId);
            co_return TerminalListing{std::move(requests), token};
        } catch (const TeyaError& error) {
            if (!listRefusedForGood(error))
                throw;
            refused = error;
        }
        qWarning().noquote() << "[Teya] Settling: POSLink refuses to list the terminal's requests:" << refused->what();
        if (attempt > 1 || !tokenRefused(*refused))
            co_return std::nullopt;
        token = co_await renewRefusedTeyaToken(token, entry.testMode);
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

QString refusedReadReason(const QStringList& ids)
{
    return QStringLiteral("Teya would not let the kiosk read payment request %1 for this amount at that terminal, so the kiosk "
                          "asked Teya to cancel it: check on the Teya terminal whether it took a card or still waits for one.")
        .arg(ids.join(QStringLiteral(", ")));
}

QString unreadReason(const QStringList& ids)
{
    return QStringLiteral("Teya shows payment request %1 for this amount at that terminal in a state the kiosk cannot read: "
                          "check it on the Teya terminal.")
        .arg(ids.join(QStringLiteral(", ")));
}

// A creation whose answer was lost: what it left is what its terminal shows for its amount. The list
// only picks the requests: each is read by its id before anything is done to it, since a list may
// lag behind or leave out the status. Nothing of this kiosk runs there now (the settler holds the
// terminal), so every one read as still live is cancelled, whenever Teya says it was made, so that
// no later customer pays into it, and read again; a card taken at that cancel is the capture. One
// read as taken before is the capture only when it is the one request for the amount made since the
// payment was written down. One read in a status the kiosk does not know is not live: it is named
// for staff. One POSLink will not read may still wait for a card: it is cancelled unread and named.
// Anything else is for staff to check. The reads and cancels carry the token the list was given for.
QCoro::Task<ProviderVerdict> readAtTheTerminal(QString token, PaymentJournalEntry entry)
{
    const std::optional<TerminalListing> listed = co_await listTerminal(token, entry);
    if (!listed)
        co_return ProviderVerdict{.kind = Kind::Unknowable, .reason = listRefusedReason()};
    token = listed->token;
    const QList<Json> requests = forItsAmount(listed->requests, entry);
    QStringList taken;
    QStringList takenBefore;
    QStringList refusedReads;
    QStringList unread;
    std::optional<ProviderVerdict> stillLive;
    for (const Json& request : requests) {
        const QString id = idOf(request);
        const std::optional<QString> status = co_await readStatus(token, id);
        if (!status) {
            co_await TeyaService::cancelSession(token, id);
            refusedReads << id;
            continue;
        }
        const Effect effect = teya_status::effectOf(*status);
        if (effect == Effect::Success)
            takenBefore << id;
        if (teya_status::isOutcome(effect))
            continue;
        if (!teya_status::isLive(*status)) {
            const QString seen = status->isEmpty() ? QStringLiteral("without a status") : *status;
            qWarning().noquote() << "[Teya] Settling: request" << id << "for the amount of a creation whose answer was lost is"
                                 << seen << "; left to staff";
            unread << id;
            continue;
        }
        qInfo().noquote() << "[Teya] Settling: request" << id
                          << "for the amount of a creation whose answer was lost is live at its terminal; cancelling it";
        const ProviderVerdict afterCancel = co_await cancelAndRead(token, id);
        if (afterCancel.kind == Kind::Captured)
            taken << id;
        else if (afterCancel.kind == Kind::Unsettled)
            stillLive = afterCancel;
    }
    if (stillLive)
        co_return *stillLive;
    QList<Json> since;
    for (const Json& request : requests) {
        if (madeSince(request, entry))
            since << request;
    }
    if (since.size() == 1 && takenBefore.contains(idOf(since.first())))
        taken << idOf(since.first());
    if (taken.size() == 1)
        co_return ProviderVerdict{.kind = Kind::Captured, .reference = taken.first(),
                                  .learntIds = {{"payment_request_id", taken.first().toStdString()}}};
    // None taken since, one that ended without the card, or several: whether one of them, or an
    // earlier one, took it is for staff to check.
    ProviderVerdict unknown{.kind = Kind::Unknowable};
    QStringList reasons;
    if (taken.size() > 1 || since.size() > 1) {
        qWarning().noquote() << "[Teya] Settling:" << since.size() << "payment requests for the amount of a lost creation since it";
        reasons << severalReason();
    } else if (since.size() == 1) {
        unknown.learntIds = {{"payment_request_id", idOf(since.first()).toStdString()}};
    }
    if (!refusedReads.isEmpty())
        reasons << refusedReadReason(refusedReads);
    if (!unread.isEmpty())
        reasons << unreadReason(unread);
    unknown.reason = reasons.join(u' ');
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
    const QString token = co_await resolveTeyaToken(entry.testMode);
    // A creation may have gone and its answer been lost. Sent again under the key, it would start a
    // request at the terminal when the first never arrived, so it is looked for there instead (the
    // settler has the terminal meanwhile, so no other payment of this kiosk runs on it).
    if (id.isEmpty())
        co_return co_await readAtTheTerminal(token, entry);
    const StatusRead read = co_await readRenewingToken(token, id, entry.testMode);
    if (const std::optional<ProviderVerdict> verdict = verdictOf(read.status, id))
        co_return *verdict;
    qInfo().noquote() << "[Teya] Settling: request" << id << "is still" << read.status << "; cancelling it";
    co_return co_await cancelAndRead(read.token, id);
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
