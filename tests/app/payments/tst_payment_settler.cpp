#include "await_task.h"
#include "session_reopen.h"

#include "core/base/clock.h"
#include "core/session/kiosk_storage.h"
#include "payments/payment_journal.h"
#include "payments/payment_record.h"
#include "payments/payment_settler.h"

#include <QSignalSpy>
#include <qcoro/qcorosignal.h>
#include <QTemporaryDir>
#include <QTest>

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

// The settler's decisions over the journal, with each provider's answer and the order side as the
// test gives them: what it closes, keeps, places and tells staff, and that a running payment's
// entry is left alone.
class TestPaymentSettler : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_root;
    ProviderVerdict m_verdict;
    int m_reads = 0;
    // The order side: whether the backend takes orders and reports, and what reached it.
    bool m_backendUp = true;
    // The order is being placed until the test lets it go.
    bool m_placementHeld = false;
    QStringList m_placed;
    QStringList m_reports;

    PaymentSettler* settler() { return PaymentSettler::instance(); }

    // A payment begun and let go (its screen closed), as a restarted kiosk finds it.
    QString leftOpen(const QString& provider, bool captured = false)
    {
        PaymentRecord record(entryTemplate(provider));
        awaitTask(record.begin(QStringLiteral("ref")));
        if (captured)
            awaitTask(record.captured(QStringLiteral("CAP-1")));
        const QString id = *record.openEntry();
        record.release();
        reopenSessionFromDisk();
        return id;
    }

signals:
    void placementLetGo();

private slots:
    void initTestCase()
    {
        settler()->setReader(QStringLiteral("dojo"), [this](PaymentJournalEntry) -> QCoro::Task<ProviderVerdict> {
            ++m_reads;
            co_return m_verdict;
        });
        settler()->setOrderSide(
            {.placeCaptured = [this](PaymentJournalEntry entry) -> QCoro::Task<CapturedPlacement> {
                 if (m_placementHeld)
                     co_await qCoro(this, &TestPaymentSettler::placementLetGo);
                 if (!m_backendUp)
                     co_return CapturedPlacement{.failure = QStringLiteral("Down."), .network = true};
                 m_placed << *entry.capturedReference;
                 co_return CapturedPlacement{.placed = true, .orderNumber = QStringLiteral("1001"), .total = 5.0};
             },
             .report = [this](PaymentJournalEntry entry, PaymentAlert alert, QString) -> QCoro::Task<bool> {
                 if (!m_backendUp)
                     co_return false;
                 m_reports << entry.provider + QLatin1Char('/') + QString::number(int(alert));
                 co_return true;
             }});
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", m_root->path().toUtf8());
        awaitTask(KioskStorage::save({{"data", {{"token", "t"}}}}));
        m_verdict = {};
        m_reads = 0;
        m_backendUp = true;
        m_placementHeld = false;
        m_placed.clear();
        m_reports.clear();
    }

    void cleanup()
    {
        awaitTask(KioskStorage::clear());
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
        awaitTask(settler()->settleAll());
        QCOMPARE(placed.size(), 1);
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
};

QTEST_GUILESS_MAIN(TestPaymentSettler)
#include "tst_payment_settler.moc"
