/*
 * Runs a DojoPaymentTerminal against a fake Dojo server on the loopback interface and checks what
 * the customer is shown, which requests are sent in which order, and what stays in the payment
 * journal. Before each test a new server and terminal are made and kiosk time is sped up. A test
 * first scripts the session's states or injects faults, then starts the payment, waits for its end
 * and inspects the collected captures, closes and steps. Scripts and faults must be in place
 * before the request they concern. Afterwards the terminal goes before the server, so that its
 * last cancels still have somewhere to arrive.
 */
#include "await_task.h"
#include "core/backend/http_client_factory.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "payments/dojo/dojo_notifications.h"
#include "core/session/kiosk_storage.h"
#include "payments/dojo/dojo_payment_terminal.h"
#include "payments/payment_journal.h"
#include "payments/payment_terminal_factory.h"

#include "fake_dojo.h"
#include "full_session_disk.h"
#include "fake_tls.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// The fake is given the same values in init, so the two have to be changed together.
const DojoAccount kAccount{"sk_sandbox_kiosk", std::nullopt, QString("house-3")};
// Kiosk milliseconds per real one: a second of polling passes in 25 ms, and the 10 s limit of a
// read still leaves 250 ms for the loopback exchange on a busy machine.
constexpr double kTimeScale = 40;
// An upper bound in real time; the waits end as soon as their condition holds. Ninety polling
// passes of one kiosk second take about 90 × 25 ms = 2.25 s.
constexpr int kWaitMs = 20000;

using Script = QList<FakeDojoStep>;

// The script stops at the card prompt and the fake keeps reporting its last state, so the payment
// ends by a cancel or by running out of time and not by itself.
const Script kHeldAtTheCard = {{"InitiateRequested", {}}, {"Initiated", "PresentCard"}};

// Gives each received request as "METHOD /path" in order of arrival, so that tests can count
// requests and compare whole stretches of the traffic.
QStringList requestsOf(const FakeDojo& dojo)
{
    QStringList lines;
    for (const FakeHttpRequest& request : dojo.journal())
        lines.append(QString::fromLatin1(request.method) + u' ' + request.path);
    return lines;
}

// A missing or non-string value gives an empty text, so the comparison in the test fails with a
// readable message instead of a type error being thrown.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The success handler has to return a task. As a free function this coroutine holds its arguments
// in its own frame; a capturing lambda written as a coroutine would depend on its closure staying
// alive.
QCoro::Task<> record(QList<PaymentCapture>* captures, PaymentCapture capture)
{
    captures->append(std::move(capture));
    co_return;
}

}  // namespace

// Script is a QList of these steps, and Qt can put the list in a test column once the element type
// is declared.
Q_DECLARE_METATYPE(FakeDojoStep)

class TestDojoPaymentTerminal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusTable_data();
    void statusTable();
    void notificationTexts_data();
    void notificationTexts();
    void stepsFollowTheSession();
    void ninetyCountedPassesThenTheSessionIsCancelled();
    void failedReadSettles_data();
    void failedReadSettles();
    void lostNetworkWhileStartingClosesTheScreen();
    void readPastItsLimitIsNotCounted();
    void cancelWhileWaiting();
    void cancelDuringCreation_data();
    void cancelDuringCreation();
    void captureAsTheCancelArrives();
    void cancelDojoNeverConfirmsIsNotToldAsCancelled();
    void idleCancelCompletesOnceTheOutcomeIsKnown();
    void registeredMakerBuildsADojoTerminal();
    void tryAgainStartsAFreshPayment();
    void noRetryWhenTheOutcomeIsUncertain();
    void failingSignatureAnswerIsCaught();
    void removedScreenCancelsOnlyARunningSession_data();
    void removedScreenCancelsOnlyARunningSession();
    void journalHoldsWhatMayHaveCharged_data();
    void journalHoldsWhatMayHaveCharged();
    void captureIsWrittenBeforeTheSuccessPause();
    void sessionNoAnswerNamesIsUncertain_data();
    void sessionNoAnswerNamesIsUncertain();
    void journalThatCannotBeWrittenStartsNoPayment();
    void captureTheJournalCannotWriteIsHandedOverAtOnce();

private:
    // A session store of the test's own, with a session in it.
    void storeSession(const QTemporaryDir& root);

    void start();
    void waitForEnd();
    qsizetype count(const QString& request) const;

    std::unique_ptr<FakeDojo> m_dojo;
    std::unique_ptr<DojoPaymentTerminal> m_terminal;
    // Filled by the success handler, which runs after the success step has been shown, so an empty
    // list does not mean that the payment failed.
    QList<PaymentCapture> m_captures;
    QList<QVariantMap> m_closes;
    // The step is read at the moment of each change, so passing steps are recorded as well as the
    // final one.
    QList<PaymentTerminal::Step> m_steps;
    // Counts errors that left a fire-and-forget task uncaught. Cleanup demands zero, so each test
    // also checks this without saying so.
    int m_escaped = 0;
};

