/*
 * Drives a WorldpayPaymentTerminal through whole card payments against an in-process fake Worldpay
 * and checks what the screen, the journal, the stored key and the wire show afterwards. A test
 * first scripts the fake (connect replies, timelines, delays), then start() builds a terminal with
 * its recorders attached, and the test waits for a capture, a failure or the closed signal. The
 * address of the fake travels through an environment variable, and the speed of the flow through
 * the process-wide Clock scale, so both are set again before each test. Teardown runs from the
 * terminal to the service to the fake, as work may outlive the screen that began it.
 */
#include "enrolled_kiosk.h"
#include "json_compare.h"

#include "core/config/kiosk_config.h"
#include "payments/payment_journal.h"
#include "full_session_disk.h"
#include "payments/worldpay/worldpay_payment_terminal.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"

#include "fake_tls.h"
#include "fake_worldpay.h"
#include "worldpay_test_clock.h"
#include "unreachable_port.h"

#include <QSignalSpy>
#include <QTest>

using Exchange = FakeWorldpay::Exchange;
using Step = FakeWorldpayStep;
using TerminalStep = PaymentTerminal::Step;

namespace {

// The whole text is compared, line break included. %1 takes the outcome word of the result, so
// "refused" gives "Payment declined (outcome: refused)."
const QString kDeclineText = QStringLiteral("Payment declined (outcome: %1).\nPlease try again or use a different card.");
// INST-001 here has to match the terminal id that start() passes in its setup.
const QString kAccessDeniedText = QStringLiteral(
    "Worldpay terminal \"INST-001\" rejected the session (Access Denied).\n\nPlease check that your Terminal ID (Paypoint "
    "Reference) is correct in Settings, and ensure the terminal is assigned to this POS in the Worldpay portal.");
const QString kExpiredText = QStringLiteral(
    "Your Worldpay license key has expired.\n\nTap \"Go to Settings\" to re-register with a new activation code from the "
    "Worldpay merchant portal.");

// A day of validity keeps expiry out of the tests that use this key, however slowly they run. A
// refusal of such a key leads to a repair, while a refused expiredKey() does not.
QString liveKey()
{
    return FakeWorldpay::makeLicenseKey(QDateTime::currentSecsSinceEpoch() + 24 * 3600);
}

// Worldpay out of reach: nothing listens where the kiosk looks for it.
bool pointWorldpayAtAClosedPort()
{
    const quint16 port = unreachablePort();
    // The variable is written even when no port was found, which is why callers wrap the returned
    // flag in QVERIFY and stop there.
    qputenv("KIOSK_WORLDPAY_URL", QStringLiteral("wss://127.0.0.1:%1").arg(port).toUtf8());
    return port != 0;
}

// The entry a checkout of 12.50 would start its Worldpay attempts from.
PaymentJournalEntry journalTemplate()
{
    // Amount, currency and order match the PaymentRequest built in start(): 1250 minor units are
    // 12.50, and 7 is the order in both. Change them together.
    return {.provider = QStringLiteral("worldpay"), .orderLogId = 7, .amountMinor = 1250, .currencyCode = QStringLiteral("GBP")};
}

// Blocks the test until the lookup has finished. The optional stays empty when the journal holds
// nothing under this id.
std::optional<PaymentJournalEntry> entry(const QString& id)
{
    return awaitTask(PaymentJournal::entry(id));
}

// One hour in the past, so the key counts as expired from the first moment of the test.
QString expiredKey()
{
    return FakeWorldpay::makeLicenseKey(QDateTime::currentSecsSinceEpoch() - 3600);
}

// Builds the expected argument of the closed signal. Comparing whole maps also catches surplus
// keys, which a check of single values would miss. A key given twice keeps its last value.
QVariantMap map(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap result;
    for (const auto& [key, value] : entries)
        result.insert(key, value);
    return result;
}

}  // namespace

// Lets a timeline be a column of a data-driven test, as addColumn and QFETCH carry values through
// the meta-type system. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(FakeWorldpayTimeline)

