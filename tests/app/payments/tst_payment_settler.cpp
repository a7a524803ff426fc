#include "await_task.h"
#include "session_reopen.h"

#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "payments/payment_journal.h"
#include "payments/payment_record.h"
#include "payments/payment_settler.h"
#include "payments/terminal_use.h"

#include <QSignalSpy>
#include <qcoro/qcorosignal.h>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <memory>

using Kind = ProviderVerdict::Kind;
using Outcome = PaymentSettler::Outcome;

namespace {

PaymentJournalEntry entryTemplate(const QString& provider)
{
    return {.provider = provider,
            .orderLogId = 3,
            .amountMinor = 500,
            .currencyCode = QStringLiteral("GBP"),
            .paymentLabel = QStringLiteral("Pay by Card"),
            .order = {{"order_type", 1}, {"total", 5.0}}};
}

QList<PaymentJournalEntry> stored()
{
    return awaitTask(PaymentJournal::entries());
}

}  // namespace

Q_DECLARE_METATYPE(ProviderVerdict::Kind)
Q_DECLARE_METATYPE(PaymentSettler::Outcome)
Q_DECLARE_METATYPE(StaffReport)

// The settler's decisions over the journal, with each provider's answer and the order side as the
// test gives them: what it closes, keeps, places and tells staff, that a running payment's entry
// is left alone, and when it runs without being asked.
class TestPaymentSettler : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    ProviderVerdict m_verdict;
    int m_reads = 0;
    // While set, the provider answers only once the gate opens.
    bool m_gated = false;
    // The order side: whether the backend takes orders and reports, and what reached it.
    bool m_backendUp = true;
    // The order is being placed, or a word to staff is on its way, until the test lets it go.
    bool m_placementHeld = false;
    bool m_reportHeld = false;
    int m_reportsBegun = 0;
    // How the backend answers an order when it does not place it.
    std::optional<CapturedPlacement> m_notPlaced;
    int m_placeTries = 0;
    QStringList m_placed;
    // Whether each order placed reached the kitchen late.
    QList<bool> m_late;
    QStringList m_reports;
    // The order log each report was given.
    QList<std::optional<int>> m_reportedLogs;
    // How far a word to staff gets while the backend is up.
    StaffReport m_reportReach = StaffReport::Taken;

    PaymentSettler* settler() { return PaymentSettler::instance(); }

    // A payment written down by a kiosk that died before it ended, as the restarted kiosk finds it:
    // held by nobody.
    QString leftOpen(const QString& provider, bool captured = false)
    {
        PaymentJournalEntry entry = entryTemplate(provider);
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.createdAtMs = Clock::now().toMSecsSinceEpoch();
        entry.reference = QStringLiteral("ref");
        if (captured)
            entry.capturedReference = QStringLiteral("CAP-1");
        awaitTask(PaymentJournal::open(entry));
        reopenSessionFromDisk();
        return entry.id;
    }

    void openGate()
    {
        m_gated = false;
        emit gateOpened();
        m_reportHeld = false;
        emit reportLetGo();
    }

    static QCoro::Task<> passBeforePayment(bool* done)
    {
        co_await PaymentSettler::instance()->settleBeforePayment();
        *done = true;
    }

signals:
    void gateOpened();
    void placementLetGo();
    void reportLetGo();