void TestDojoPaymentTerminal::init()
{
    m_dojo = std::make_unique<FakeDojo>();
    m_dojo->setAccount({"sk_sandbox_kiosk", {}, "house-3"});
    // Port 0 lets the system choose a free port. The server therefore has to listen before its
    // origin is put into the environment on the next line.
    QVERIFY(m_dojo->listen(0, FakeTls::signedByAuthority()));
    qputenv("KIOSK_DOJO_URL", m_dojo->origin().toString().toUtf8());
    // The fake's certificate is signed by a test authority, which the HTTP client has to accept.
    // Both variables are set before the client is installed and the terminal is built, so either
    // of them finds the values when it reads them.
    qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
    MyHttpOverrides::install();
    Clock::setTimeScale(kTimeScale);
    m_captures.clear();
    m_closes.clear();
    m_steps.clear();
    m_escaped = 0;
    // The sink and the time scale outlast a single test, and the sink points at this object.
    // Cleanup puts both back.
    setEscapedErrorSink([this](std::exception_ptr) { ++m_escaped; });
    m_terminal = std::make_unique<DojoPaymentTerminal>(kAccount, "TRM-001");
    m_terminal->setSuccessHandler([this](PaymentCapture capture) { return record(&m_captures, std::move(capture)); });
    connect(m_terminal.get(), &PaymentTerminal::closed, this, [this](const QVariantMap& result) { m_closes.append(result); });
    connect(m_terminal.get(), &PaymentTerminal::stepChanged, this, [this] { m_steps.append(m_terminal->step()); });
}

void TestDojoPaymentTerminal::cleanup()
{
    QCOMPARE(m_escaped, 0);
    QCOMPARE(m_dojo->headerProblems(), QStringList());
    m_terminal.reset();
    // Cancels sent by a removed terminal finish against the fake before it goes.
    QTest::qWait(50);
    m_dojo.reset();
    // The offline flag belongs to the whole process. Left set, it would carry over into the next
    // test.
    KioskConfig::setInternetOffline(false);
    setEscapedErrorSink({});
    Clock::reset();
}

void TestDojoPaymentTerminal::start()
{
    // The amount is given twice, as 1250 in pence and as the text "12.50". No payment record is
    // passed here; tests that look at the journal call the terminal's start themselves and add
    // one.
    m_terminal->start({1250, "GBP", QString::fromUtf8("£"), "12.50", 42});
}

// A payment can end with the screen closed, with a failure or with a delivered capture. The
// success step alone is not enough, because the handler gets the capture after a pause, and a test
// that went on too early would find no capture.
void TestDojoPaymentTerminal::waitForEnd()
{
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal->isClosed() || (m_terminal->finished() && (m_terminal->step() == PaymentTerminal::Step::Failed ||
                                                                                    !m_captures.isEmpty())),
                             kWaitMs);
    // Whatever the flow sends after its outcome (a cancel's intent deletion) arrives first.
    QTest::qWait(20);
}

// Whole lines are compared, so counting reads of "/terminal-sessions/ts_1" does not include the
// requests to its "/cancel" path.
qsizetype TestDojoPaymentTerminal::count(const QString& request) const
{
    return requestsOf(*m_dojo).count(request);
}

