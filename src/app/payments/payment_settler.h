#pragma once

#include "payments/payment_journal.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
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
    QString reason;     // Unsettled, Unknowable: why, for staff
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
    // The backend refused the order (an item gone, the shop closed): it holds nothing of it.
    bool refused = false;
    // An earlier try may have reached the backend and nothing shows that it did yet: it is not sent
    // again, only looked up.
    bool unconfirmed = false;
    // The backend answered, but its order logs could not tell whether an earlier try was stored
    // (a refused or endless list): nothing is sent until they can.
    bool unchecked = false;
    // It may not be sent any more, and nothing shows an earlier try stored: it was not sent.
    bool withheld = false;
};

// What staff are told through the order log of a payment that stays open.
enum class PaymentAlert {
    Unsettled,         // its provider gives no answer yet; the kiosk keeps asking
    Uncertain,         // its provider cannot tell: staff check the terminal
    Deactivation,      // the kiosk is deactivated with it still open
    OrderRefused,      // the backend refused its order, for the reason given; the kiosk tries again for a while
    OrderUnconfirmed,  // its order may have reached the backend unseen: the kiosk does not send it again
    LeftToStaff,       // not settled hours after its trading day ended: the kiosk stops trying
    RefusalLeftToStaff,  // the backend kept refusing its order, for the reason given: the kiosk stops sending it
    OrderUnchecked,      // the order logs cannot tell whether its earlier try was stored: the kiosk does not send it
};

// How far a word to staff went.
enum class StaffReport {
    NotSent,         // it surely never reached the backend (no order log, the connection refused)
    MayHaveArrived,  // it failed on its way: the backend may hold it, and staff may have read it
    Taken,           // the backend took it
};

// What the settler needs of orders, handed in where the app is wired: payments know nothing of
// the backend's orders, order logs or printers.
struct PaymentOrderSide
{
    // Places the captured entry's order once (an earlier try that may have reached the backend is
    // looked up first) and prints it. It records its own steps in the journal; the settler closes
    // the entry once the order is placed. An order that may not be sent any more is only looked
    // up and finished when found, else withheld.
    std::function<QCoro::Task<CapturedPlacement>(PaymentJournalEntry, bool maySend)> placeCaptured;
    // Tells the entry's order log.
    std::function<QCoro::Task<StaffReport>(PaymentJournalEntry, PaymentAlert, QString reason)> report;
};

// Settles the journal's open card payments against their providers, below the screens: at start-up
// before a new payment can be taken, before each new card payment (which waits for it a few
// seconds at most), whenever a payment lets go of an entry still open, and again while any is left
// (every retry interval, and at once when the kiosk is back online). A captured payment's order is
// placed once and printed, its kitchen ticket marked late when someone may have acted on it by
// hand meanwhile or its trading day is over; one that took nothing ends; one whose provider cannot
// answer now stays, and staff see it in the order log; one whose provider cannot tell ends as
// uncertain once staff were told. An order the backend refuses is told to staff and tried again
// less and less often for a short while, then left to staff with its reason; one that may have
// reached the backend unseen, or whose earlier try the order logs cannot tell of, is looked up for
// minutes, then left to staff. Whatever nobody holds and is still open hours after its trading day
// has ended is left to staff, and the kiosk stops trying, once an order that may have been sent was
// looked up; an order the backend has numbered is always finished.
class PaymentSettler : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds retryInterval{15};
    // The longest a new card payment waits for the pass before it; the rest settles meanwhile.
    static constexpr std::chrono::seconds beforePaymentLimit{5};
    // A refused order is tried again after this, then after twice as long each time, for as long as
    // the window from its first refusal; once the window is over (or the clock was set back since
    // the refusal), it is no longer sent but left to staff.
    static constexpr std::chrono::minutes refusedRetryFirst{1};
    static constexpr std::chrono::minutes refusedRetryWindow{15};
    // An earlier try whose order the logs do not show, or cannot tell of, is looked up again for
    // this long (a gateway's 5xx often comes while the backend goes on): then staff are told, and it
    // is theirs.
    static constexpr std::chrono::minutes uncheckedLimit{3};
    // The trading day of a payment ends at this hour of the branch's clock after it was taken; an
    // entry still open then, and at least this old, would surprise staff as an order.
    static constexpr int tradingDayEndHour = 4;
    static constexpr std::chrono::hours leftToStaffAge{2};

    enum class Outcome {
        Placed,       // its order is placed
        NotTaken,     // nothing was taken
        Uncertain,    // closed as unknown; staff were told
        LeftToStaff,  // closed for staff to finish: the kiosk can do no more; staff were told
        Open,         // still open: asked again later
    };

    struct Result
    {
        Outcome outcome = Outcome::Open;
        // When the entry was captured: what became of its order this time.
        std::optional<CapturedPlacement> placement;
    };

    using ProviderReader = std::function<QCoro::Task<ProviderVerdict>(PaymentJournalEntry)>;

    static PaymentSettler* instance();

    // Why its order reaches the kitchen late, for staff: someone may have acted on the payment by
    // hand, or its trading day is over and nobody is at its screen. None when it is not late.
    static std::optional<QString> whyLate(const PaymentJournalEntry& entry);
    // Sends a word to staff about the entry's payment. Whoever reads it may act by hand, so that is
    // written down before it goes, and taken back only when it surely never left: a kiosk stopped
    // meanwhile errs toward a late ticket.
    static QCoro::Task<StaffReport> sendToStaff(QString entryId, std::function<QCoro::Task<StaffReport>()> send);

    // A provider without a reader is one whose past payments cannot be read.
    void setReader(const QString& provider, ProviderReader reader);
    void setOrderSide(PaymentOrderSide side);

    // When the app starts: a pass now, then the retries.
    void start();
    // One pass over every entry that no running payment holds. Asked while a pass runs, that pass
    // reads the journal once more, and this completes with it.
    QCoro::Task<> settleAll();
    // The pass before a new card payment: completes with it, or after beforePaymentLimit while it
    // goes on.
    QCoro::Task<> settleBeforePayment();
    // Settles this entry now, whether held or not and however recently it was refused; waits for a
    // settling of it under way.
    QCoro::Task<Result> settle(QString entryId);
    // Settles now, under the caller's hold of the terminal, every entry nobody holds whose payment
    // may have been sent to the provider for this terminal and may still run there: true once none
    // is left open, so a new payment there meets no old one.
    QCoro::Task<bool> settleTerminal(QString provider, Json terminal);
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

