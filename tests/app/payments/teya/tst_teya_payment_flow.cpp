/*
 * Runs Teya payments from creation through the status reads to their end, and checks what the flow
 * shows, hands over and closes with. Most tests start through f.begin(), which records the steps,
 * the capture and the closing map; the two journal tests build their own flow because they pass a
 * PaymentRecord to start(). A payment ends captured, failed for a known reason, uncertain, or not
 * recorded, and the closing map tells the checkout which kind of failure it was. Faults are
 * injected before the flow starts, since the creation goes out at once.
 */
#include "core/config/kiosk_config.h"
#include "full_session_disk.h"
#include "payments/payment_journal.h"
#include "payments/payment_settler.h"
#include "payments/teya/teya_settlement.h"
#include "teya_flow_fixture.h"
#include "unreachable_port.h"

#include <QSignalSpy>
#include <QTest>

using Step = PaymentTerminal::Step;
using Timeline = FakeTeyaPosLink::Timeline;

Q_DECLARE_METATYPE(FakeTeyaPosLink::Timeline)
Q_DECLARE_METATYPE(std::optional<FakeFault>)

namespace {

const QString kReadPrefix = QStringLiteral("/poslink/v1/payment-requests/");
const QString kCreatePath = QStringLiteral("/poslink/v1/payment-requests");

}  // namespace

class TestTeyaPaymentFlow : public QObject
{
    Q_OBJECT

    TeyaFlowFixture f;