void TestDojoPaymentTerminal::statusTable_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("captured");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<bool>("uncertain");
    QTest::addColumn<QString>("statusText");
    QTest::addColumn<bool>("cancelSent");

    QTest::newRow("captured") << Script{{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Captured", "Approved"}}
                              << true << QString() << false << "Payment approved!" << false;
    QTest::newRow("declined by the issuer")
        << Script{{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Declined", "Declined"}} << false
        << "Payment declined by the card issuer." << false << "Payment declined" << false;
    // No notification came with these states, so the status text is still empty although there is
    // an error message.
    QTest::newRow("cancelled on the terminal") << Script{{"InitiateRequested", {}}, {"Canceled", {}}} << false
                                               << "Payment was cancelled." << false << QString() << false;
    // An expired session does not say whether the card was charged, so the outcome is uncertain.
    // The status text keeps the last notification, because the expiry brings none of its own.
    QTest::newRow("expired stays in doubt")
        << Script{{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Expired", {}}} << false
        << "Payment timed out. Please check the terminal." << true << "Please present your card" << false;
    // States are matched with their exact case. The unknown "captured" is polled until time runs
    // out, and then the session is cancelled, which makes the end a certain one.
    QTest::newRow("a lower-case captured is no success")
        << Script{{"InitiateRequested", {}}, {"captured", "CardReadOk"}} << false
        << "Payment timed out or received no response." << false << "Card read successfully" << true;
}

void TestDojoPaymentTerminal::statusTable()
{
    QFETCH(Script, script);
    QFETCH(bool, captured);
    QFETCH(QString, errorMessage);
    QFETCH(bool, uncertain);
    QFETCH(QString, statusText);
    QFETCH(bool, cancelSent);

    m_dojo->scriptNextSession(script);
    start();
    waitForEnd();

    QCOMPARE(m_captures.size(), captured ? 1 : 0);
    if (captured) {
        QCOMPARE(m_captures.first().provider, QString("dojo"));
        // The reference handed over is the id of the session, not that of the payment intent.
        QCOMPARE(m_captures.first().reference, QString("ts_1"));
        QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Success);
    }
    QCOMPARE(m_terminal->errorMessage(), errorMessage);
    QCOMPARE(m_terminal->outcomeUncertain(), uncertain);
    QCOMPARE(m_terminal->statusText(), statusText);
    QCOMPARE(count("PUT /terminal-sessions/ts_1/cancel"), cancelSent ? 1 : 0);
    // Once a cancel was sent, no session may be left live at the terminal. Rows without a cancel
    // pass here whatever the fake holds.
    QVERIFY(m_dojo->liveSessionIds().isEmpty() || !cancelSent);
    QVERIFY(m_closes.isEmpty());
    QCOMPARE_NE(m_terminal->autoHomeSeconds(), 0);
}

void TestDojoPaymentTerminal::notificationTexts_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("shown");

    QTest::newRow("present card") << "PresentCard" << "Please present your card";
    QTest::newRow("please wait") << "PleaseWait" << "Please wait...";
    QTest::newRow("enter PIN") << "EnterPin" << "Enter your PIN on the terminal";
    QTest::newRow("remove card") << "RemoveCard" << "Please remove your card";
    QTest::newRow("approved") << "Approved" << "Payment approved!";
    QTest::newRow("declined") << "Declined" << "Payment declined";
    QTest::newRow("card read") << "CardReadOk" << "Card read successfully";
    QTest::newRow("card read error") << "CardReadError" << QString::fromUtf8("Could not read card — please try again");
    QTest::newRow("processing") << "Processing" << "Processing...";
    QTest::newRow("signature") << "SignatureRequired" << "Signature required";
    // A type without a text of its own is split before its capitals, so a notification new to the
    // kiosk still gives something readable.
    QTest::newRow("an unlisted type written apart") << "ContactlessLimitExceeded" << "Contactless Limit Exceeded";
    // The lower-case first letter misses the listed "PresentCard", and the fallback then splits it
    // without changing its case.
    QTest::newRow("matching is case-sensitive") << "presentCard" << "present Card";
}

void TestDojoPaymentTerminal::notificationTexts()
{
    QFETCH(QString, type);
    QFETCH(QString, shown);

    QCOMPARE(dojoNotificationText(type), shown);
}

void TestDojoPaymentTerminal::stepsFollowTheSession()
{
    m_dojo->scriptNextSession({{"InitiateRequested", {}},
                               {"InitiateRequested", {}},
                               {"Initiated", "PresentCard"},
                               {"SignatureVerificationRequired", "SignatureRequired"},
                               {"SignatureVerificationRequired", {}},
                               {"SignatureVerificationRequired", {}},
                               {"Authorized", "PleaseWait"},
                               {"Captured", "Approved"}});
    start();
    waitForEnd();

    using Step = PaymentTerminal::Step;
    // Eight scripted states give four step changes: a state that repeats, or that maps to the step
    // already shown, must not signal again.
    QCOMPARE(m_steps, (QList<Step>{Step::Waiting, Step::Presenting, Step::Processing, Step::Success}));
    // One signature answer goes out for each of the three reads that ask for it. They may still be
    // under way when the outcome is known, hence the wait.
    QTRY_COMPARE(m_dojo->signatureBodies("ts_1").size(), 3);
    QCOMPARE(m_captures.size(), 1);
    QCOMPARE(m_terminal->statusText(), QString("Payment approved!"));
}

void TestDojoPaymentTerminal::ninetyCountedPassesThenTheSessionIsCancelled()
{
    m_dojo->scriptNextSession(kHeldAtTheCard);
    start();
    waitForEnd();

    const QStringList requests = requestsOf(*m_dojo);
    const qsizetype cancelAt = requests.indexOf("PUT /terminal-sessions/ts_1/cancel");
    // indexOf gives -1 when the cancel was never sent, so this also guards the slicing below.
    QVERIFY(cancelAt > 0);
    // 90 counted reads, then the bounded reads before deciding.
    QVERIFY(requests.mid(0, cancelAt).count("GET /terminal-sessions/ts_1") > 90);
    // The exact list shows that polling stops with the cancel. The intent is deleted next, and one
    // last read learns how the session really ended.
    QCOMPARE(requests.mid(cancelAt + 1), (QStringList{"DELETE /payment-intents/pi_1", "GET /terminal-sessions/ts_1"}));
    QCOMPARE(m_terminal->errorMessage(), QString("Payment timed out or received no response."));
    // The session was cancelled before giving up, so no card can be taken: a certain end.
    QVERIFY(!m_terminal->outcomeUncertain());
    QVERIFY(m_dojo->liveSessionIds().isEmpty());
}

void TestDojoPaymentTerminal::failedReadSettles_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("captured");
    QTest::addColumn<bool>("uncertain");

    const Script capturedLater = {{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Captured", "Approved"}};
    // Only the first read fails. Later reads walk on through the script to the capture, so a
    // single error must not give up a payment that succeeds.
    QTest::newRow("the card is taken meanwhile") << capturedLater << 1 << true << false;
    QTest::newRow("still at the card: cancelled, then certain") << kHeldAtTheCard << 1 << false << false;
    // The cancel is sent here too, but no read can confirm it, and a cancel without confirmation
    // leaves the outcome open.
    QTest::newRow("every read fails: uncertain") << kHeldAtTheCard << FakeHttpServer::kUntilCleared << false << true;
}

void TestDojoPaymentTerminal::failedReadSettles()
{
    QFETCH(Script, script);
    QFETCH(int, failures);
    QFETCH(bool, captured);
    QFETCH(bool, uncertain);

    m_dojo->scriptNextSession(script);
    m_dojo->failNext(FakeDojo::sessionPath("ts_1"), 500, failures);
    start();
    waitForEnd();

    QCOMPARE(m_captures.size(), captured ? 1 : 0);
    if (!captured) {
        // The message names the failed read in both failing rows. Whether the outcome is certain
        // is told by the separate flag alone.
        QCOMPARE(m_terminal->errorMessage(), QString("Card Machine Connection Issue: Failed to get session status (500)"));
        QCOMPARE(m_terminal->outcomeUncertain(), uncertain);
        QCOMPARE(count("PUT /terminal-sessions/ts_1/cancel"), 1);
    }
}

void TestDojoPaymentTerminal::lostNetworkWhileStartingClosesTheScreen()
{
    // The connection drops while the intent is being created, before a session exists. Nothing can
    // have been charged, so the screen closes with a network error instead of showing a failure.
    m_dojo->server().injectFault("/payment-intents", FakeFault::dropped());
    start();

    QTRY_COMPARE_WITH_TIMEOUT(m_closes.size(), 1, kWaitMs);
    QCOMPARE(m_closes.first(), (QVariantMap{{"success", false}, {"network_error", true}}));
    // Dojo out of reach says nothing of the kiosk's own connection.
    QVERIFY(!KioskConfig::internetOffline());
    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Connecting);
    QCOMPARE(m_terminal->errorMessage(), QString());
}

void TestDojoPaymentTerminal::readPastItsLimitIsNotCounted()
{
    // A read past its limit counts as a lost network, as a dropped connection does.
    m_dojo->server().injectFault(FakeDojo::sessionPath("ts_1"), FakeFault::stalled(), 1);
    // The spy is set up before the start so that even a brief change of the kiosk's offline flag
    // would be caught.
    QSignalSpy offline(KioskConfig::instance(), &KioskConfig::internetOfflineChanged);
    start();
    // The flag is up only until a later read gets through, so it has to be seen before waiting for
    // the end; below it must be down again.
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal->providerUnreachable(), kWaitMs);
    waitForEnd();

    QCOMPARE(offline.size(), 0);
    QVERIFY(!m_terminal->providerUnreachable());
    // No script was set, and the fake's default course ends in a capture. The stalled read delayed
    // the payment without failing it.
    QCOMPARE(m_captures.size(), 1);
}

void TestDojoPaymentTerminal::cancelWhileWaiting()
{
    m_dojo->scriptNextSession(kHeldAtTheCard);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(m_terminal->step(), PaymentTerminal::Step::Presenting, kWaitMs);

    // The call returns before the outcome is known. Until then the terminal just notes that a
    // cancel was asked for, since the card may still be taken meanwhile.
    m_terminal->cancelSession();
    QVERIFY(m_terminal->cancelRequested());
    waitForEnd();

    const QStringList requests = requestsOf(*m_dojo);
    const qsizetype cancelAt = requests.indexOf("PUT /terminal-sessions/ts_1/cancel");
    // No further polling appears between or after these requests. The read after the cancel
    // decides whether the cancel or a capture won.
    QCOMPARE(requests.mid(cancelAt), (QStringList{"PUT /terminal-sessions/ts_1/cancel", "DELETE /payment-intents/pi_1",
                                                  "GET /terminal-sessions/ts_1"}));
    QCOMPARE(m_terminal->errorMessage(), QString("Payment was cancelled."));
    QVERIFY(!m_terminal->outcomeUncertain());
    // The countdown starts from its full value once the failure is shown; a smaller number proves
    // that it is running.
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal->autoHomeSeconds() < PaymentTerminal::autoHomeStartSeconds, kWaitMs);
    QCOMPARE(text(m_dojo->intent("pi_1")["status"]), QString("Canceled"));
}

void TestDojoPaymentTerminal::cancelDuringCreation_data()
{
    QTest::addColumn<QString>("slowPath");
    QTest::addColumn<QStringList>("afterCreation");

    // When the cancel arrives before a session was asked for, deleting the intent is enough and no
    // session may be created afterwards.
    QTest::newRow("while the intent is made") << "/payment-intents" << QStringList{"DELETE /payment-intents/pi_1"};
    QTest::newRow("while the session is made")
        << "/terminal-sessions"
        << QStringList{"PUT /terminal-sessions/ts_1/cancel", "DELETE /payment-intents/pi_1", "GET /terminal-sessions/ts_1"};
}

void TestDojoPaymentTerminal::cancelDuringCreation()
{
    QFETCH(QString, slowPath);
    QFETCH(QStringList, afterCreation);

    m_dojo->server().injectFault(slowPath, FakeFault::delayed(50ms), 1);
    start();
    // The fake has the request but holds back its answer for a moment, so the cancel below falls
    // in the gap where the terminal does not yet know the new id.
    QTRY_VERIFY_WITH_TIMEOUT(requestsOf(*m_dojo).contains("POST " + slowPath), kWaitMs);

    m_terminal->cancelSession();
    // The customer sees the cancellation at once, while the clean-up waits in the background for
    // the id that the creation returns.
    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Failed);
    QCOMPARE(m_terminal->errorMessage(), QString("Payment was cancelled."));
    // No new attempt while what the creation returns is still to be cancelled.
    m_terminal->tryAgain();
    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Failed);

    const qsizetype creationAt = requestsOf(*m_dojo).indexOf("POST " + slowPath);
    // Comparing everything after the creation request also proves that neither polling nor a
    // second payment slipped in.
    QTRY_COMPARE_WITH_TIMEOUT(requestsOf(*m_dojo).mid(creationAt + 1), afterCreation, kWaitMs);
    QVERIFY(m_dojo->liveSessionIds().isEmpty());
    QCOMPARE(text(m_dojo->intent("pi_1")["status"]), QString("Canceled"));
    QVERIFY(m_captures.isEmpty());
    QCOMPARE(m_terminal->errorMessage(), QString("Payment was cancelled."));
}