private:
    // Something under way (a pass, an entry's settling) that others wait for: each waiter is
    // resumed once, from the event loop, when it ends.
    struct Ending;

    explicit PaymentSettler(QObject* parent = nullptr);

    // When a pass may try an entry's order next, in monotonic kiosk milliseconds, and how long a
    // refused one waited last.
    struct Backoff
    {
        qint64 dueMs = 0;
        std::chrono::milliseconds wait{0};
        // How long the order logs have not told of its earlier try, and when they last did not;
        // none after the backend was out of reach, which does not count.
        qint64 uncheckedMs = 0;
        std::optional<qint64> lastUncheckedMs;
    };

    // One reading of the journal; true when entries are left open.
    QCoro::Task<bool> passOnce();
    // The terminal is held by the caller: what runs there is this entry's alone.
    QCoro::Task<Result> settleOne(QString entryId, bool terminalHeld);
    QCoro::Task<Result> settleEntry(PaymentJournalEntry entry, bool terminalHeld);
    QCoro::Task<Result> placeCaptured(PaymentJournalEntry entry);
    QCoro::Task<Result> refused(PaymentJournalEntry entry, CapturedPlacement placement);
    QCoro::Task<Result> closeForStaff(PaymentJournalEntry entry, PaymentAlert alert, QString reason,
                                      std::optional<CapturedPlacement> placement);
    QCoro::Task<ProviderVerdict> readProvider(PaymentJournalEntry entry);
    QCoro::Task<bool> report(PaymentJournalEntry entry, PaymentAlert alert, QString reason);
    void scheduleRetry(bool entriesLeft);
    QCoro::Task<Result> unchecked(PaymentJournalEntry entry, CapturedPlacement placement);
    void backOff(const QString& entryId, std::chrono::milliseconds most);
    void notBefore(const QString& entryId, std::chrono::milliseconds wait);
    bool due(const QString& entryId) const;

    QHash<QString, ProviderReader> m_readers;
    PaymentOrderSide m_orderSide;
    // The entries being settled now.
    QHash<QString, std::shared_ptr<Ending>> m_busy;
    // How each entry settled here ended, for a caller that waited on a settling under way.
    QHash<QString, Result> m_ended;
    QHash<QString, Backoff> m_backoff;
    // The running pass; none between passes.
    std::shared_ptr<Ending> m_pass;
    // A pass was asked for since the running one read the journal.
    bool m_passWanted = false;
    bool m_entriesLeft = false;
    // retrySoon() ran during the pass: its end keeps the retry however the pass went.
    bool m_retryAsked = false;
    QTimer m_retry;
};