    qsizetype reads() const { return f.t.teya->posLink().requestsTo(kReadPrefix).size(); }
    // The reads the flow counted came to `counted`. On a loaded machine an answer can come after
    // its read's time limit: that read is lost to the network, not counted, and goes again.
    bool countedReadsWere(qsizetype counted) const { return reads() >= counted && reads() <= counted + 5; }

private slots:
    void initTestCase() { f.initTestCase(); }
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    // What cannot be written down does not go: no payment request, and the screen closes for the
    // checkout to offer the counter.
    void journalThatCannotBeWrittenCreatesNoRequest()
    {
        // The disk must be full before start(), and stays full until this object leaves scope.
        // made() confirms the setup, as the test would prove nothing on a disk with room.
        const FullSessionDisk full;
        QVERIFY(full.made());
        f.t.teya->posLink().setTimeline(FakeTeyaPosLink::paidTimeline());
        TeyaPaymentFlow flow(f.token, TeyaTestKiosk::kStoreId, TeyaTestKiosk::kTerminalId);
        QSignalSpy closed(&flow, &PaymentTerminal::closed);
        const PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("teya")});
        flow.start({1250, QStringLiteral("GBP"), QStringLiteral("£"), QStringLiteral("12.50"), 7, record});

        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toMap(), (QVariantMap{{"success", false}, {"notRecorded", true}}));
        // This counts the creations that reached the fake's server, whether or not they made a
        // request, so a refused one would show up too.
        QCOMPARE(f.creationsSent(), 0);
    }

    // The disk fills between a creation that never left (Teya out of reach) and its next try: the
    // key the disk refused goes from the entry before the screen closes, so the settler, once the
    // screen has let go, finds nothing that could have reached Teya and asks Teya nothing.
    void keyTheDiskRefusedIsTakenBack()
    {
        // Kept so that the working address can be put back halfway through the test.
        const QByteArray teyaApi = qgetenv("KIOSK_TEYA_API_URL");
        qputenv("KIOSK_TEYA_API_URL", QStringLiteral("https://127.0.0.1:%1").arg(unreachablePort()).toUtf8());
        f.t.teya->posLink().setTimeline(FakeTeyaPosLink::paidTimeline());
        TeyaPaymentFlow flow(f.token, TeyaTestKiosk::kStoreId, TeyaTestKiosk::kTerminalId);
        QSignalSpy closed(&flow, &PaymentTerminal::closed);
        const Json terminal = {{"terminal_id", TeyaTestKiosk::kTerminalId.toStdString()},
                               {"store_id", TeyaTestKiosk::kStoreId.toStdString()}};
        const PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("teya"), .terminal = terminal});
        flow.start({1250, QStringLiteral("GBP"), QStringLiteral("£"), QStringLiteral("12.50"), 7, record});
        // The first try has to fail before the disk fills. Otherwise the flow would stop at its
        // first write, which is the case of the test above.
        QTRY_VERIFY(flow.providerUnreachable());

        // Held in an optional so that the disk can be freed before the end of the test.
        std::optional<FullSessionDisk> full(std::in_place);
        QVERIFY(full->made());
        // The fake is reachable again from here on. Without this, the zero creations at the end
        // would prove nothing, as a stray try could not have arrived.
        qputenv("KIOSK_TEYA_API_URL", teyaApi);
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(closed.first().first().toMap(), (QVariantMap{{"success", false}, {"notRecorded", true}}));
        // No entry may be left: a key that stayed behind would look like a payment that might have
        // reached Teya.
        QVERIFY(awaitTask(PaymentJournal::entries()).isEmpty());

        // The record is let go before settling, so that the settler is free to act on anything
        // still open.
        record.release();
        teya_settlement::registerWith(*PaymentSettler::instance());
        awaitTask(PaymentSettler::instance()->settleAll());
        full.reset();
        QCOMPARE(f.creationsSent(), 0);
        QVERIFY(f.requestIds().isEmpty());
    }

    void paidOnTheTerminal()
    {
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::paidTimeline());

        QTRY_VERIFY(f.capture);
        QCOMPARE(f.capture->provider, QStringLiteral("teya"));
        QCOMPARE(f.capture->reference, f.onlyRequestId());
        QCOMPARE(flow.step(), Step::Success);
        QCOMPARE(flow.statusText(), QStringLiteral("Payment approved!"));
        QVERIFY(flow.paymentProcessing());
        QVERIFY(flow.finished());
        // Connecting is missing because the list holds only changes that were signalled.
        // Presenting comes twice: the flow may go back from Waiting when the terminal asks for the
        // card again.
        QCOMPARE(f.steps, QList<Step>({Step::Presenting, Step::Waiting, Step::Presenting, Step::Processing, Step::Success}));
        QVERIFY(!f.closed);
        QCOMPARE(f.requestIds().size(), 1);
        const FakeHttpRequest created = f.t.teya->posLink().requestsTo(kCreatePath).first();
        // The amount goes out in minor units, 1250 for £12.50. Comparing the JSON text also
        // catches an amount sent as a string or as a decimal.
        QCOMPARE(QString::fromStdString(created.json["requested_amount"].dump()), QStringLiteral(R"({"amount":1250,"currency":"GBP"})"));
        QCOMPARE(QString::fromStdString(created.json["terminal_id"].get<std::string>()), TeyaTestKiosk::kTerminalId);
    }

    void failedOutcomes_data()
    {
        QTest::addColumn<Timeline>("timeline");
        QTest::addColumn<QString>("terminalId");
        QTest::addColumn<std::optional<FakeFault>>("createFault");
        QTest::addColumn<QString>("error");

        const std::optional<FakeFault> none;
        const QString terminal = TeyaTestKiosk::kTerminalId;
        QTest::newRow("declined") << FakeTeyaPosLink::declinedTimeline() << terminal << none
                                  << "Payment declined by the card issuer.";
        // This row spells the status with one L and the next one uses lower case; both must still
        // be recognised as final.
        QTest::newRow("cancelled on the terminal") << TeyaFlowFixture::readsOf({"WAITING_FOR_CARD", "CANCELED"}) << terminal << none
                                                   << "Payment was cancelled.";
        QTest::newRow("failed") << TeyaFlowFixture::readsOf({"PROCESSING", "failed"}) << terminal << none
                                << "Payment failed. Please try again.";
        // The fake refuses a terminal it does not know. The refusal is an answer, so the flow
        // fails with its status code and does not treat Teya as unreachable.
        QTest::newRow("creation refused") << FakeTeyaPosLink::paidTimeline() << "T-unknown" << none
                                          << "Card Machine Connection Issue: Teya payment request failed (422): Unprocessable Entity";
        // The creation succeeds but brings no id. Without one there is nothing to read, so the
        // flow fails at once.
        QTest::newRow("creation without an id")
            << FakeTeyaPosLink::paidTimeline() << terminal
            << std::optional(FakeFault::answer(FakeHttpReply::json(201, {{"status", "NEW"}})))
            << "Card Machine Connection Issue: No payment request ID received from Teya";
    }

    void failedOutcomes()
    {
        QFETCH(Timeline, timeline);
        QFETCH(QString, terminalId);
        QFETCH(std::optional<FakeFault>, createFault);
        QFETCH(QString, error);
        if (createFault)
            f.t.teya->apiServer().injectFault(kCreatePath, *createFault, 1);

        TeyaPaymentFlow& flow = f.begin(timeline, terminalId);

        QTRY_COMPARE(flow.step(), Step::Failed);
        QCOMPARE(flow.errorMessage(), error);
        // In all these rows it is known that no money was taken, so another attempt is allowed and
        // the view may return to the cart by itself.
        QVERIFY(!flow.outcomeUncertain());
        QVERIFY(!flow.paymentProcessing());
        QVERIFY(!f.capture);
        // The failure view counts down to the cart.
        QTRY_VERIFY_WITH_TIMEOUT(f.closed, TeyaFlowFixture::kRoomMs);
        QCOMPARE(*f.closed, QVariantMap({{"success", false}, {"autoHome", true}}));
        QCOMPARE(flow.autoHomeSeconds(), 0);
    }

    void failureViewChoices()
    {
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::declinedTimeline());
        QTRY_COMPARE(flow.step(), Step::Failed);

        flow.tryAgain();

        // The map is read without waiting, because tryAgain() closes before it returns. No cancel
        // follows, as the declined request is already over.
        QCOMPARE(*f.closed, QVariantMap({{"success", false}, {"tryAgain", true}}));
        QCOMPARE(f.cancelsSent(), 0);
    }

    void statusesOnTheWay_data()
    {
        QTest::addColumn<Timeline>("timeline");
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("paying");

        // With no steps given, the reads have only the created status to go on. The last column is
        // paymentProcessing(), which is still false here because nothing has happened at the
        // terminal yet.
        QTest::newRow("created pending: presenting, not yet paying") << TeyaFlowFixture::readsOf({}, "PENDING") << Step::Presenting
                                                                      << "Please present your card" << false;
        QTest::newRow("created without a status: waiting") << TeyaFlowFixture::readsOf({}, "") << Step::Waiting << "" << false;
        // An authorised payment is not yet captured. Taking it for success would place an order
        // before the money is secured.
        QTest::newRow("authorized in lower case is processing, not paid")
            << TeyaFlowFixture::readsOf({"authorized"}) << Step::Processing << "Processing payment..." << true;
        QTest::newRow("an unknown status changes nothing but holds the idle timer")
            << TeyaFlowFixture::readsOf({"REFUND_PENDING"}, "PENDING") << Step::Presenting << "Please present your card" << true;
        // readsOf() gives its steps no event, so rows that need one replace the steps afterwards.
        Timeline inserted = TeyaFlowFixture::readsOf({}, "PENDING");
        inserted.steps = {{"MYSTERY", "CardInserted"}};
        // The unknown status leaves the step at Presenting, while the event name is split at its
        // capitals and shown: CardInserted becomes "Card Inserted".
        QTest::newRow("an unknown event is spelled out") << inserted << Step::Presenting << "Card Inserted" << true;
        Timeline overwritten = TeyaFlowFixture::readsOf({}, "PENDING");
        // One read brings both a status and an event. PROCESSING moves the step, and the text of
        // that step wins over "Card Read".
        overwritten.steps = {{"PROCESSING", "CardRead"}};
        QTest::newRow("a step's own text overwrites the event's") << overwritten << Step::Processing << "Processing payment..."
                                                                  << true;
    }

    void statusesOnTheWay()
    {
        QFETCH(Timeline, timeline);
        QFETCH(Step, step);
        QFETCH(QString, statusText);
        QFETCH(bool, paying);

        TeyaPaymentFlow& flow = f.begin(timeline);
        // Three reads: the last step has held for two of them.
        QTRY_VERIFY(reads() >= 3);

        QCOMPARE(flow.step(), step);
        QCOMPARE(flow.statusText(), statusText);
        QCOMPARE(flow.paymentProcessing(), paying);
        QVERIFY(!flow.finished());
    }

    void readsCarryTheNoCacheHeaders()
    {
        f.begin(FakeTeyaPosLink::paidTimeline());
        QTRY_VERIFY(f.capture);

        // The same address is read again and again, so a cached answer would repeat an old status
        // and hide the outcome.
        const FakeHttpRequest read = f.t.teya->posLink().requestsTo(kReadPrefix).first();
        QCOMPARE(read.header("Cache-Control"), QByteArray("no-cache, no-store, must-revalidate"));
        QCOMPARE(read.header("Authorization"), "Bearer " + f.token.toLatin1());
    }

    void ninetyReadsWithoutAnOutcomeAreUncertain()
    {
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::waitingTimeline());

        // Ninety reads two seconds apart are 180 s of kiosk time, about 9 s in real time at twenty
        // times speed, before the final reads begin. The default wait is too short for that.
        QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::Failed, TeyaFlowFixture::kRoomMs);
        QCOMPARE(flow.errorMessage(), QStringLiteral("Payment timed out or received no response."));
        QVERIFY(flow.outcomeUncertain());
        // 90 counted reads, then the bounded reads for a final state.
        QVERIFY2(countedReadsWere(100), qPrintable(QString::number(reads())));
        // Running out of reads sends no cancel, and paymentProcessing() stays true, unlike after a
        // known failure: the card may still have been charged.
        QCOMPARE(f.cancelsSent(), 0);
        QVERIFY(flow.paymentProcessing());

        // No second card attempt on this checkout; "Close" tells the checkout the outcome is unknown.
        flow.tryAgain();
        // tryAgain() is ignored while the outcome is unknown, since a second attempt could charge
        // the customer twice.
        QVERIFY(!f.closed);
        flow.closeFailed();
        QCOMPARE(*f.closed, QVariantMap({{"success", false}, {"outcomeUncertain", true}, {"reference", f.onlyRequestId()}}));
    }

    void captureFoundByTheFinalReads()
    {
        // 94 waiting reads use up the 90 counted ones and four of the ten final ones. The capture
        // comes with read 95, the fifth final read.
        QStringList statuses(94, QStringLiteral("WAITING_FOR_CARD"));
        statuses << QStringLiteral("SUCCESSFUL");
        TeyaPaymentFlow& flow = f.begin(TeyaFlowFixture::readsOf(statuses));

        QTRY_VERIFY_WITH_TIMEOUT(f.capture, TeyaFlowFixture::kRoomMs);
        QCOMPARE(flow.step(), Step::Success);
        QVERIFY(!flow.outcomeUncertain());
        // Reading stops at the capture: the five final reads that were left are not made.
        QCOMPARE(reads(), 95);
    }

    void readsRefusedEveryTimeEndUncertain()
    {
        // Given without a count, the fault answers every read. A 500 is still an answer, so these
        // reads count like those that find no outcome: 90 and then 10. The kiosk is not taken for
        // offline.
        f.t.teya->apiServer().injectFault(kReadPrefix, FakeFault::answer(FakeHttpReply::json(500, {})));
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::paidTimeline());

        QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::Failed, TeyaFlowFixture::kRoomMs);
        QVERIFY(flow.outcomeUncertain());
        QVERIFY2(countedReadsWere(100), qPrintable(QString::number(reads())));
        QVERIFY(!KioskConfig::internetOffline());
    }

    void readsLostToTheNetworkAreNotCounted()
    {
        f.t.teya->apiServer().injectFault(kReadPrefix, FakeFault::stalled(), 3);
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::waitingTimeline());

        // Checked before the long wait, because the flow shows Teya as unreachable only until a
        // read gets through again.
        QTRY_VERIFY(flow.providerUnreachable());
        QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::Failed, TeyaFlowFixture::kRoomMs);
        QVERIFY(!KioskConfig::internetOffline());
        QVERIFY(flow.outcomeUncertain());
        // Three stalled reads come on top of the usual 100. Had they been counted, the flow would
        // have given up after 100 and this check would fail.
        QVERIFY2(countedReadsWere(103), qPrintable(QString::number(reads())));
    }

    void countdownHoldsWhileOffline()
    {
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::declinedTimeline());
        QTRY_COMPARE(flow.step(), Step::Failed);
        KioskConfig::setInternetOffline(true);
        // Read after going offline, because the countdown may still have ticked before that.
        const int held = flow.autoHomeSeconds();
        // 100 ms are two seconds of kiosk time at this speed, enough for a running countdown to
        // drop and be noticed.
        QTest::qWait(100);

        QCOMPARE(flow.autoHomeSeconds(), held);
        QVERIFY(!f.closed);
        // Back online the countdown goes on to its end and closes the screen, so it was held and
        // not stopped for good.
        KioskConfig::setInternetOffline(false);
        QTRY_VERIFY_WITH_TIMEOUT(f.closed, TeyaFlowFixture::kRoomMs);
    }
};

QTEST_GUILESS_MAIN(TestTeyaPaymentFlow)
#include "tst_teya_payment_flow.moc"