void TestDojoPaymentTerminal::captureAsTheCancelArrives()
{
    m_dojo->scriptNextSession(kHeldAtTheCard);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(m_terminal->step(), PaymentTerminal::Step::Presenting, kWaitMs);
    // The fake takes the payment just before it handles the cancel. The read after the cancel then
    // reports a capture, which has to win: the customer has paid, so the order goes ahead without
    // an error.
    m_dojo->captureBeforeNextCancel();

    m_terminal->cancelSession();
    waitForEnd();

    QCOMPARE(m_captures.size(), 1);
    QCOMPARE(m_captures.first().reference, QString("ts_1"));
    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Success);
    QCOMPARE(m_terminal->errorMessage(), QString());
    QVERIFY(m_closes.isEmpty());
}

// Dojo is out of reach when the customer cancels: nothing tells whether the card was taken
// meanwhile, so the screen says the outcome is not known yet, not that the payment was cancelled.
void TestDojoPaymentTerminal::cancelDojoNeverConfirmsIsNotToldAsCancelled()
{
    m_dojo->scriptNextSession(kHeldAtTheCard);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(m_terminal->step(), PaymentTerminal::Step::Presenting, kWaitMs);
    // The matcher accepts every request, so the cancel, the deletion and the reads are all
    // dropped.
    m_dojo->server().injectFault([](const FakeHttpRequest&) { return true; }, FakeFault::dropped());

    m_terminal->cancelSession();
    waitForEnd();
    // The faults are lifted before the terminal is removed in cleanup, so requests sent from here
    // on are answered again.
    m_dojo->server().clearFaults();

    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Failed);
    QVERIFY(m_terminal->outcomeUncertain());
    QCOMPARE(m_terminal->errorMessage(), PaymentTerminal::unconfirmedCancelText());
    // The session is still live at the fake, which is why calling the payment cancelled would be
    // wrong.
    QCOMPARE(m_dojo->liveSessionIds(), QStringList{"ts_1"});
}

