#pragma once

#include "core/base/json.h"

#include <QList>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// One card payment's story as the journal keeps it, from before its first request that can start
// a charge until its order is placed or its provider says nothing was taken. What the order side
// needs (the order, its receipt) the journal keeps without reading it.
struct PaymentJournalEntry
{
    QString id;
    QString provider;  // "worldpay", "teya" or "dojo"
    // The payment ran with the test payment credentials.
    bool testMode = false;
    qint64 createdAtMs = 0;
    std::optional<int> orderLogId;
    qint64 amountMinor = 0;
    QString currencyCode;
    // The merchant reference or idempotency key the payment was started under; empty when none.
    QString reference;
    // The terminal it ran on, with the provider's own keys ("terminal_id", "store_id", ...).
    Json terminal = Json::object();
    // The provider's ids as they were learnt ("intent_id", "session_id", "payment_request_id", ...).
    Json providerIds = Json::object();
    // Set once the provider showed the payment taken: its reference, and the terminal's customer
    // receipt when it sent one.
    std::optional<QString> capturedReference;
    std::optional<QString> customerReceipt;
    // The capture was read from the provider's records, not heard by a running payment: what the
    // kiosk did with it before may not have reached the disk, so its order is looked up first.
    bool captureRead = false;
    // The order-log event of the capture reached the backend.
    bool captureLogged = false;
    // An order was sent for it: its reply may have been lost after the backend stored it.
    bool placementTried = false;
    // Staff were told through the order log that it could not be settled yet.
    bool reported = false;
    // The backend numbered its order: what is left is to finish it. The order side names the
    // steps it has done since (sent, printed), so that none is done twice.
    std::optional<QString> orderNumber;
    QStringList placementDone;
    // Staff were told through the order log that the backend refused its order.
    bool refusalReported = false;
    // Someone may have acted on it by hand: staff were told of it (or may have been, or a word to
    // them is on its way), its customer was told to ask staff, or a later customer was turned away
    // at its terminal. Its order is still placed, but from then on its kitchen ticket is late.
    bool actedByHand = false;
    // When the backend first refused its order, in wall-clock milliseconds; none while it has not.
    std::optional<qint64> refusedAtMs;
    QString paymentLabel;
    Json order = Json::object();    // the order to place, without its order-log id
    Json receipt = Json::object();  // what its receipts print besides the order number

    bool captured() const { return capturedReference.has_value(); }
    QString providerId(const char* key) const;

    Json toJson() const;
    // None when the stored value is no entry.
    static std::optional<PaymentJournalEntry> fromJson(const Json& stored);
};

// The journal of card payments in the session store (key "payment_journal", sealed with the rest,
// every change through the store's one update queue). Each change completes once it is stored, so
// a request awaited after it goes out only with its story on disk. The changes a payment must not
// go on without tell whether they reached the disk: a change that did not is kept in memory and
// written again with the next one. A card payment an earlier version wrote down under
// "captured_orders" is read as a captured entry.
//
// Entries held by a running payment screen, or by a sale still running after its screen went, are
// claimed: the settler leaves them alone until every holder lets go.
class PaymentJournal
{
public:
    // True once the entry is on disk; without a session, or on a disk that refuses it, it is not
    // kept at all.
    static QCoro::Task<bool> open(PaymentJournalEntry entry);
    // Adds the ids to the entry's provider ids: true once they are on disk.
    static QCoro::Task<bool> addProviderIds(QString id, Json ids);
    // True once the reference is on disk.
    static QCoro::Task<bool> setReference(QString id, QString reference);
    // True once the capture is on disk. A capture read from the provider is marked so.
    static QCoro::Task<bool> markCaptured(QString id, QString reference, std::optional<QString> customerReceipt,
                                          bool readFromProvider = false);
    static QCoro::Task<> markCaptureLogged(QString id);
    static QCoro::Task<> setOrderLog(QString id, int orderLogId);
    // True once it is on disk: no order goes before it is. A mark the disk refused is not kept.
    static QCoro::Task<bool> markPlacementTried(QString id);
    // The backend answered the last try without storing the order: the next needs no look-up.
    static QCoro::Task<> markPlacementAnswered(QString id);
    static QCoro::Task<> markReported(QString id);
    // True once it is on disk.
    static QCoro::Task<bool> setOrderNumber(QString id, QString orderNumber);
    static QCoro::Task<> markPlacementDone(QString id, QString step);
    static QCoro::Task<> markRefusalReported(QString id);
    static QCoro::Task<> markActedByHand(QString id);
    // A word to staff about it is about to go: it reads as acted on by hand until the word ends,
    // and after that when the word may have reached them. Words may overlap.
    static QCoro::Task<> beginStaffWord(QString id);
    static QCoro::Task<> endStaffWord(QString id, bool mayHaveArrived);
    static QCoro::Task<> setRefusedAt(QString id, qint64 refusedAtMs);
    // The story is over: the order is placed, or nothing was taken and nothing is live.
    static QCoro::Task<> close(QString id);

    // Oldest first.
    static QCoro::Task<QList<PaymentJournalEntry>> entries();
    static QCoro::Task<std::optional<PaymentJournalEntry>> entry(QString id);
    // The entry as it is stored now, with what others wrote while the caller waited; the one held
    // when it is stored no more.
    static QCoro::Task<PaymentJournalEntry> reread(PaymentJournalEntry held);

    // Each claim is released on its own; the entry is claimed while any is held.
    static void claim(const QString& id);
    static void release(const QString& id);
    static bool claimed(const QString& id);
    // Told, on the event loop's next turn, of an entry whose last claim was released while it was
    // still open: whatever is left of it is the settler's from then on.
    static void onLetGo(std::function<void(const QString& id)> handler);

    // A claim for as long as it lives: none for no entry.
    class Claim
    {
    public:
        explicit Claim(std::optional<QString> id);
        ~Claim();
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        std::optional<QString> m_id;
    };

private:
    static QHash<QString, int> s_claimed;
    static std::function<void(const QString& id)> s_letGo;
};