class TestWorldpayPaymentTerminal : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;
    // A new fake for each test, so connection numbers start at 0 again and no script leaks into
    // the next test.
    std::unique_ptr<FakeWorldpay> worldpay;
    // Resetting this stands for the customer leaving the screen. What the service does after that
    // is observed through the fake, the storage and the journal.
    std::unique_ptr<WorldpayPaymentTerminal> terminal;
    // Records each closing of the current terminal. An empty spy after a capture means that
    // success did not close the screen.
    std::unique_ptr<QSignalSpy> closed;
    // Begins with the step the terminal has before it is started, followed by one item for each
    // stepChanged.
    QList<TerminalStep> steps;
    // Emptied by init() and not by start(), and filled by the success handler alone. One item
    // means one payment handed to the checkout.
    QList<PaymentCapture> captures;

    // A terminal started for 12.50 with this licence key, its steps and captures recorded.
    void start(const QString& licenseKey, PaymentRecord record = {})
    {
        terminal = std::make_unique<WorldpayPaymentTerminal>(
            WorldpayTerminalSetup{QStringLiteral("INST-001"), QStringLiteral("POS-1"), QStringLiteral("Front kiosk"), licenseKey, false});
        // The leading Connecting in an expected list comes from here. Listeners are attached
        // before start() so that an early step, capture or closing is not lost.
        steps = {terminal->step()};
        connect(terminal.get(), &PaymentTerminal::stepChanged, this, [this] { steps.append(terminal->step()); });
        // The co_return makes the lambda a coroutine, as its Task return type requires. The
        // terminal sees a checkout that accepts the capture at once.
        terminal->setSuccessHandler([this](PaymentCapture capture) -> QCoro::Task<> {
            captures.append(std::move(capture));
            co_return;
        });
        closed = std::make_unique<QSignalSpy>(terminal.get(), &PaymentTerminal::closed);
        // The record is handed over by value, yet a test that keeps its own copy can read the open
        // entry from it: the copies share their state. Without a record the payment runs with a
        // default one.
        terminal->start(PaymentRequest{1250, QStringLiteral("GBP"), QStringLiteral("£"), QStringLiteral("12.50"), 7, std::move(record)});
    }

    // Gives the argument of the first closing, or an empty map before it. A missing key then reads
    // as an invalid QVariant, whose toBool() is false.
    QVariantMap closedWith() const { return closed->isEmpty() ? QVariantMap() : closed->first().first().toMap(); }

    void storeKey(const QString& key)
    {
        awaitTask(WorldpayStorage::saveWorldpayActive());
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(key));
    }

    // Counts closed connections as well as open ones. Sales and key refreshes share one list in
    // the fake, so a plain connection count would mix the two.
    int connectionsOf(Exchange exchange) const
    {
        int count = 0;
        for (const FakeWorldpay::Connection& connection : worldpay->connections())
            count += connection.exchange == exchange ? 1 : 0;
        return count;
    }

    int refreshConnections() const { return connectionsOf(Exchange::refresh); }