void TestDojoPaymentTerminal::idleCancelCompletesOnceTheOutcomeIsKnown()
{
    m_dojo->scriptNextSession(kHeldAtTheCard);
    start();
    QTRY_COMPARE_WITH_TIMEOUT(m_terminal->step(), PaymentTerminal::Step::Presenting, kWaitMs);

    // Unlike cancelSession, this gives a task that finishes when the outcome is known, so the
    // checks below follow without another wait.
    awaitTask(m_terminal->cancelPayment());

    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Failed);
    QCOMPARE(m_terminal->errorMessage(), QString("Payment was cancelled."));
    const QStringList requests = requestsOf(*m_dojo);
    QCOMPARE(requests.mid(requests.size() - 3), (QStringList{"PUT /terminal-sessions/ts_1/cancel",
                                                             "DELETE /payment-intents/pi_1", "GET /terminal-sessions/ts_1"}));
    // A second cancel after the outcome sends nothing.
    awaitTask(m_terminal->cancelPayment());
    QCOMPARE(requestsOf(*m_dojo).size(), requests.size());
}

void TestDojoPaymentTerminal::registeredMakerBuildsADojoTerminal()
{
    DojoPaymentTerminal::registerWith(PaymentTerminalFactory::instance());
    const DojoTerminalSetup setup{"sk_sandbox_kiosk", std::nullopt, QString("house-3"), "TRM-002"};
    m_terminal.reset();
    std::unique_ptr<PaymentTerminal> terminal = PaymentTerminalFactory::instance().dojo(setup);
    // The factory is shared by the whole process. The maker is taken out again as soon as the
    // terminal is built, so that it does not reach other tests.
    PaymentTerminalFactory::instance().dojo = nullptr;
    QCOMPARE(terminal->provider(), QString("dojo"));
    terminal->setSuccessHandler([this](PaymentCapture capture) { return record(&m_captures, std::move(capture)); });

    // With no value in the last place, where start() passes 42, the intent falls back to the
    // reference "Kiosk Order".
    terminal->start({500, "GBP", QString::fromUtf8("£"), "5.00", std::nullopt});

    QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 1, kWaitMs);
    QCOMPARE(text(m_dojo->session("ts_1")["terminalId"]), QString("TRM-002"));
    QCOMPARE(text(m_dojo->intent("pi_1")["reference"]), QString("Kiosk Order"));
}