private slots:
    void initTestCase()
    {
        settler()->setReader(QStringLiteral("dojo"), [this](PaymentJournalEntry) -> QCoro::Task<ProviderVerdict> {
            ++m_reads;
            if (m_gated)
                co_await qCoro(this, &TestPaymentSettler::gateOpened);
            co_return m_verdict;
        });
        settler()->setOrderSide(
            {.placeCaptured = [this](PaymentJournalEntry entry, bool maySend) -> QCoro::Task<CapturedPlacement> {
                 if (m_placementHeld)
                     co_await qCoro(this, &TestPaymentSettler::placementLetGo);
                 // Nothing of it was stored: not sent, it stays unplaced.
                 if (!maySend)
                     co_return CapturedPlacement{.withheld = true};
                 ++m_placeTries;
                 if (m_notPlaced)
                     co_return *m_notPlaced;
                 if (!m_backendUp)
                     co_return CapturedPlacement{.failure = QStringLiteral("Down."), .network = true};
                 m_placed << *entry.capturedReference;
                 m_late << PaymentSettler::whyLate(entry).has_value();
                 co_return CapturedPlacement{.placed = true, .orderNumber = QStringLiteral("1001"), .total = 5.0};
             },
             .report = [this](PaymentJournalEntry entry, PaymentAlert alert, QString) -> QCoro::Task<StaffReport> {
                 ++m_reportsBegun;
                 if (m_reportHeld)
                     co_await qCoro(this, &TestPaymentSettler::reportLetGo);
                 if (!m_backendUp)
                     co_return StaffReport::NotSent;
                 m_reports << entry.provider + QLatin1Char('/') + QString::number(int(alert));
                 m_reportedLogs << entry.orderLogId;
                 co_return m_reportReach;
             }});
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", m_root->path().toUtf8());
        awaitTask(KioskStorage::save({{"data", {{"token", "t"}}}}));
        m_verdict = {};
        m_reads = 0;
        m_gated = false;
        m_backendUp = true;
        m_placementHeld = false;
        m_reportHeld = false;
        m_reportsBegun = 0;
        m_notPlaced.reset();
        m_placeTries = 0;
        m_placed.clear();
        m_late.clear();
        m_reports.clear();
        m_reportedLogs.clear();
        m_reportReach = StaffReport::Taken;
    }

    void cleanup()
    {
        openGate();
        awaitTask(KioskStorage::clear());
        awaitTask(settler()->settleAll());
        Clock::reset();
    }

    void verdicts_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("entriesLeft");
        QTest::addColumn<QStringList>("placed");
        QTest::addColumn<QStringList>("reports");

        QTest::newRow("taken: its order is placed") << Kind::Captured << Outcome::Placed << 0 << QStringList{"CAP-9"} << QStringList{};
        QTest::newRow("nothing taken: it ends") << Kind::NotTaken << Outcome::NotTaken << 0 << QStringList{} << QStringList{};
        QTest::newRow("no answer: kept, staff told") << Kind::Unsettled << Outcome::Open << 1 << QStringList{} << QStringList{"dojo/0"};
    }

    void verdicts()
    {
        QFETCH(Kind, kind);
        QFETCH(Outcome, outcome);
        QFETCH(int, entriesLeft);
        QFETCH(QStringList, placed);
        QFETCH(QStringList, reports);
        const QString id = leftOpen(QStringLiteral("dojo"));
        m_verdict = {.kind = kind, .reference = QStringLiteral("CAP-9"), .reason = QStringLiteral("unreachable")};
        QSignalSpy closed(settler(), &PaymentSettler::entryClosed);
        const PaymentSettler::Result result = awaitTask(settler()->settle(id));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(stored().size(), entriesLeft);
        QCOMPARE(m_placed, placed);
        QCOMPARE(m_reports, reports);
        QCOMPARE(closed.size(), entriesLeft == 0 ? 1 : 0);
    }

    // A provider whose past sales cannot be read: the payment ends as uncertain once staff were
    // told, never before.
    void unreadableProviderEndsUncertainOnceReported()
    {
        const QString id = leftOpen(QStringLiteral("worldpay"));
        m_backendUp = false;
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        QCOMPARE(stored().size(), 1);
        m_backendUp = true;
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Uncertain);
        QVERIFY(stored().isEmpty());
        QCOMPARE(m_reports, QStringList{QStringLiteral("worldpay/1")});
    }

    // A payment with no answer is told to staff once, however often it is asked again, also after
    // a restart.
    void unsettledIsReportedOnce()
    {
        const QString id = leftOpen(QStringLiteral("dojo"));
        m_verdict = {.kind = Kind::Unsettled, .reason = QStringLiteral("unreachable")};
        awaitTask(settler()->settle(id));
        QVERIFY(reopenSessionFromDisk());
        awaitTask(settler()->settle(id));
        QCOMPARE(m_reads, 2);
        QCOMPARE(m_reports.size(), 1);
    }

    void capturedAfterStaffMayHaveActedIsPlacedLate_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::addColumn<StaffReport>("reach");
        QTest::addColumn<bool>("late");

        QTest::newRow("not checked, staff told: taken later, placed once, late") << false << StaffReport::Taken << true;
        QTest::newRow("not checked, the word to staff lost on its way: placed once, late")
            << false << StaffReport::MayHaveArrived << true;
        QTest::newRow("its order refused, staff told: placed once taken, late") << true << StaffReport::Taken << true;
        QTest::newRow("its order refused, the word to staff refused at the connection: placed, not late")
            << true << StaffReport::NotSent << false;
    }

    // A card taken is one order, whatever staff were told of the payment before: once a word to
    // them reached the backend, or may have, they may have served or refunded its customer, and the
    // order reaches the kitchen late. A word that surely never left changes nothing.
    void capturedAfterStaffMayHaveActedIsPlacedLate()
    {
        QFETCH(bool, refused);
        QFETCH(StaffReport, reach);
        QFETCH(bool, late);
        const QString id = leftOpen(QStringLiteral("dojo"), refused);
        m_reportReach = reach;
        if (refused)
            m_notPlaced = CapturedPlacement{.failure = QStringLiteral("Cola is sold out."), .refused = true};
        else
            m_verdict = {.kind = Kind::Unsettled, .reason = QStringLiteral("unreachable")};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        QCOMPARE(m_reports.size(), 1);
        QVERIFY(reopenSessionFromDisk());

        m_notPlaced.reset();
        m_verdict = {.kind = Kind::Captured, .reference = QStringLiteral("CAP-1")};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Placed);
        QCOMPARE(m_placed, QStringList{QStringLiteral("CAP-1")});
        QCOMPARE(m_late, QList<bool>{late});
        QCOMPARE(m_reports.size(), 1);
        QVERIFY(stored().isEmpty());
    }

    void wordToStaffCountsFromBeforeItGoes_data()
    {
        QTest::addColumn<StaffReport>("reach");
        QTest::addColumn<bool>("customerSentMeanwhile");
        QTest::addColumn<bool>("late");

        QTest::newRow("taken: late") << StaffReport::Taken << false << true;
        QTest::newRow("lost on its way: late") << StaffReport::MayHaveArrived << false << true;
        QTest::newRow("refused at the connection: taken back, not late") << StaffReport::NotSent << false << false;
        QTest::newRow("refused at the connection, its customer sent to staff meanwhile: late")
            << StaffReport::NotSent << true << true;
    }

    // A word to staff counts from before it goes: a kiosk stopped while it is on its way finds the
    // payment marked on its disk, and errs toward a late ticket. Only a word that surely never left
    // is taken back, and never with it what was written meanwhile.
    void wordToStaffCountsFromBeforeItGoes()
    {
        QFETCH(StaffReport, reach);
        QFETCH(bool, customerSentMeanwhile);
        QFETCH(bool, late);
        const QString id = leftOpen(QStringLiteral("dojo"));
        m_verdict = {.kind = Kind::Unsettled, .reason = QStringLiteral("unreachable")};
        m_reportReach = reach;
        m_reportHeld = true;
        QCoro::Task<PaymentSettler::Result> settling = settler()->settle(id);
        QTRY_COMPARE(m_reportsBegun, 1);
        QVERIFY(reopenSessionFromDisk());
        QVERIFY(stored().constFirst().actedByHand);
        if (customerSentMeanwhile)
            awaitTask(PaymentJournal::markActedByHand(id));
        m_reportHeld = false;
        emit reportLetGo();
        QCOMPARE(awaitTask(std::move(settling)).outcome, Outcome::Open);

        m_verdict = {.kind = Kind::Captured, .reference = QStringLiteral("CAP-1")};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Placed);
        QCOMPARE(m_late, QList<bool>{late});
    }

    // Someone may act on the payment by hand while its provider is read (a later customer turned
    // away at its terminal, its customer sent to staff): the capture read then is placed late.
    void markWrittenWhileItsProviderIsReadReachesItsOrder()
    {
        const QString id = leftOpen(QStringLiteral("dojo"));
        m_verdict = {.kind = Kind::Captured, .reference = QStringLiteral("CAP-1")};
        m_gated = true;
        QCoro::Task<PaymentSettler::Result> settling = settler()->settle(id);
        QTRY_COMPARE(m_reads, 1);
        awaitTask(PaymentJournal::markActedByHand(id));
        openGate();
        QCOMPARE(awaitTask(std::move(settling)).outcome, Outcome::Placed);
        QCOMPARE(m_late, QList<bool>{true});
    }

    // The previous release marked a payment it had told staff of only as reported: its capture is
    // placed late too.
    void paymentReportedByThePreviousReleaseIsPlacedLate()
    {
        const QString id = leftOpen(QStringLiteral("dojo"));
        const KioskStorage::Change asTheEarlierReleaseLeftIt = [](std::optional<Json>& session) {
            Json& stored = (*session)["payment_journal"][0];
            stored.erase("staff_told");
            stored["reported"] = true;
        };
        awaitTask(KioskStorage::update(asTheEarlierReleaseLeftIt));
        QVERIFY(reopenSessionFromDisk());
        m_verdict = {.kind = Kind::Captured, .reference = QStringLiteral("CAP-1")};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Placed);
        QCOMPARE(m_late, QList<bool>{true});
        QCOMPARE(m_reports.size(), 0);
    }

    // Deactivated with payments open: each report reads its entry as it stands then, with the order
    // log a placement made for it while an earlier report went.
    void deactivationReportsEachEntryAsItStands()
    {
        leftOpen(QStringLiteral("dojo"));
        const QString later = leftOpen(QStringLiteral("dojo"));
        m_reportHeld = true;
        QCoro::Task<bool> reporting = settler()->reportOpen();
        QTRY_COMPARE(m_reportsBegun, 1);
        awaitTask(PaymentJournal::setOrderLog(later, 7));
        m_reportHeld = false;
        emit reportLetGo();
        QVERIFY(awaitTask(std::move(reporting)));
        QCOMPARE(m_reportedLogs, (QList<std::optional<int>>{3, 7}));
    }

    void terminalOfASentEntry_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("passReads");
        QTest::addColumn<bool>("free");

        QTest::newRow("never sent: nothing of it runs there, the pass ends it") << QString() << Kind::NotTaken << 1 << true;
        QTest::newRow("sent, its answer lost, still unsettled: the terminal is busy") << "ref" << Kind::Unsettled << 0 << false;
        QTest::newRow("sent, its answer lost, nothing left live: the terminal is free") << "ref" << Kind::Unknowable << 0 << true;
    }

    // A payment whose request may have reached the provider with its answer lost is looked for at
    // its terminal, and only while the terminal is held: a payment running there would be taken
    // for it. The passes leave it while a payment holds the terminal; the holder's settling before
    // its own payment reads it, and the terminal is free only once nothing of it is left open.
    void terminalOfASentEntry()
    {
        QFETCH(QString, reference);
        QFETCH(Kind, kind);
        QFETCH(int, passReads);
        QFETCH(bool, free);
        PaymentJournalEntry entry = entryTemplate(QStringLiteral("dojo"));
        entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        entry.createdAtMs = Clock::now().toMSecsSinceEpoch();
        entry.reference = reference;
        entry.terminal = {{"terminal_id", "TRM-1"}};
        awaitTask(PaymentJournal::open(entry));
        m_verdict = {.kind = kind, .reason = QStringLiteral("unreachable")};
        const QString key = TerminalUse::keyOf(entry.provider, entry.terminal);
        std::optional<TerminalUse::Hold> payment = awaitTask(TerminalUse::take(key, Clock::Duration(0)));
        QVERIFY(payment);

        awaitTask(settler()->settleAll());
        QCOMPARE(m_reads, passReads);
        QCOMPARE(stored().size(), 1 - passReads);

        QCOMPARE(awaitTask(settler()->settleTerminal(entry.provider, entry.terminal)), free);
        QCOMPARE(m_reads, 1);
        QCOMPARE(stored().size(), free ? 0 : 1);
        payment.reset();
        m_verdict = {.kind = Kind::NotTaken};
        awaitTask(settler()->settleAll());
        QVERIFY(stored().isEmpty());
    }

    // A capture whose order the backend does not take yet is kept and placed on a later pass,
    // once, without asking the provider again.
    void captureIsPlacedOnceTheBackendTakesIt()
    {
        const QString id = leftOpen(QStringLiteral("dojo"), true);
        m_backendUp = false;
        const PaymentSettler::Result first = awaitTask(settler()->settle(id));
        QCOMPARE(first.outcome, Outcome::Open);
        QVERIFY(first.placement && first.placement->network);
        QVERIFY(reopenSessionFromDisk());
        m_backendUp = true;
        QSignalSpy placed(settler(), &PaymentSettler::orderPlaced);
        // Just failed: a pass sends it again once the retry interval has passed.
        awaitTask(settler()->settleAll());
        QCOMPARE(placed.size(), 0);
        Clock::setTimeScale(1000);
        settler()->retrySoon();
        QTRY_COMPARE(placed.size(), 1);
        QCOMPARE(placed.first().first().toString(), id);
        QCOMPARE(m_placed, QStringList{QStringLiteral("CAP-1")});
        QCOMPARE(m_reads, 0);
        awaitTask(settler()->settleAll());
        QCOMPARE(m_placed.size(), 1);
        // Settled already: the outcome is told to a late caller.
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Placed);
    }

    // Whoever must not cut a placement off (the app update's exit) waits until no entry is being
    // settled.
    void idleOnceNoEntryIsBeingSettled()
    {
        const QString id = leftOpen(QStringLiteral("dojo"), true);
        QVERIFY(settler()->whenIdle().isReady());
        m_placementHeld = true;
        QCoro::Task<PaymentSettler::Result> settling = settler()->settle(id);
        QCoro::Task<> idle = settler()->whenIdle();
        QTest::qWait(20);
        QVERIFY(!idle.isReady());

        emit placementLetGo();
        awaitTask(std::move(idle));
        QVERIFY(settling.isReady());
        QCOMPARE(awaitTask(std::move(settling)).outcome, Outcome::Placed);
        QCOMPARE(m_placed, QStringList{QStringLiteral("CAP-1")});
    }

    // The pass leaves alone a payment whose screen still runs it.
    void runningPaymentIsLeftAlone()
    {
        PaymentRecord record(entryTemplate(QStringLiteral("dojo")));
        awaitTask(record.begin());
        m_verdict = {.kind = Kind::NotTaken};
        awaitTask(settler()->settleAll());
        QCOMPARE(m_reads, 0);
        QCOMPARE(stored().size(), 1);
        record.release();
        awaitTask(settler()->settleAll());
        QCOMPARE(m_reads, 1);
        QVERIFY(stored().isEmpty());
    }

    // Deactivation: every open payment is told to the order log; the answer says whether all were.
    void openPaymentsAreReported()
    {
        leftOpen(QStringLiteral("dojo"));
        leftOpen(QStringLiteral("teya"), true);
        QVERIFY(awaitTask(settler()->reportOpen()));
        QCOMPARE(m_reports, (QStringList{QStringLiteral("dojo/2"), QStringLiteral("teya/2")}));
        m_backendUp = false;
        QVERIFY(!awaitTask(settler()->reportOpen()));
    }

    // A payment that lets go of an entry still open (its screen gone as the capture came) has it
    // settled at once, unasked.
    void entryLetGoIsSettledUnasked()
    {
        PaymentRecord record(entryTemplate(QStringLiteral("dojo")));
        awaitTask(record.begin());
        awaitTask(record.captured(QStringLiteral("CAP-7")));
        record.release();
        QTRY_COMPARE(m_placed, QStringList{QStringLiteral("CAP-7")});
        QTRY_VERIFY(stored().isEmpty());
    }

    // A pass asked for while one runs is not lost: the running pass reads the journal once more.
    void passAskedDuringAPassReadsTheJournalAgain()
    {
        leftOpen(QStringLiteral("dojo"));
        m_verdict = {.kind = Kind::NotTaken};
        m_gated = true;
        fireAndForget(settler()->settleAll());
        QTRY_COMPARE(m_reads, 1);
        leftOpen(QStringLiteral("dojo"), true);
        fireAndForget(settler()->settleAll());
        openGate();
        QTRY_COMPARE(m_placed, QStringList{QStringLiteral("CAP-1")});
        QTRY_VERIFY(stored().isEmpty());
        QCOMPARE(m_reads, 1);
    }

    // A retry asked for while a pass runs is kept, however the pass ends.
    void retryAskedDuringAPassIsKept()
    {
        leftOpen(QStringLiteral("dojo"));
        m_verdict = {.kind = Kind::NotTaken};
        m_gated = true;
        Clock::setTimeScale(100);
        fireAndForget(settler()->settleAll());
        QTRY_COMPARE(m_reads, 1);
        settler()->retrySoon();
        openGate();
        QTRY_VERIFY(stored().isEmpty());
        // Written down with no trigger of its own: only the retry finds it.
        leftOpen(QStringLiteral("dojo"));
        QTRY_COMPARE(m_reads, 2);
        QTRY_VERIFY(stored().isEmpty());
    }

    // The pass before a new card payment holds the customer only so long; the rest settles on.
    void passBeforePaymentWaitsAtMostItsLimit()
    {
        leftOpen(QStringLiteral("dojo"));
        m_verdict = {.kind = Kind::NotTaken};
        m_gated = true;
        Clock::setTimeScale(100);
        bool done = false;
        fireAndForget(passBeforePayment(&done));
        QTRY_VERIFY(done);
        QCOMPARE(m_reads, 1);
        QCOMPARE(stored().size(), 1);
        openGate();
        QTRY_VERIFY(stored().isEmpty());
    }

    // An order the backend refuses is told to staff once with its reason, also across a restart,
    // and tried again less and less often; once the backend takes it, it is placed.
    void refusedOrderIsReportedOnceAndTriedLessOften()
    {
        const QString id = leftOpen(QStringLiteral("dojo"), true);
        m_notPlaced = CapturedPlacement{.failure = QStringLiteral("Cola is no longer available."), .refused = true};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        QCOMPARE(m_reports, QStringList{QStringLiteral("dojo/3")});
        // Not due yet: the passes leave it.
        awaitTask(settler()->settleAll());
        QCOMPARE(m_placeTries, 1);
        QCOMPARE(stored().size(), 1);

        QVERIFY(reopenSessionFromDisk());
        Clock::setTimeScale(2000);
        fireAndForget(settler()->settleAll());
        QTRY_COMPARE(m_placeTries, 2);
        QCOMPARE(m_reports.size(), 1);
        m_notPlaced.reset();
        QTRY_COMPARE(m_placed, QStringList{QStringLiteral("CAP-1")});
        QTRY_VERIFY(stored().isEmpty());
        QCOMPARE(m_reports.size(), 1);
    }

    // An order that may have reached the backend unseen is never sent again: it is looked up for
    // minutes before staff hear of it (a gateway's 5xx often comes while the backend goes on), and
    // once they were told, it is left to them, and its cart takes no other card payment.
    void unconfirmedOrderIsLeftToStaff()
    {
        const QString id = leftOpen(QStringLiteral("dojo"), true);
        m_notPlaced = CapturedPlacement{.failure = QStringLiteral("Not confirmed."), .unconfirmed = true};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        QVERIFY(m_reports.isEmpty());
        Clock::setTimeScale(20000);
        QTest::qWait(20);
        m_backendUp = false;
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        QCOMPARE(stored().size(), 1);
        m_backendUp = true;
        QObject listening;
        QList<Outcome> closed;
        connect(settler(), &PaymentSettler::entryClosed, &listening, [&closed](const QString&, Outcome outcome) { closed << outcome; });
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::LeftToStaff);
        QCOMPARE(m_reports, QStringList{QStringLiteral("dojo/4")});
        QVERIFY(stored().isEmpty());
        QCOMPARE(closed, QList<Outcome>{Outcome::LeftToStaff});
        QCOMPARE(m_placed, QStringList());
    }

    // The backend keeps refusing the order of a taken payment (an item switched off): it is tried
    // for a short while, then staff get it once, also across a restart, and it is never sent after
    // its window, not even once the backend would take it.
    void refusedOrderIsLeftToStaffAfterItsWindow()
    {
        const QDateTime refusedAt(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc());
        Clock::setNow(refusedAt);
        const QString id = leftOpen(QStringLiteral("dojo"), true);
        m_notPlaced = CapturedPlacement{.failure = QStringLiteral("Cola is switched off."), .refused = true};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        Clock::setNow(refusedAt.addSecs(10 * 60));
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        QCOMPARE(m_reports, QStringList{QStringLiteral("dojo/3")});

        QVERIFY(reopenSessionFromDisk());
        Clock::setNow(refusedAt.addSecs(15 * 60 + 1));
        QObject listening;
        QList<Outcome> closed;
        connect(settler(), &PaymentSettler::entryClosed, &listening, [&closed](const QString&, Outcome outcome) { closed << outcome; });
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::LeftToStaff);
        QCOMPARE(m_reports, (QStringList{QStringLiteral("dojo/3"), QStringLiteral("dojo/6")}));
        QVERIFY(stored().isEmpty());
        QCOMPARE(closed, QList<Outcome>{Outcome::LeftToStaff});

        // Two hours on, the item is back: nothing reaches the kitchen.
        m_notPlaced.reset();
        Clock::setNow(refusedAt.addSecs(2 * 3600));
        awaitTask(settler()->settleAll());
        QCOMPARE(m_placeTries, 2);
        QVERIFY(m_placed.isEmpty());
    }

    void refusedOrderIsNotSentAfterItsWindow_data()
    {
        QTest::addColumn<QString>("course");

        QTest::newRow("the backend out of reach across the window's end") << "out of reach";
        QTest::newRow("the staff report failing as the window ends") << "report failing";
        QTest::newRow("the clock set back since the refusal") << "clock set back";
    }

    // Whatever happens as a refused order's window ends, its order is not sent after it, even once
    // the backend would take it: staff are told that it is theirs. A clock set back since the
    // refusal cannot tell how long it has been, so the window counts as over.
    void refusedOrderIsNotSentAfterItsWindow()
    {
        QFETCH(QString, course);
        const QDateTime refusedAt(QDate(2024, 3, 5), QTime(12, 0), QTimeZone::utc());
        Clock::setNow(refusedAt);
        const QString id = leftOpen(QStringLiteral("dojo"), true);
        m_notPlaced = CapturedPlacement{.failure = QStringLiteral("Cola is switched off."), .refused = true};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        if (course == QLatin1String("out of reach")) {
            m_notPlaced.reset();
            m_backendUp = false;
            Clock::setNow(refusedAt.addSecs(14 * 60));
            QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        }
        const int sentInTheWindow = m_placeTries;
        Clock::setNow(course == QLatin1String("clock set back") ? refusedAt.addSecs(-3600) : refusedAt.addSecs(16 * 60));
        if (course != QLatin1String("clock set back")) {
            m_backendUp = false;
            QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        }

        // The backend answers, and the item is back.
        m_backendUp = true;
        m_notPlaced.reset();
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::LeftToStaff);
        QCOMPARE(m_placeTries, sentInTheWindow);
        QVERIFY(m_placed.isEmpty());
        QCOMPARE(m_reports, (QStringList{QStringLiteral("dojo/3"), QStringLiteral("dojo/6")}));
        QVERIFY(stored().isEmpty());
    }

    // The order logs cannot tell whether an earlier try was stored (a list refused for good, or one
    // that repeats its pages): nothing is sent, and within minutes staff are told and it is theirs.
    void uncheckedOrderIsLeftToStaffWithinMinutes()
    {
        const QString id = leftOpen(QStringLiteral("dojo"), true);
        m_notPlaced = CapturedPlacement{.failure = QStringLiteral("Not checked."), .unchecked = true};
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::Open);
        QVERIFY(m_reports.isEmpty());
        Clock::setTimeScale(20000);
        QTest::qWait(20);
        QCOMPARE(awaitTask(settler()->settle(id)).outcome, Outcome::LeftToStaff);
        QCOMPARE(m_reports, QStringList{QStringLiteral("dojo/7")});
        QVERIFY(stored().isEmpty());
        QVERIFY(m_placed.isEmpty());
    }

    void openAfterItsTradingDayIsLeftToStaff_data()
    {
        QTest::addColumn<QDateTime>("taken");
        QTest::addColumn<QDateTime>("settled");
        QTest::addColumn<bool>("captured");
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<bool>("held");
        QTest::addColumn<Outcome>("outcome");

        const QTimeZone tokyo("Asia/Tokyo");
        const QDate day(2024, 3, 5);
        const auto at = [&](int days, int hour, int minute) { return QDateTime(day.addDays(days), QTime(hour, minute), tokyo); };
        QTest::newRow("taken late, the night after: still its day") << at(0, 23, 0) << at(1, 3, 59) << false << false << false
                                                                     << Outcome::Open;
        QTest::newRow("taken late, the next morning: left to staff") << at(0, 23, 0) << at(1, 4, 0) << false << false << false
                                                                      << Outcome::LeftToStaff;
        QTest::newRow("taken at opening, that night: still its day") << at(0, 4, 0) << at(1, 3, 59) << false << false << false
                                                                      << Outcome::Open;
        QTest::newRow("taken, its order not placed by the next morning: left to staff")
            << at(0, 12, 0) << at(1, 4, 30) << true << false << false << Outcome::LeftToStaff;
        QTest::newRow("taken just before the cut, settled just after: placed")
            << at(0, 3, 59) << at(0, 4, 1) << true << false << false << Outcome::Placed;
        QTest::newRow("taken in the small hours, hours after the cut: left to staff")
            << at(0, 1, 0) << at(0, 6, 0) << false << false << false << Outcome::LeftToStaff;
        QTest::newRow("numbered before the kiosk stopped, back the next morning: finished")
            << at(0, 12, 0) << at(1, 9, 0) << true << true << false << Outcome::Placed;
        QTest::newRow("held by its screen across the cut: placed")
            << at(0, 12, 0) << at(1, 9, 0) << true << false << true << Outcome::Placed;
    }

    // Whatever nobody holds and is still open hours after its trading day (to 04:00 on the branch's
    // clock) has ended is told to staff and left to them: its provider is not asked, its order not
    // sent. A payment taken just before the cut, one its screen holds, and an order the backend has
    // numbered are finished as usual.
    void openAfterItsTradingDayIsLeftToStaff()
    {
        QFETCH(QDateTime, taken);
        QFETCH(QDateTime, settled);
        QFETCH(bool, captured);
        QFETCH(bool, numbered);
        QFETCH(bool, held);
        QFETCH(Outcome, outcome);
        KioskConfig::initialize({{"branch", {{"timezone", "Asia/Tokyo"}}}});
        Clock::setNow(taken);
        const QString id = leftOpen(QStringLiteral("dojo"), captured);
        if (numbered)
            awaitTask(PaymentJournal::setOrderNumber(id, QStringLiteral("1001")));
        const PaymentJournal::Claim screen(held ? std::optional<QString>(id) : std::nullopt);
        Clock::setNow(settled);
        m_verdict = {.kind = Kind::Unsettled, .reason = QStringLiteral("unreachable")};

        const Outcome settledAs = awaitTask(settler()->settle(id)).outcome;
        KioskConfig::initialize(Json::object());
        QCOMPARE(settledAs, outcome);
        const bool leftToStaff = outcome == Outcome::LeftToStaff;
        QCOMPARE(stored().isEmpty(), outcome != Outcome::Open);
        QCOMPARE(m_reads, leftToStaff || captured ? 0 : 1);
        QCOMPARE(m_placeTries, outcome == Outcome::Placed ? 1 : 0);
        const QStringList reports = leftToStaff ? QStringList{QStringLiteral("dojo/5")}
                                    : outcome == Outcome::Open ? QStringList{QStringLiteral("dojo/0")}
                                                               : QStringList{};
        QCOMPARE(m_reports, reports);
    }
};

QTEST_GUILESS_MAIN(TestPaymentSettler)
#include "tst_payment_settler.moc"
