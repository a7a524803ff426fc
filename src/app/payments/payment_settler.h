#pragma once

#include "payments/payment_journal.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// What a provider's own records say of a payment the journal still holds open.
struct ProviderVerdict
{
    enum class Kind {
        Captured,    // taken: its order is due
        NotTaken,    // its final state took nothing, and nothing of it is live any more
        Unsettled,   // no answer now (unreachable, still running): asked again later
        Unknowable,  // the provider keeps no record the kiosk can read
    };
    Kind kind = Kind::Unsettled;
    QString reference;  // Captured: the provider's reference of the payment
    QString reason;     // Unsettled: why, for staff
    Json learntIds = Json::object();
};

// The order of a captured payment, as the order side placed it or failed to.
struct CapturedPlacement
{
    bool placed = false;
    QString orderNumber;
    double total = 0;
    QString paymentLabel;
    std::optional<QString> customerPrintError;
    std::optional<QString> kitchenPrintError;
    // Not placed: why, for the customer, and whether the backend could not be reached.
    QString failure;
    bool network = false;
};

// What staff are told through the order log of a payment that stays open.
enum class PaymentAlert {
    Unsettled,     // its provider gives no answer yet; the kiosk keeps asking
    Uncertain,     // its provider cannot tell: staff check the terminal
    Deactivation,  // the kiosk is deactivated with it still open
};

// What the settler needs of orders, handed in where the app is wired: payments know nothing of
// the backend's orders, order logs or printers.
struct PaymentOrderSide
{
    // Places the captured entry's order once (an earlier try that may have reached the backend is
    // looked up first) and prints it. It records its own steps in the journal; the settler closes
    // the entry once the order is placed.
    std::function<QCoro::Task<CapturedPlacement>(PaymentJournalEntry)> placeCaptured;
    // Tells the entry's order log; true once the backend has taken the event.
    std::function<QCoro::Task<bool>(PaymentJournalEntry, PaymentAlert, QString reason)> report;
};

// Settles the journal's open card payments against their providers, below the screens: at start-up
// before a new payment can be taken, before each new card payment, after a payment screen lets go
// of its payment, and again while any is left (every retry interval, and at once when the kiosk is
// back online). A captured payment's order is placed once and printed; one that took nothing ends;
// one whose provider cannot answer now stays, and staff see it in the order log; one whose provider
// cannot tell ends as uncertain once staff were told.
class PaymentSettler : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds retryInterval{15};

    enum class Outcome {
        Placed,     // its order is placed
        NotTaken,   // nothing was taken
        Uncertain,  // closed as unknown; staff were told
        Open,       // still open: asked again later
    };

    struct Result
    {
        Outcome outcome = Outcome::Open;
        // When the entry was captured: what became of its order this time.
        std::optional<CapturedPlacement> placement;
    };

    using ProviderReader = std::function<QCoro::Task<ProviderVerdict>(PaymentJournalEntry)>;

    static PaymentSettler* instance();

    // A provider without a reader is one whose past payments cannot be read.
    void setReader(const QString& provider, ProviderReader reader);
    void setOrderSide(PaymentOrderSide side);

    // Wired once when the app starts: a pass now, then the retries.
    void start();
    // One pass over every entry that no running payment holds; completes with a pass under way.
    QCoro::Task<> settleAll();
    // Settles this entry now, whether held or not; waits for a settling of it under way.
    QCoro::Task<Result> settle(QString entryId);
    // Asks again once the retry interval has passed from now.
    void retrySoon();
    // Completes once no entry is being settled (at once when none is): an order being placed and
    // printed is finished before the app exits.
    QCoro::Task<> whenIdle();
    // Tells the order log of every open entry (the kiosk is deactivated); true when the backend
    // took every report.
    QCoro::Task<bool> reportOpen();

signals:
    // A captured payment's order was placed and printed.
    void orderPlaced(const QString& entryId, const CapturedPlacement& placement);
    void entryClosed(const QString& entryId, Outcome outcome);
    void passFinished();
    void entryDone(const QString& entryId);

private:
    explicit PaymentSettler(QObject* parent = nullptr);

    QCoro::Task<Result> settleEntry(PaymentJournalEntry entry);
    QCoro::Task<Result> placeCaptured(PaymentJournalEntry entry);
    QCoro::Task<ProviderVerdict> readProvider(PaymentJournalEntry entry);
    QCoro::Task<bool> report(PaymentJournalEntry entry, PaymentAlert alert, QString reason);
    void scheduleRetry(bool entriesLeft);

    QHash<QString, ProviderReader> m_readers;
    PaymentOrderSide m_orderSide;
    QSet<QString> m_busy;
    // How each entry settled here ended, for a caller that waited on a settling under way.
    QHash<QString, Result> m_ended;
    bool m_passRunning = false;
    bool m_entriesLeft = false;
    QTimer m_retry;
};