void TestDojoPaymentTerminal::tryAgainStartsAFreshPayment()
{
    m_dojo->scriptNextSession({{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Initiated", "CardReadError"},
                               {"Declined", "Declined"}});
    // Scripts queue up: the first session uses the first one and the retry uses this one. The
    // first has three notifications and this one two, so a count of shown notifications carried
    // over from the first session would hide the new ones.
    m_dojo->scriptNextSession({{"InitiateRequested", {}}, {"Initiated", "PresentCard"}, {"Captured", "Approved"}});
    start();
    waitForEnd();
    QCOMPARE(m_terminal->statusText(), QString("Payment declined"));

    m_terminal->tryAgain();
    // The old texts are gone as soon as the retry begins, before anything is sent for the new
    // intent.
    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Connecting);
    QCOMPARE(m_terminal->statusText(), QString());
    QCOMPARE(m_terminal->errorMessage(), QString());
    waitForEnd();

    QCOMPARE(m_dojo->intentIds(), (QStringList{"pi_1", "pi_2"}));
    QCOMPARE(m_captures.size(), 1);
    QCOMPARE(m_captures.first().reference, QString("ts_2"));
    // The new session's first notification shows, though the first session had more.
    QCOMPARE(m_terminal->statusText(), QString("Payment approved!"));
}

void TestDojoPaymentTerminal::noRetryWhenTheOutcomeIsUncertain()
{
    m_dojo->scriptNextSession({{"InitiateRequested", {}}, {"Expired", {}}});
    start();
    waitForEnd();
    QVERIFY(m_terminal->outcomeUncertain());
    // A retry could charge the card a second time while the first payment is in doubt, so the
    // number of requests must not change.
    const qsizetype sent = m_dojo->journal().size();

    m_terminal->tryAgain();
    QTest::qWait(20);

    QCOMPARE(m_dojo->journal().size(), sent);
    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Failed);
}

void TestDojoPaymentTerminal::failingSignatureAnswerIsCaught()
{
    m_dojo->scriptNextSession({{"InitiateRequested", {}},
                               {"SignatureVerificationRequired", "SignatureRequired"},
                               {"SignatureVerificationRequired", {}},
                               {"Captured", "Approved"}});
    // Each signature answer is dropped. The payment still has to reach its capture, and the error
    // must not get out of the task that sends the answer, which cleanup checks.
    m_dojo->server().injectFault(FakeDojo::signaturePath("ts_1"), FakeFault::dropped());
    start();
    waitForEnd();

    QCOMPARE(m_captures.size(), 1);
    QVERIFY(count("PUT /terminal-sessions/ts_1/signature") >= 1);
}

void TestDojoPaymentTerminal::removedScreenCancelsOnlyARunningSession_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<bool>("running");

    QTest::newRow("before any outcome") << kHeldAtTheCard << true;
    QTest::newRow("after a decline") << Script{{"InitiateRequested", {}}, {"Declined", "Declined"}} << false;
}

void TestDojoPaymentTerminal::removedScreenCancelsOnlyARunningSession()
{
    QFETCH(Script, script);
    QFETCH(bool, running);

    m_dojo->scriptNextSession(script);
    start();
    if (running)
        QTRY_COMPARE_WITH_TIMEOUT(m_terminal->step(), PaymentTerminal::Step::Presenting, kWaitMs);
    else
        waitForEnd();

    m_terminal.reset();

    // The deletion follows the cancel, so once it has arrived the cancel can be counted too.
    // Without a running session there is nothing to wait for, just a short pause in which a stray
    // request would show.
    if (running)
        QTRY_COMPARE_WITH_TIMEOUT(count("DELETE /payment-intents/pi_1"), 1, kWaitMs);
    else
        QTest::qWait(20);
    QCOMPARE(count("PUT /terminal-sessions/ts_1/cancel"), running ? 1 : 0);
    QCOMPARE(count("DELETE /payment-intents/pi_1"), running ? 1 : 0);
    QVERIFY(m_dojo->liveSessionIds().isEmpty());
}