private slots:
    void initTestCase()
    {
        // Set once, before any test opens a wss connection, so that the certificate of the fake
        // can be verified.
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        kiosk.loadStore();
    }

    void init()
    {
        QVERIFY(kiosk.setUp());
        worldpay = std::make_unique<FakeWorldpay>();
        QVERIFY(worldpay->listen());
        // Written for each test: the fake is new, and a previous test may have left the variable
        // pointing at a closed port.
        qputenv("KIOSK_WORLDPAY_URL", worldpay->url().toString().toUtf8());
        // The pauses of the flow and the countdown pass ten times faster.
        Clock::setTimeScale(10);
        captures.clear();
    }

    void cleanup()
    {
        // The order matters. The screen goes first so that it starts nothing more, then the sale
        // is cancelled and waited for, and only then may the fake it talks to be destroyed.
        terminal.reset();
        awaitTask(WorldpayService::cancelSession());
        QTRY_VERIFY(!WorldpayService::saleInProgress());
        // The background refresh after a sale finishes before the fake goes.
        QTest::qWait(100);
        worldpay.reset();
        kiosk.tearDown();
    }

    void approvedSaleHandsTheCaptureOverAndRefreshesTheKey()
    {
        const QString key = liveKey();
        storeKey(key);
        start(key);
        QTRY_COMPARE(captures.size(), 1);
        QCOMPARE(captures[0].provider, QStringLiteral("worldpay"));
        QCOMPARE(captures[0].reference, QStringLiteral("GW-REF-0001"));
        QCOMPARE(captures[0].customerReceipt, std::optional<QString>(QStringLiteral("CUSTOMER COPY\nVISA ****1234\nAPPROVED")));
        // Waiting comes twice: once connected and before the card is asked for, and again between
        // the card prompt and the processing.
        QCOMPARE(steps, (QList<TerminalStep>{TerminalStep::Connecting, TerminalStep::Waiting, TerminalStep::Presenting,
                                             TerminalStep::Waiting, TerminalStep::Processing, TerminalStep::Success}));
        QCOMPARE(terminal->notificationText(), QStringLiteral("PROCESSING"));
        QVERIFY(terminal->finished());
        QVERIFY(closed->isEmpty());

        // The key is refreshed once the sale's connection has ended, stored and announced.
        QTRY_COMPARE(worldpay->issuedKeys().size(), 1);
        // Polled separately from the issuing, because the fake counts a key as issued when it
        // sends it and the kiosk stores it some time later.
        QTRY_COMPARE(awaitTask(WorldpayStorage::loadWorldpayLicenseKey()).value_or(QString()), worldpay->issuedKeys()[0]);
        QTRY_COMPARE(kiosk.requests(QStringLiteral("kiosk/update-payment-status")), 1);
        // The terminal_id reported to the backend is the new licence key, not the INST-001 of the
        // setup.
        COMPARE_JSON(kiosk.backend->requestsTo(QStringLiteral("kiosk/update-payment-status")).first().json,
                     Json({{"gateway", "worldpay"}, {"status", "connected"}, {"terminal_id", worldpay->issuedKeys()[0].toStdString()}}));
        QVERIFY(!worldpay->connection(0).open);
        // Connection 0 carried the sale and connection 1 the refresh, which still identifies
        // itself with the key it is about to replace.
        QCOMPARE(worldpay->connection(1).authorization.value_or(""), "Bearer " + key);
        QCOMPARE(worldpay->violations(), QStringList());
    }

    void outcomes_data()
    {
        // The rule behind the uncertain column: a result that does not report success is a
        // definite no, while an error or a lost connection after the sale was sent leaves open
        // whether the card was charged.
        QTest::addColumn<FakeWorldpayTimeline>("timeline");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("uncertain");

        QTest::newRow("a decline") << FakeWorldpayTimelines::declinedSale(QStringLiteral("refused")) << kDeclineText.arg("refused") << false;
        // A result that names no payment is still an answer, so it counts as a decline and may be
        // retried.
        QTest::newRow("no payment in the result") << FakeWorldpayTimeline{Step::result(QString()), Step::complete()}
                                                  << kDeclineText.arg("") << false;
        QTest::newRow("an error message after the sale was sent") << FakeWorldpayTimeline{Step::paymentError(R"({"code":"BUSY"})")}
                                                                  << R"(Worldpay Error: {"code":"BUSY"})" << true;
        QTest::newRow("a close in mid-sale") << FakeWorldpayTimeline{Step::notification("PRESENT CARD"), Step::close()}
                                             << "Connection closed without payment response" << true;
        // The same refusal at connect time would start a key repair. Here the sale is already out,
        // so it ends uncertain and no refresh follows.
        QTest::newRow("an ERROR frame denying access after the sale was sent")
            << FakeWorldpayTimeline{Step::errorFrame("Access is denied")} << "Access is denied" << true;
    }

    void outcomes()
    {
        QFETCH(FakeWorldpayTimeline, timeline);
        QFETCH(QString, error);
        QFETCH(bool, uncertain);
        // The script stays in force for later sales too, so the retry of a declined sale is
        // declined in the same way.
        worldpay->setTimeline(Exchange::sale, timeline);
        // At 200 times the pace the 60 second countdown takes 0.3 seconds. At the usual 10 it
        // would take 6, longer than the 5 seconds a QTRY macro waits by default.
        speedUpOnceConnected(*worldpay, 200);
        start(liveKey());
        QTRY_VERIFY(terminal->finished());
        QCOMPARE(terminal->step(), TerminalStep::Failed);
        QCOMPARE(terminal->errorMessage(), error);
        QCOMPARE(terminal->outcomeUncertain(), uncertain);
        QVERIFY(!terminal->needsSettings());
        // A sale that may have been charged is never sent again, nor repaired. A retry connects at
        // the real pace: sped up, a loaded machine would pass the connection's time limit first.
        if (!uncertain)
            Clock::setTimeScale(1);
        // Called in the uncertain rows as well, to show that it is ignored there: the step stays
        // Failed and the fake still counts one sale at the end.
        terminal->tryAgain();
        QCOMPARE(terminal->step(), uncertain ? TerminalStep::Failed : TerminalStep::Connecting);
        if (!uncertain)
            QTRY_VERIFY(terminal->finished());
        QCOMPARE(refreshConnections(), 0);
        // The countdown closes the screen after 60 online seconds.
        QTRY_COMPARE(closed->size(), 1);
        // autoHome marks a closing by the countdown. The map of a closing through closeFailed()
        // has no such key.
        QCOMPARE(closedWith().value("autoHome"), QVariant(true));
        QCOMPARE(closedWith().value("success"), QVariant(false));
        // Read with toBool() because the key is absent, rather than false, when the outcome is
        // certain.
        QCOMPARE(closedWith().value("outcomeUncertain").toBool(), uncertain);
        QVERIFY(closedWith().contains("worldpayCustomerReceipt"));
        QVERIFY(captures.isEmpty());
        // A definite decline is sent twice, first by start() and then by tryAgain(). An uncertain
        // sale is sent once.
        QCOMPARE(worldpay->sales().size(), uncertain ? 1 : 2);
    }

    void journalKeepsEachEnd_data()
    {
        QTest::addColumn<FakeWorldpayTimeline>("timeline");
        // One of "captured", "nothing" or "open". The test tells the first two apart by name and
        // treats any other word as an entry left open.
        QTest::addColumn<QString>("kept");

        QTest::newRow("approved: captured") << FakeWorldpayTimelines::approvedSale() << "captured";
        QTest::newRow("declined: ended") << FakeWorldpayTimelines::declinedSale() << "nothing";
        QTest::newRow("dropped after the sale went: open for the settler")
            << FakeWorldpayTimeline{Step::notification("PRESENT CARD"), Step::drop()} << "open";
    }

    // Each attempt's entry carries the merchant reference its sale went under, and its end is written
    // down as the sale ends.
    void journalKeepsEachEnd()
    {
        QFETCH(FakeWorldpayTimeline, timeline);
        QFETCH(QString, kept);
        worldpay->setTimeline(Exchange::sale, timeline);
        speedUpOnceConnected(*worldpay, 200);
        const PaymentRecord record(journalTemplate());
        start(liveKey(), record);
        QTRY_COMPARE(worldpay->sales().size(), 1);
        // Read once the sale has reached the fake, when its entry exists. An ended entry leaves
        // the record, so reading later could give nothing; the declined row does not use the id.
        const QString id = record.openEntry().value_or(QString());
        QTRY_VERIFY(terminal->finished());
        const std::optional<PaymentJournalEntry> stored = entry(id);
        if (kept == QLatin1String("nothing")) {
            // A decline is final, so the entry is removed instead of being marked, and the record
            // no longer points at one.
            QVERIFY(awaitTask(PaymentJournal::entries()).isEmpty());
            QVERIFY(!record.openEntry());
            return;
        }
        QVERIFY(stored);
        // This reference ties the stored entry to the sale on the wire, so an entry left open can
        // be matched with its payment later.
        QCOMPARE(stored->reference, worldpay->connection(0).merchantReference);
        // For the dropped connection this expects false: the entry is still there, without a
        // capture.
        QCOMPARE(stored->captured(), kept == QLatin1String("captured"));
        if (kept == QLatin1String("captured")) {
            QCOMPARE(*stored->capturedReference, QStringLiteral("GW-REF-0001"));
            QCOMPARE(stored->customerReceipt, std::optional<QString>(QStringLiteral("CUSTOMER COPY\nVISA ****1234\nAPPROVED")));
        }
    }

    void journalThatCannotBeWrittenSendsNoSale_data()
    {
        QTest::addColumn<bool>("entryWritten");
        // The journal is written at two points: the entry before connecting, and the reference of
        // the sale just before it is sent. Each row makes one of them fail.
        QTest::newRow("the entry refused: no connection") << false;
        QTest::newRow("the sale's reference refused: no SEND") << true;
    }

    // What cannot be written down does not go: the sale never reaches the terminal, nothing is left
    // open, and the screen closes for the checkout to offer the counter.
    void journalThatCannotBeWrittenSendsNoSale()
    {
        QFETCH(bool, entryWritten);
        // An optional, so that the test chooses when the disk fills: before the start for the
        // first row, or when the connection opens for the second.
        std::optional<FullSessionDisk> full;
        if (!entryWritten)
            QVERIFY(full.emplace().made());
        else
            connect(worldpay.get(), &FakeWorldpay::connectionOpened, this, [&full] {
                // A further connection must not fill the disk again.
                if (!full)
                    full.emplace();
            });
        start(liveKey(), PaymentRecord(journalTemplate()));

        QTRY_COMPARE(closed->size(), 1);
        // notRecorded tells this closing from a decline or a cancel, and the exact map shows that
        // no error text comes with it.
        QCOMPARE(closedWith(), map({{"success", false}, {"notRecorded", true}}));
        // With the entry refused the kiosk does not even connect. With the entry written it
        // connects, then stops before the sale.
        QCOMPARE(connectionsOf(Exchange::sale), entryWritten ? 1 : 0);
        QVERIFY(worldpay->sales().isEmpty());
        QCOMPARE(worldpay->openSaleCount(), 0);
        QVERIFY(awaitTask(PaymentJournal::entries()).isEmpty());
        disconnect(worldpay.get(), &FakeWorldpay::connectionOpened, this, nullptr);
    }

    // The customer left (the screen went) as the card was taken: the capture heard afterwards is in
    // the journal, and the settler met the entry only once it was.
    void captureHeardAfterTheScreenWentReachesTheJournal()
    {
        worldpay->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleTakingTheCardAsTheAbortArrives());
        const PaymentRecord record(journalTemplate());
        start(liveKey(), record);
        QTRY_COMPARE(terminal->step(), TerminalStep::Presenting);
        // Taken while the record still holds the open entry, as the test gives up both the record
        // and the screen next.
        const QString id = record.openEntry().value_or(QString());
        record.release();
        terminal.reset();
        // The claim outlasts the screen: the sale is still running in the service, and the entry
        // must not be settled by anyone else meanwhile.
        QVERIFY(PaymentJournal::claimed(id));
        QTRY_VERIFY(!PaymentJournal::claimed(id));
        // Looked up once, without polling. The capture has to be in the journal by the time the
        // claim is dropped, or a settler could meet an entry that looks unpaid.
        const std::optional<PaymentJournalEntry> stored = entry(id);
        QVERIFY(stored && stored->captured());
        QCOMPARE(worldpay->capturedSaleCount(), 1);
    }

    void declineKeepsTheCustomerReceiptInItsMaps()
    {
        worldpay->setTimeline(Exchange::sale, FakeWorldpayTimelines::declinedSale());
        start(liveKey());
        QTRY_VERIFY(terminal->finished());
        QCOMPARE(terminal->autoHomeSeconds(), 60);
        // Closes by hand before the countdown runs out, hence a map without autoHome.
        // outcomeUncertain is missing too, as a decline is certain.
        terminal->closeFailed();
        QCOMPARE(closedWith(), map({{"success", false},
                                    {"error", kDeclineText.arg("refused")},
                                    {"worldpayCustomerReceipt", QStringLiteral("CUSTOMER COPY\nDECLINED")}}));
    }

    void succeededWithoutAReferenceGivesAnEmptyOne()
    {
        // Success is decided by the outcome word, not by the reference. A payment without one is
        // still handed over, with an empty reference and no receipt.
        worldpay->setTimeline(Exchange::sale, {Step::result(QStringLiteral("succeeded")), Step::complete()});
        start(liveKey());
        QTRY_COMPARE(captures.size(), 1);
        QCOMPARE(captures[0].reference, QString());
        QVERIFY(!captures[0].customerReceipt);
    }

    void cancelOnTheTerminalClosesWithTheCancelledMap()
    {
        worldpay->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
        start(liveKey());
        QTRY_COMPARE(terminal->step(), TerminalStep::Presenting);
        terminal->cancelSession();
        // Checked without waiting: the step and the text change within the call, while the closing
        // has to wait for the answer to the abort.
        QCOMPARE(terminal->step(), TerminalStep::Processing);
        QCOMPARE(terminal->notificationText(), QStringLiteral("Cancelling payment..."));
        QVERIFY(terminal->cancelRequested());
        QTRY_COMPARE(closed->size(), 1);
        // The receipt key is present with a null value, unlike in the notRecorded map, where it is
        // missing.
        QCOMPARE(closedWith(), map({{"success", false}, {"error", "Payment cancelled on terminal."}, {"worldpayCustomerReceipt", QVariant()}}));
        QVERIFY(worldpay->connection(0).aborted);
    }

    void cardTakenAsTheCancelArrivesIsCaptured()
    {
        // The cancel and the card cross on the way. The result decides, so the payment is captured
        // although the customer asked to cancel.
        worldpay->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleTakingTheCardAsTheAbortArrives());
        start(liveKey());
        QTRY_COMPARE(terminal->step(), TerminalStep::Presenting);
        terminal->cancelSession();
        QTRY_COMPARE(captures.size(), 1);
        QCOMPARE(captures[0].reference, QStringLiteral("GW-REF-0001"));
        QVERIFY(closed->isEmpty());
    }

    // An abort nobody answers: the screen waits for the sale's result up to its limit, then takes
    // the uncertain look, never "Payment cancelled on terminal.".
    void unansweredCancelEndsUncertainAtTheLimit()
    {
        // The fake takes the abort and then says nothing more, so neither a result nor a confirmed
        // cancel arrives.
        worldpay->setTimeline(Exchange::sale, {Step::notification(QStringLiteral("Insert card")), Step::holdUntilAbort()});
        speedUpOnceConnected(*worldpay, 200);
        start(liveKey());
        QTRY_COMPARE(terminal->step(), TerminalStep::Presenting);
        // The awaited cancel returns before the outcome is known. The text checked next shows that
        // the screen is still waiting.
        awaitTask(terminal->cancelPayment());
        QCOMPARE(terminal->notificationText(), QStringLiteral("Cancelling payment..."));
        QTRY_VERIFY(terminal->finished());
        QCOMPARE(terminal->step(), TerminalStep::Failed);
        QVERIFY(terminal->outcomeUncertain());
        QCOMPARE(terminal->errorMessage(), QStringLiteral("Worldpay payment timed out"));
        QVERIFY(closed->isEmpty());
        terminal->closeFailed();
        QCOMPARE(closedWith().value("outcomeUncertain"), QVariant(true));
        // One SEND for the sale and one for the abort. Reaching the limit adds no second abort.
        QCOMPARE(worldpay->connection(0).framesOf(QStringLiteral("SEND")).size(), 2);
    }

    // The limit aborts the sale before it closes the connection.
    void saleTimeLimit()
    {
        worldpay->setTimeline(Exchange::sale, {Step::notification(QStringLiteral("PRESENT CARD")), Step::holdUntilAbort()});
        // Nobody cancels here, so the whole sale limit has to pass. The higher pace and the longer
        // 10 second wait below make room for it.
        speedUpOnceConnected(*worldpay, 1000);
        start(liveKey());
        QTRY_VERIFY_WITH_TIMEOUT(terminal->finished(), 10'000);
        QCOMPARE(terminal->errorMessage(), QStringLiteral("Worldpay payment timed out"));
        QVERIFY(terminal->outcomeUncertain());
        QTRY_VERIFY(!worldpay->connection(0).open);
        QVERIFY(worldpay->connection(0).aborted);
        // The connection is ended with a proper DISCONNECT after the abort, not just dropped.
        QCOMPARE(worldpay->connection(0).commands().last(), QStringLiteral("DISCONNECT"));
    }

    // Nothing was sent: the customer may try again or pay another way.
    void unreachableTerminalOffersTryAgain()
    {
        // Unlike a closed port, which refuses at once and leads to silent retries, a held upgrade
        // leaves the connection hanging until its time limit and ends in Failed.
        worldpay->setHoldUpgrades(true);
        Clock::setTimeScale(100);
        start(liveKey());
        QTRY_VERIFY(terminal->finished());
        QCOMPARE(terminal->errorMessage(),
                 QStringLiteral("The card terminal could not be reached.\nPlease try again or choose another way to pay."));
        QVERIFY(!terminal->outcomeUncertain());
        QVERIFY(!terminal->needsSettings());
        QVERIFY(!KioskConfig::internetOffline());

        worldpay->setHoldUpgrades(false);
        // Back to the slower pace before the retry, since at 100 times the speed a working
        // connection could run into its time limit.
        Clock::setTimeScale(10);
        terminal->tryAgain();
        QTRY_COMPARE(captures.size(), 1);
    }

    // Back online while the first attempt is still connecting: no second sale starts beside it.
    void reconnectWhileConnectingStartsNoSecondSale()
    {
        // Holds back the fake's CONNECTED reply, which gives the test time to toggle the offline
        // flag while the first attempt is still under way.
        worldpay->setConnectedDelay(400);
        start(liveKey());
        QTRY_COMPARE(worldpay->connectionCount(), 1);
        QCOMPARE(terminal->step(), TerminalStep::Connecting);
        KioskConfig::setInternetOffline(true);
        KioskConfig::setInternetOffline(false);
        QTRY_COMPARE(captures.size(), 1);
        // A second sale would start a little later, so the test gives it time to appear before
        // counting.
        QTest::qWait(200);
        QCOMPARE(connectionsOf(Exchange::sale), 1);
        QCOMPARE(worldpay->sales().size(), 1);
        QCOMPARE(worldpay->violations(), QStringList());
    }

    void refusedKeyIsRefreshedOnceAndTheSaleRetried()
    {
        storeKey(liveKey());
        const QString key = *awaitTask(WorldpayStorage::loadWorldpayLicenseKey());
        worldpay->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
        // Replies are used in order and the last one stays: connection 0 is refused, while 1, 2
        // and 3 are accepted.
        worldpay->queueConnectReply(FakeWorldpay::ConnectReply::connected);
        worldpay->setTimeline(Exchange::sale, FakeWorldpayTimelines::approvedSale(QStringLiteral("GW-RETRY")));
        worldpay->setTimeline(Exchange::refresh, {Step::licenseKey(QStringLiteral("repaired.key.1"))});
        // The first refresh, made by the repair, gets repaired.key.1. The second, after the sale,
        // gets background.key.2.
        worldpay->queueTimeline(Exchange::refresh, {Step::licenseKey(QStringLiteral("background.key.2"))});
        start(key);
        QTRY_COMPARE(captures.size(), 1);
        QCOMPARE(captures[0].reference, QStringLiteral("GW-RETRY"));
        QCOMPARE(terminal->refreshedKey(), std::optional<QString>(QStringLiteral("repaired.key.1")));
        // Connection 0 is the refused sale, 1 the refresh of the repair, 2 the retried sale and 3
        // the background refresh.
        QCOMPARE(worldpay->connection(2).authorization.value_or(""), QStringLiteral("Bearer repaired.key.1"));
        QVERIFY(steps.contains(TerminalStep::Connecting));
        QVERIFY(!terminal->refreshing());
        // The background refresh after the sale goes with the repaired key.
        QTRY_COMPARE(refreshConnections(), 2);
        QCOMPARE(worldpay->connection(3).authorization.value_or(""), QStringLiteral("Bearer repaired.key.1"));
        QTRY_COMPARE(awaitTask(WorldpayStorage::loadWorldpayLicenseKey()).value_or(QString()), QStringLiteral("background.key.2"));
        QCOMPARE(worldpay->violations(), QStringList());
    }

    // The screen went while its repair was refreshing the key: Worldpay has retired the old key
    // all the same, so the new one is stored.
    void repairOfAScreenThatWentStillStoresItsKey()
    {
        storeKey(liveKey());
        worldpay->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
        worldpay->queueConnectReply(FakeWorldpay::ConnectReply::connected);
        // The delay leaves the repair waiting for its key long enough for the screen to be
        // destroyed in between.
        worldpay->setTimeline(Exchange::refresh, {Step::newLicenseKey().after(300)});
        start(*awaitTask(WorldpayStorage::loadWorldpayLicenseKey()));
        QTRY_VERIFY(terminal->refreshing());
        terminal.reset();
        QTRY_COMPARE(worldpay->issuedKeys().size(), 1);
        QTRY_COMPARE(awaitTask(WorldpayStorage::loadWorldpayLicenseKey()).value_or(QString()), worldpay->issuedKeys()[0]);
        // The repair finishes for the sake of the key, but the sale is not retried for a screen
        // that has gone.
        QCOMPARE(worldpay->sales().size(), 0);
    }

    void refusedAgainAfterTheRepairNeedsStaff()
    {
        storeKey(liveKey());
        // The sale, the repair's refresh and its retry; then the same after "Try Again".
        worldpay->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
        // With the refusal set above this makes six replies, three for each attempt: sale refused,
        // refresh accepted, retry refused.
        for (const auto reply : {FakeWorldpay::ConnectReply::connected, FakeWorldpay::ConnectReply::accessDenied,
                                 FakeWorldpay::ConnectReply::accessDenied, FakeWorldpay::ConnectReply::connected,
                                 FakeWorldpay::ConnectReply::accessDenied})
            worldpay->queueConnectReply(reply);
        start(*awaitTask(WorldpayStorage::loadWorldpayLicenseKey()));
        QTRY_VERIFY(terminal->finished());
        QCOMPARE(terminal->errorMessage(), kAccessDeniedText);
        QVERIFY(terminal->needsSettings());
        // One repair for each attempt. A second refusal ends the attempt instead of refreshing
        // again, which would otherwise go on without end.
        QCOMPARE(refreshConnections(), 1);

        // "Try Again" allows one more repair.
        terminal->tryAgain();
        QVERIFY(!terminal->needsSettings());
        QTRY_VERIFY(terminal->finished());
        QCOMPARE(terminal->errorMessage(), kAccessDeniedText);
        QCOMPARE(refreshConnections(), 2);
        terminal->goToSettings();
        QCOMPARE(closedWith(),
                 map({{"success", false}, {"error", kAccessDeniedText}, {"openControlPanel", true}, {"worldpayCustomerReceipt", QVariant()}}));
        // A refused key that has not expired leaves Worldpay set up, so staff can correct the
        // terminal id. An expired key clears it.
        QVERIFY(awaitTask(WorldpayStorage::loadWorldpayActive()));
    }

    void refusedWithAnExpiredKeyClearsWorldpay()
    {
        storeKey(expiredKey());
        worldpay->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
        start(*awaitTask(WorldpayStorage::loadWorldpayLicenseKey()));
        QTRY_VERIFY(terminal->finished());
        QCOMPARE(terminal->errorMessage(), kExpiredText);
        QVERIFY(terminal->needsSettings());
        // An expired key is not worth a refresh: the refusal goes straight to the message about
        // registering again.
        QCOMPARE(refreshConnections(), 0);
        QVERIFY(!awaitTask(WorldpayStorage::loadWorldpayActive()));
        // Both the active flag and the key are removed, so the kiosk does not offer Worldpay with
        // a key that can no longer work.
        QVERIFY(!awaitTask(WorldpayStorage::loadWorldpayLicenseKey()));
    }

    // Worldpay out of reach is the card machine's trouble, not the kiosk's connection: the kiosk
    // stays online, and the sale starts again until Worldpay answers.
    void unreachableWorldpayIsRetriedWithTheKioskOnline()
    {
        QVERIFY(pointWorldpayAtAClosedPort());
        start(liveKey());
        QTRY_VERIFY(terminal->providerUnreachable());
        QVERIFY(!KioskConfig::internetOffline());
        QCOMPARE(terminal->step(), TerminalStep::Connecting);
        QVERIFY(!terminal->finished());

        // The terminal is not restarted here. Its next attempt picks up the new address, so the
        // variable is read again for each attempt.
        qputenv("KIOSK_WORLDPAY_URL", worldpay->url().toString().toUtf8());
        QTRY_COMPARE(captures.size(), 1);
        QVERIFY(!terminal->providerUnreachable());
        QVERIFY(!KioskConfig::internetOffline());
        // The failed attempts did not get as far as a sale, so retrying them cannot charge twice.
        QCOMPARE(worldpay->sales().size(), 1);
    }

    void leavingBeforeTheOutcomeAbortsTheSale()
    {
        worldpay->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
        start(liveKey());
        QTRY_COMPARE(terminal->step(), TerminalStep::Presenting);
        // The abort is sent although the screen object is gone, because the connection belongs to
        // the service. That is why both checks below poll.
        terminal.reset();
        QTRY_VERIFY(worldpay->connection(0).aborted);
        QTRY_VERIFY(!worldpay->connection(0).open);
    }

    void leavingBeforeTheSaleWasSentSendsNothing()
    {
        worldpay->setConnectedDelay(200);
        start(liveKey());
        QTRY_COMPARE(worldpay->connectionCount(), 1);
        terminal.reset();
        QTRY_VERIFY(!WorldpayService::saleInProgress());
        QTRY_VERIFY(!worldpay->connection(0).open);
        // Longer than the 200 of the delayed CONNECTED reply, so a sale wrongly sent on its
        // arrival would be seen by the counts below.
        QTest::qWait(300);
        QCOMPARE(worldpay->connection(0).framesOf(QStringLiteral("SEND")).size(), 0);
        QCOMPARE(worldpay->sales().size(), 0);
    }

    // A cancel while the kiosk waits to reach Worldpay closes at once.
    void cancelWhileWorldpayIsOutOfReachClosesAtOnce()
    {
        QVERIFY(pointWorldpayAtAClosedPort());
        start(liveKey());
        QTRY_VERIFY(terminal->providerUnreachable());
        // No sale has been sent, so there is no abort to wait for. The error text is the same as
        // for a cancel that the terminal confirmed.
        terminal->cancelSession();
        QTRY_COMPARE(closed->size(), 1);
        QCOMPARE(closedWith().value("error"), QVariant(QStringLiteral("Payment cancelled on terminal.")));
    }

    // Offline by the backend's poll, the sale waits for the connection to come back.
    void offlineKioskStartsTheSaleWhenBackOnline()
    {
        KioskConfig::setInternetOffline(true);
        QVERIFY(pointWorldpayAtAClosedPort());
        start(liveKey());
        QTRY_VERIFY(terminal->providerUnreachable());
        QCOMPARE(terminal->step(), TerminalStep::Connecting);

        // The address is put right before the flag changes, because coming back online is what
        // starts the sale and it has to find the fake.
        qputenv("KIOSK_WORLDPAY_URL", worldpay->url().toString().toUtf8());
        KioskConfig::setInternetOffline(false);
        QTRY_COMPARE(captures.size(), 1);
    }
};

// Runs the tests under a QCoreApplication: sockets, timers and coroutines need its event loop, but
// no display is required.
QTEST_GUILESS_MAIN(TestWorldpayPaymentTerminal)
#include "tst_worldpay_payment_terminal.moc"