// Test methods run in the order in which the class declares them, so those defined below this line
// take part like the others.
QTEST_GUILESS_MAIN(TestDojoPaymentTerminal)
#include "tst_dojo_payment_terminal.moc"

void TestDojoPaymentTerminal::journalHoldsWhatMayHaveCharged_data()
{
    QTest::addColumn<Script>("script");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QStringList>("ids");

    QTest::newRow("declined: ends") << Script{{"InitiateRequested", {}}, {"Declined", "Declined"}} << QString() << false
                                    << QStringList{};
    QTest::newRow("expired: kept with both ids") << Script{{"InitiateRequested", {}}, {"Expired", {}}} << QString() << true
                                                 << QStringList{"intent_id", "session_id"};
    // An error answer to the intent means that no payment exists at Dojo, so the entry can be
    // closed.
    QTest::newRow("intent refused: nothing can charge, ends") << kHeldAtTheCard << "/payment-intents" << false << QStringList{};
    // Here the fake does create the session and just its answer is lost. The terminal never learns
    // the session's id, so the entry holds the intent's id alone.
    QTest::newRow("session reply lost: kept with its intent") << kHeldAtTheCard << "/terminal-sessions" << true
                                                              << QStringList{"intent_id"};
}

// The terminal tells the journal every id as it comes, and ends its entry only when Dojo said
// nothing was taken: a session whose creation's answer was lost stays for the settler.
void TestDojoPaymentTerminal::journalHoldsWhatMayHaveCharged()
{
    QFETCH(Script, script);
    QFETCH(QString, fault);
    QFETCH(bool, left);
    QFETCH(QStringList, ids);
    QTemporaryDir root;
    // Points the kiosk's storage at a temporary directory, so the journal of one test is not seen
    // by another. The directory has to outlive the clearing at the end.
    qputenv("PUBLIC", root.path().toUtf8());
    awaitTask(KioskStorage::save({{"data", {{"token", "t"}}}}));
    m_dojo->scriptNextSession(script);
    // The two faults differ in meaning: a 500 is a definite refusal, while a lost reply leaves
    // open what was done.
    if (fault == QLatin1String("/payment-intents"))
        m_dojo->failNext(fault, 500);
    else if (!fault.isEmpty())
        m_dojo->server().injectFault(fault, FakeFault::replyLost(), 1);

    PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("dojo")});
    m_terminal->start({1250, "GBP", QString::fromUtf8("£"), "12.50", 42, record});
    waitForEnd();

    const QList<PaymentJournalEntry> entries = awaitTask(PaymentJournal::entries());
    QCOMPARE(entries.size(), left ? 1 : 0);
    if (left) {
        QStringList known;
        for (const auto& [key, value] : entries.first().providerIds.items())
            known << QString::fromStdString(key);
        QCOMPARE(known, ids);
        // The entry is kept because of doubt, not because of a known payment, so it must not be
        // marked as captured.
        QVERIFY(!entries.first().captured());
    }
    awaitTask(KioskStorage::clear());
}

// The capture is on disk as the success view shows, before the pause that precedes the order.
void TestDojoPaymentTerminal::captureIsWrittenBeforeTheSuccessPause()
{
    QTemporaryDir root;
    qputenv("PUBLIC", root.path().toUtf8());
    awaitTask(KioskStorage::save({{"data", {{"token", "t"}}}}));
    m_dojo->scriptNextSession({{"InitiateRequested", {}}, {"Captured", "Approved"}});
    PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("dojo")});
    m_terminal->start({1250, "GBP", QString::fromUtf8("£"), "12.50", 42, record});

    QTRY_COMPARE_WITH_TIMEOUT(m_terminal->step(), PaymentTerminal::Step::Success, kWaitMs);
    // The handler has not been called yet, so the entry read next can only have been written
    // before the pause ended.
    QVERIFY(m_captures.isEmpty());
    const QList<PaymentJournalEntry> entries = awaitTask(PaymentJournal::entries());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().capturedReference, std::optional<QString>(QStringLiteral("ts_1")));
    QTRY_COMPARE(m_captures.size(), 1);
    awaitTask(KioskStorage::clear());
}

// The caller owns the directory and has to keep it until the storage has been cleared.
void TestDojoPaymentTerminal::storeSession(const QTemporaryDir& root)
{
    qputenv("PUBLIC", root.path().toUtf8());
    awaitTask(KioskStorage::save({{"data", {{"token", "t"}}}}));
}

void TestDojoPaymentTerminal::sessionNoAnswerNamesIsUncertain_data()
{
    QTest::addColumn<bool>("replyLost");
    QTest::newRow("a reply without the session's id") << false;
    QTest::newRow("the reply lost") << true;
}

// The session was asked for and no answer named it: one may be live at the terminal. The outcome is
// unknown: the uncertain look without "Try Again", and the entry stays for the settler.
void TestDojoPaymentTerminal::sessionNoAnswerNamesIsUncertain()
{
    QFETCH(bool, replyLost);
    QTemporaryDir root;
    storeSession(root);
    m_dojo->scriptNextSession(kHeldAtTheCard);
    if (replyLost) {
        m_dojo->server().injectFault("/terminal-sessions", FakeFault::replyLost(), 1);
    } else {
        // Removes the id from the reply to the creation alone; replies to other requests pass
        // unchanged. The session itself exists at the fake either way.
        m_dojo->server().setRewrite([](const FakeHttpRequest& request, FakeHttpReply reply) {
            if (request.method == "POST" && request.path == QLatin1String("/terminal-sessions")) {
                Json session = Json::parse(reply.body.toStdString());
                session.erase("id");
                reply.body = QByteArray::fromStdString(session.dump());
            }
            return FakeFault::answer(reply);
        });
    }
    PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("dojo")});
    m_terminal->start({1250, "GBP", QString::fromUtf8("£"), "12.50", 42, record});
    waitForEnd();
    m_dojo->server().setRewrite({});

    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Failed);
    QVERIFY(m_terminal->outcomeUncertain());
    QVERIFY2(m_terminal->errorMessage().startsWith(QStringLiteral("Card Machine Connection Issue: ")),
             qPrintable(m_terminal->errorMessage()));
    // The fake has a live session that the terminal cannot cancel, as it has no id to name it by.
    QCOMPARE(m_dojo->liveSessionIds().size(), 1);
    m_terminal->tryAgain();
    // Still one intent after the retry was asked for: an uncertain outcome blocks a second
    // payment.
    QCOMPARE(count("POST /payment-intents"), 1);
    QCOMPARE(m_terminal->step(), PaymentTerminal::Step::Failed);
    const QList<PaymentJournalEntry> entries = awaitTask(PaymentJournal::entries());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().providerId("intent_id"), QStringLiteral("pi_1"));
    awaitTask(KioskStorage::clear());
}

// What cannot be written down does not go: no intent, no session, and the screen closes for the
// checkout to offer the counter.
void TestDojoPaymentTerminal::journalThatCannotBeWrittenStartsNoPayment()
{
    QTemporaryDir root;
    storeSession(root);
    const FullSessionDisk full;
    // Confirms that the full disk could be set up; without it the payment would simply go through
    // and the test would check nothing.
    QVERIFY(full.made());
    PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("dojo")});
    m_terminal->start({1250, "GBP", QString::fromUtf8("£"), "12.50", 42, record});

    QTRY_COMPARE_WITH_TIMEOUT(m_closes.size(), 1, kWaitMs);
    QCOMPARE(m_closes.first(), (QVariantMap{{"success", false}, {"notRecorded", true}}));
    // The journal entry has to be written before the first request, so a failed write leaves no
    // trace at Dojo.
    QVERIFY(requestsOf(*m_dojo).isEmpty());
    QVERIFY(awaitTask(PaymentJournal::entries()).isEmpty());
    awaitTask(KioskStorage::clear());
}

// The disk fills up as the card is taken: the capture, kept in memory only, goes to the success
// handler at once rather than after the success pause. Kiosk time nearly stops then, so only a
// capture handed over at once reaches the handler within the test.
void TestDojoPaymentTerminal::captureTheJournalCannotWriteIsHandedOverAtOnce()
{
    QTemporaryDir root;
    storeSession(root);
    m_dojo->scriptNextSession({{"InitiateRequested", {}}, {"Captured", "Approved"}});
    // Left empty at first, because the entry made at the start must still reach the disk. It is
    // filled when the success step appears.
    std::optional<FullSessionDisk> full;
    const QMetaObject::Connection fillsUp = connect(m_terminal.get(), &PaymentTerminal::stepChanged, this, [&] {
        // The second condition keeps a repeated signal from filling the disk twice.
        if (m_terminal->step() == PaymentTerminal::Step::Success && !full) {
            full.emplace();
            // At this scale one kiosk second takes 1000 real seconds, far beyond the test's 20
            // second limit.
            Clock::setTimeScale(0.001);
        }
    });
    PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("dojo")});
    m_terminal->start({1250, "GBP", QString::fromUtf8("£"), "12.50", 42, record});

    QTRY_COMPARE_WITH_TIMEOUT(m_captures.size(), 1, kWaitMs);
    // The lambda refers to local variables of this test, so it must be disconnected before they go
    // out of scope.
    disconnect(fillsUp);
    QVERIFY(full && full->made());
    // The disk has room again before the journal is read, and the entry must still carry the
    // capture that could not be written at the time.
    full.reset();
    const QList<PaymentJournalEntry> entries = awaitTask(PaymentJournal::entries());
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().capturedReference, std::optional<QString>(QStringLiteral("ts_1")));
    awaitTask(KioskStorage::clear());
}
