/*
 * Runs whole card sales of the kiosk against a fake Worldpay server and checks both what the
 * caller hears and which frames went over the wire. Each case gets a new key and a new fake, whose
 * address goes into the environment; the case then scripts the fake's answers as a timeline and
 * starts a sale. The sale runs as a coroutine that writes into a shared record, which the test
 * waits on before it reads the fake's log of the connection. The service's state is static and
 * outlives a case, so cleanup ends any open sale before the fake goes away.
 */
#include "await_task.h"
#include "console_capture.h"
#include "worldpay_test_clock.h"
#include "core/base/clock.h"
#include "core/base/transport_error.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_service.h"

#include "fake_tls.h"
#include "fake_worldpay.h"

#include <QTest>

#include <memory>

using Exchange = FakeWorldpay::Exchange;
using Step = FakeWorldpayStep;

namespace {

// The character that ends a STOMP frame. It is built from a QChar because a NUL inside a string
// literal would cut the text short on conversion.
const QString kNul(QChar(0));
// A new one for every case: Worldpay never issues a key twice, and the kiosk remembers the ones a
// refresh has retired.
QString caseKey;

// A heartbeat is a message of a single newline. How many arrive depends on timing, so they are
// taken out before messages are compared by position.
QStringList withoutHeartbeats(const QStringList& messages)
{
    QStringList result;
    for (const QString& message : messages) {
        if (message != QLatin1String("\n"))
            result.append(message);
    }
    return result;
}

// Reads the first payment only; a payment without an outcome gives empty text, which matches none
// of the outcomes expected.
QString outcomeOf(const Json& result)
{
    return QString::fromStdString(result["payments"][0].value("outcome", ""));
}

}  // namespace

Q_DECLARE_METATYPE(FakeWorldpayTimeline)

class TestWorldpaySale : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saleFramesByteForByteAndCompleteCloses();
    void neitherKeyNorCardDetailsReachTheConsole();
    void declineIsAResultNotAFailure();
    void failures_data();
    void failures();
    void accessDeniedOnConnect();
    void abortBeforeCaptureGivesTheCancelledResult();
    void cardTakenAsTheAbortArrivesIsCaptured();
    void unansweredAbortWaitsForTheResultUntilTheLimit();
    void cancelBeforeTheSaleIsSentSendsNothing();
    void cancelWithoutASaleDoesNothing();
    void cancelAfterTheSaleEndedOnlyEmptiesTheSlot();
    void messagesTheSaleSkips();
    void resultsAndReceiptsOfOtherSalesAreIgnored();
    void repeatedReceiptSendsOneSale();
    void framesSplitJoinedAndInCrLfAreRead();
    void frameWithoutEndDropsTheConnection();
    void registrationBesideASaleLeavesItsHeartbeatRunning();
    void refreshWaitsForTheSaleAndLeavesItsHeartbeatRunning();
    void saleWaitsForARefreshAndPresentsItsNewKey();
    void nextSaleClosesAnEarlierOneStillOpen();
    void secondSaleWaitsUntilTheFirstHasEnded();
    void timeLimitOfTheSale_data();
    void timeLimitOfTheSale();

private:
    // What one sale told its caller. The test and the coroutine share it, and once done is true
    // either result or failure is set, not both.
    struct Sale
    {
        QStringList statuses;
        QList<std::pair<QString, QString>> receipts;
        std::optional<Json> result;
        // Holds the exception with its real type, so a test can throw it again and catch it by
        // class.
        std::exception_ptr failure;
        bool done = false;
    };
    // Starts a sale of 12.50 that records what it hears in the returned record.
    std::shared_ptr<Sale> startSale(qint64 amountMinor = 1250);
    // Static, with the record passed by value: the coroutine then holds its own share and does not
    // lean on a test function that may have returned early on a failed check.
    static QCoro::Task<> run(std::shared_ptr<Sale> sale, qint64 amountMinor);
    static bool waitFor(const std::shared_ptr<Sale>& sale);
    static QCoro::Task<> refreshInto(std::optional<QString>* key);
    static QString failureText(const std::shared_ptr<Sale>& sale);
    static const WorldpayError* worldpayFailure(const std::shared_ptr<Sale>& sale);

    std::unique_ptr<FakeWorldpay> m_fake;
    // Holds the coroutines of the case's sales until cleanup, which clears the list only after no
    // sale is in progress.
    std::vector<QCoro::Task<>> m_running;
};

// Runs once, before the first case. The fake speaks TLS with a certificate from its own authority,
// which the kiosk is told to accept through this setting.
void TestWorldpaySale::initTestCase()
{
    qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
}

void TestWorldpaySale::init()
{
    caseKey = FakeWorldpay::makeLicenseKey(4'102'444'800);
    m_fake = std::make_unique<FakeWorldpay>();
    QVERIFY(m_fake->listen());
    // The address is taken after listen, when the fake can already be reached. Since this setting
    // overrides the live flag, the sale cannot go to a real host.
    qputenv("KIOSK_WORLDPAY_URL", m_fake->url().toString().toUtf8());
}

// The order matters. The sale is cancelled and has to end while the fake can still answer, and
// only then are the coroutines and the fake dropped. The clock goes back last, so that a case that
// sped it up also gets through this ending quickly.
void TestWorldpaySale::cleanup()
{
    awaitTask(WorldpayService::cancelSession());
    QTRY_VERIFY(!WorldpayService::saleInProgress());
    m_running.clear();
    m_fake.reset();
    Clock::reset();
}

// A QCoro task starts running at once, so when this returns the sale has already got as far as its
// first wait. Everything after that needs the event loop, which the waiting macros turn.
std::shared_ptr<TestWorldpaySale::Sale> TestWorldpaySale::startSale(qint64 amountMinor)
{
    auto sale = std::make_shared<Sale>();
    m_running.push_back(run(sale, amountMinor));
    return sale;
}

QCoro::Task<> TestWorldpaySale::run(std::shared_ptr<Sale> sale, qint64 amountMinor)
{
    // Both callbacks hold their own share of the record, so a late call from the service still
    // finds it alive.
    const auto onReceipt = [sale](const QString& type, const QString& text) { sale->receipts.append({type, text}); };
    const auto onStatus = [sale](const QString& text) { sale->statuses.append(text); };
    try {
        QCoro::Task<Json> payment = WorldpayService::initiatePayment(amountMinor, caseKey, onReceipt, onStatus,
                                                                     QStringLiteral("INST-001"), QStringLiteral("POS-1"), false);
        sale->result = co_await std::move(payment);
    } catch (...) {
        // Every exception is kept, whatever its type, so that done is set in each case and a
        // failed sale does not look like one that hangs.
        sale->failure = std::current_exception();
    }
    // Set last, so whoever sees it true finds the result or the failure in place.
    sale->done = true;
}

// Writes through a plain pointer when the refresh ends, so the caller's variable has to live until
// then. If the refresh fails, the variable stays empty.
QCoro::Task<> TestWorldpaySale::refreshInto(std::optional<QString>* key)
{
    QCoro::Task<QString> refresh = WorldpayService::refreshToken(caseKey, QStringLiteral("INST-001"), QStringLiteral("POS-1"), false);
    *key = co_await std::move(refresh);
}

bool TestWorldpaySale::waitFor(const std::shared_ptr<Sale>& sale)
{
    // Ten real seconds, whatever the scale of the kiosk's clock. The event loop runs meanwhile,
    // and a sale that never ends gives false instead of blocking the run.
    return QTest::qWaitFor([&sale] { return sale->done; }, 10000);
}

// Also serves as the message of a failed check, where it shows why a sale that should have had a
// result did not.
QString TestWorldpaySale::failureText(const std::shared_ptr<Sale>& sale)
{
    try {
        if (sale->failure)
            std::rethrow_exception(sale->failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no failure)");
}

// Returns null when the sale did not fail or failed with another type. The pointer leads to one
// static copy, which the next call that finds a WorldpayError overwrites, so it must not be kept
// across calls for different sales.
const WorldpayError* TestWorldpaySale::worldpayFailure(const std::shared_ptr<Sale>& sale)
{
    static std::optional<WorldpayError> kept;
    try {
        if (sale->failure)
            std::rethrow_exception(sale->failure);
    } catch (const WorldpayError& error) {
        kept.emplace(error);
        return &*kept;
    } catch (...) {
    }
    return nullptr;
}

void TestWorldpaySale::saleFramesByteForByteAndCompleteCloses()
{
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QVERIFY2(sale->result, qPrintable(failureText(sale)));
    QCOMPARE(outcomeOf(*sale->result), QStringLiteral("succeeded"));
    QCOMPARE(QString::fromStdString((*sale->result)["payments"][0]["gatewayTransactionReference"]), QStringLiteral("GW-REF-0001"));
    // "waiting" comes from the kiosk itself when the subscriptions are confirmed; the other two
    // are the terminal's notifications passed on.
    QCOMPARE(sale->statuses, QStringList({"waiting", "PRESENT CARD", "PROCESSING"}));
    QCOMPARE(sale->receipts.size(), 2);
    QCOMPARE(sale->receipts[0].first, QStringLiteral("merchant"));
    QCOMPARE(sale->receipts[1], std::make_pair(QStringLiteral("customer"), QStringLiteral("CUSTOMER COPY\nVISA ****1234\nAPPROVED")));

    // The end of the payment flow closes the connection.
    QTRY_VERIFY(!m_fake->connection(0).open);
    QVERIFY(!WorldpayService::saleInProgress());
    const FakeWorldpay::Connection connection = m_fake->connection(0);
    // The key travels twice: with "Bearer " in the upgrade request and without it in the CONNECT
    // frame below.
    QCOMPARE(connection.authorization.value_or(""), "Bearer " + caseKey);
    const QStringList messages = withoutHeartbeats(connection.messages);
    // One CONNECT, five SUBSCRIBE, one SEND and one DISCONNECT make eight.
    QCOMPARE(messages.size(), 8);
    QCOMPARE(messages[0], "CONNECT\naccept-version:1.0,1.1\nhost:127.0.0.1\nheart-beat:10000,10000\nx-wp-authorization:" + caseKey +
                              "\n\n" + kNul);
    const QStringList subscriptions{"sub-notification:/client/v1/payment/notification", "sub-receipt:/client/v1/payment/receipt",
                                    "sub-result:/client/v1/payment/result", "sub-complete:/client/v1/payment/complete",
                                    "sub-error:/client/v1/error"};
    // Only the last subscription asks for a receipt. One answer then tells the kiosk that it can
    // send the sale, by which time it has asked for all five destinations and will not miss a
    // result.
    for (int i = 0; i < 5; ++i) {
        const QString id = subscriptions[i].section(u':', 0, 0);
        const QString destination = subscriptions[i].section(u':', 1);
        QCOMPARE(messages[1 + i], "SUBSCRIBE\nid:" + id + "\ndestination:" + destination + "\nack:auto\n" +
                                      (i == 4 ? "receipt:sub-done\n" : "") + "\n" + kNul);
    }
    // The two ids in this frame are new for each sale, so the expected text borrows them from the
    // frame itself. Their place and the order of the headers are checked, not their values.
    const FakeStompFrame send = connection.framesOf(QStringLiteral("SEND")).value(0);
    // The amount is in minor units, so 1250 stands for 12.50. The field order is part of the
    // comparison.
    const QString body = R"({"paymentType":"sale","merchantTransactionReference":")" + connection.merchantReference +
                         R"(","instruction":{"value":{"amount":1250},"paymentInstrument":{"type":"card/present"}}})";
    QCOMPARE(connection.merchantReference.size(), 10);
    // content-length counts the bytes of the UTF-8 form, not characters, and leaves out the NUL
    // that ends the frame.
    QCOMPARE(messages[6], "SEND\ndestination:/v1/payment\ncontent-type:application/json\nx-wp-correlation-id:" +
                              send.header("x-wp-correlation-id").value_or("") +
                              "\nx-wp-message-id:" + send.header("x-wp-message-id").value_or("") +
                              "\nx-wp-publisher-id:POS-1\ncontent-length:" + QString::number(body.toUtf8().size()) + "\n\n" +
                              body + kNul);
    QCOMPARE(messages[7], "DISCONNECT\n\n" + kNul);
    QVERIFY(connection.closedByKiosk);
    // 1000 is the WebSocket code for a normal closure: the kiosk ended the connection in good
    // order after its DISCONNECT.
    QCOMPARE(connection.closeCode, 1000);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpaySale::neitherKeyNorCardDetailsReachTheConsole()
{
    // The capture starts before the sale so that the lines written while connecting are searched
    // as well.
    ConsoleCapture console;
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QTRY_VERIFY(!m_fake->connection(0).open);
    const QStringList lines = ConsoleCapture::lines();
    // Shows first that the receipt was logged at all; without this line the search for leaks would
    // also pass on an empty console.
    QVERIFY(!lines.filter(QStringLiteral("[Worldpay] initiatePayment ← receipt type=customer")).isEmpty());
    const QString receipt = QString::fromLatin1(QByteArray("CUSTOMER COPY\nVISA ****1234\nAPPROVED").toBase64());
    // The key is looked for whole and by its middle part alone, which carries the payload. The
    // receipt is looked for in clear and in base64, the form in which it arrives.
    for (const QString& secret : {caseKey, caseKey.section(u'.', 1, 1), QStringLiteral("****1234"), receipt}) {
        const QStringList leaks = lines.filter(secret);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
    }
}

// A refused card is an ordinary end of a sale: the caller gets a result to read, and no exception
// is thrown. Such a result has no gateway reference.
void TestWorldpaySale::declineIsAResultNotAFailure()
{
    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::declinedSale(QStringLiteral("refused")));
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QVERIFY(sale->result);
    QCOMPARE(outcomeOf(*sale->result), QStringLiteral("refused"));
    QVERIFY(!sale->result->at("payments")[0].contains("gatewayTransactionReference"));
}

// Every end of a sent sale but its result: the card may have been charged, so the outcome is
// uncertain; where the connection still stands, the terminal is told to abort before it closes.
void TestWorldpaySale::failures_data()
{
    QTest::addColumn<FakeWorldpayTimeline>("timeline");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("denied");
    QTest::addColumn<bool>("aborted");

    // The body is repeated unchanged behind the prefix "Worldpay Error: ", so the expected text
    // can be put together from it.
    const QString busy = R"({"code":"TERMINAL_BUSY"})";
    QTest::newRow("an error message") << FakeWorldpayTimeline{Step::paymentError(busy)} << "Worldpay Error: " + busy << false << true;
    QTest::newRow("an error message denying access")
        << FakeWorldpayTimeline{Step::paymentError(R"({"message":"Access is denied"})")}
        << R"(Worldpay Error: {"message":"Access is denied"})" << true << true;
    // The frame carries both a message header and a body; the header is what becomes the error
    // text.
    QTest::newRow("an ERROR frame") << FakeWorldpayTimeline{Step::errorFrame("Paypoint unknown", "details")} << "Paypoint unknown"
                                    << false << true;
    QTest::newRow("an ERROR frame denying access") << FakeWorldpayTimeline{Step::errorFrame("Access is denied")}
                                                   << "Access is denied" << true << true;
    // With nothing to quote the error text is empty, but the sale still fails and is still
    // aborted.
    QTest::newRow("an ERROR frame with neither message nor body") << FakeWorldpayTimeline{Step::errorFrame(std::nullopt)} << ""
                                                                  << false << true;
    QTest::newRow("a result that cannot be read") << FakeWorldpayTimeline{Step::resultBody("{\"payments\":")}
                                                  << "Invalid payment response" << false << true;
    // An orderly close and a dropped connection give different texts but the same verdict. No
    // abort is expected in either row, as there is no connection left to send it on.
    QTest::newRow("a close in mid-sale")
        << FakeWorldpayTimeline{Step::notification("PRESENT CARD"), Step::close()} << "Connection closed without payment response"
        << false << false;
    QTest::newRow("a dropped connection in mid-sale")
        << FakeWorldpayTimeline{Step::notification("PRESENT CARD"), Step::drop()}
        << "Connection lost without payment response (The remote host closed the connection)" << false << false;
}

void TestWorldpaySale::failures()
{
    QFETCH(FakeWorldpayTimeline, timeline);
    QFETCH(QString, text);
    QFETCH(bool, denied);
    QFETCH(bool, aborted);
    m_fake->setTimeline(Exchange::sale, timeline);

    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QCOMPARE(failureText(sale), text);
    const WorldpayError* error = worldpayFailure(sale);
    QVERIFY(error);
    // Uncertain and denied are separate questions: an access denied after the sale was sent is
    // both, as the card may already have been charged.
    QVERIFY(error->outcomeUncertain());
    QCOMPARE(WorldpayService::isAccessDeniedError(*error), denied);
    QTRY_VERIFY(!m_fake->connection(0).open);
    QVERIFY(!WorldpayService::saleInProgress());
    const FakeWorldpay::Connection connection = m_fake->connection(0);
    QCOMPARE(connection.aborted, aborted);
    if (aborted) {
        // The last two commands are the abort and the goodbye, in that order; after a DISCONNECT
        // the abort could no longer be sent.
        QCOMPARE(connection.commands().mid(connection.commands().size() - 2), QStringList({"SEND", "DISCONNECT"}));
        QVERIFY(connection.closedByKiosk);
    }
    QCOMPARE(m_fake->violations(), QStringList());
}

// Here the refusal comes before the sale was sent, so no card can have been charged and the
// outcome is certain. The kiosk neither subscribes nor sends, but still says DISCONNECT.
void TestWorldpaySale::accessDeniedOnConnect()
{
    m_fake->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    const WorldpayError* error = worldpayFailure(sale);
    QVERIFY(error && WorldpayService::isAccessDeniedError(*error));
    QVERIFY(!error->outcomeUncertain());
    QTRY_COMPARE(m_fake->connection(0).commands(), QStringList({"CONNECT", "DISCONNECT"}));
}

void TestWorldpaySale::abortBeforeCaptureGivesTheCancelledResult()
{
    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
    const auto sale = startSale();
    // "PRESENT CARD" comes only after the sale has reached the terminal, so from here on a cancel
    // has to go through an abort.
    QTRY_COMPARE(sale->statuses, QStringList({"waiting", "PRESENT CARD"}));

    awaitTask(WorldpayService::cancelSession());
    QVERIFY(waitFor(sale));
    QVERIFY2(sale->result, qPrintable(failureText(sale)));
    // The terminal confirms the abort with a result, so the caller gets an outcome and no
    // exception.
    QCOMPARE(outcomeOf(*sale->result), QStringLiteral("cancelled"));

    QTRY_VERIFY(!m_fake->connection(0).open);
    const FakeWorldpay::Connection connection = m_fake->connection(0);
    QVERIFY(connection.aborted);
    const QList<FakeStompFrame> sends = connection.framesOf(QStringLiteral("SEND"));
    QCOMPARE(sends.size(), 2);
    QCOMPARE(sends[1].header("destination").value_or(""), QStringLiteral("/v1/payment/abort"));
    QCOMPARE(sends[1].header("x-wp-publisher-id").value_or(""), QStringLiteral("POS-1"));
    // The abort names the sale by its merchant reference, the same one the sale was sent with.
    QCOMPARE(sends[1].body, R"({"merchantTransactionReference":")" + connection.merchantReference + R"("})");
    QCOMPARE(connection.commands().last(), QStringLiteral("DISCONNECT"));
    QCOMPARE(connection.closeCode, 1000);
    QCOMPARE(m_fake->violations(), QStringList());
}

// An abort is a request, not a verdict. When the card was taken first, the sale ends as succeeded
// in spite of the cancel, and the receipt still reaches the caller.
void TestWorldpaySale::cardTakenAsTheAbortArrivesIsCaptured()
{
    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleTakingTheCardAsTheAbortArrives());
    const auto sale = startSale();
    QTRY_COMPARE(sale->statuses, QStringList({"waiting", "PRESENT CARD"}));

    awaitTask(WorldpayService::cancelSession());
    QVERIFY(waitFor(sale));
    QVERIFY2(sale->result, qPrintable(failureText(sale)));
    QCOMPARE(outcomeOf(*sale->result), QStringLiteral("succeeded"));
    QCOMPARE(sale->receipts.size(), 1);
    QCOMPARE(m_fake->capturedSaleCount(), 1);
    QCOMPARE(m_fake->violations(), QStringList());
}

// The card may be taken as the abort arrives: the sale goes on listening for its result, and only
// its time limit, with no result by then, ends it, as uncertain. The abort is not sent twice.
void TestWorldpaySale::unansweredAbortWaitsForTheResultUntilTheLimit()
{
    m_fake->setTimeline(Exchange::sale, {Step::notification(QStringLiteral("PRESENT CARD")), Step::holdUntilAbort()});
    // Kiosk time runs 100 times as fast, so the ten real seconds of waitFor cover 1000 kiosk
    // seconds, enough for the sale's limit to run out.
    speedUpOnceConnected(*m_fake, 100);
    const auto sale = startSale();
    QTRY_COMPARE(sale->statuses.size(), 2);

    awaitTask(WorldpayService::cancelSession());
    // Waits until the abort has arrived; counting from an earlier moment would not show that the
    // kiosk goes on listening after it.
    QTRY_VERIFY(m_fake->connection(0).aborted);
    // A few kiosk seconds after the abort the sale still listens.
    QTest::qWait(Clock::realMs(std::chrono::seconds(4)));
    QVERIFY(!sale->done);
    QVERIFY(m_fake->connection(0).open);
    QVERIFY(WorldpayService::saleInProgress());

    QVERIFY(waitFor(sale));
    QCOMPARE(failureText(sale), QStringLiteral("Worldpay payment timed out"));
    QVERIFY(worldpayFailure(sale)->kind() == WorldpayError::Kind::noResult);
    QVERIFY(worldpayFailure(sale)->outcomeUncertain());
    QTRY_VERIFY(!m_fake->connection(0).open);
    const QList<FakeStompFrame> sends = m_fake->connection(0).framesOf(QStringLiteral("SEND"));
    // The sale and one abort: reaching the limit does not send another.
    QCOMPARE(sends.size(), 2);
    QCOMPARE(m_fake->connection(0).commands().last(), QStringLiteral("DISCONNECT"));
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpaySale::cancelBeforeTheSaleIsSentSendsNothing()
{
    // The late answer to CONNECT opens a gap in which the sale has begun but has not been sent;
    // the cancel below falls into it.
    m_fake->setConnectedDelay(300);
    const auto sale = startSale();
    QTRY_COMPARE(m_fake->connection(0).commands(), QStringList({"CONNECT"}));

    awaitTask(WorldpayService::cancelSession());
    QVERIFY(waitFor(sale));
    const WorldpayError* error = worldpayFailure(sale);
    QVERIFY(error && error->kind() == WorldpayError::Kind::cancelled);
    // Nothing went to the terminal, so this is a plain cancellation and the caller need not wonder
    // about a charge.
    QVERIFY(!error->outcomeUncertain());
    QTRY_VERIFY(!m_fake->connection(0).open);
    // Waits 400 where the answer was delayed by 300, so a sale that was sent after all when the
    // answer came would be seen by the next checks.
    QTest::qWait(400);
    QCOMPARE(m_fake->connection(0).framesOf(QStringLiteral("SEND")).size(), 0);
    QCOMPARE(m_fake->sales().size(), 0);
}

// With no sale in progress, cancelling must return at once without opening a connection just to
// send an abort.
void TestWorldpaySale::cancelWithoutASaleDoesNothing()
{
    awaitTask(WorldpayService::cancelSession());
    QCOMPARE(m_fake->connectionCount(), 0);
    QVERIFY(!WorldpayService::saleInProgress());
}

void TestWorldpaySale::cancelAfterTheSaleEndedOnlyEmptiesTheSlot()
{
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QTRY_VERIFY(!m_fake->connection(0).open);
    awaitTask(WorldpayService::cancelSession());
    // The one SEND is the sale itself. A cancel after the end must not send an abort for a sale
    // that is already settled.
    QCOMPARE(m_fake->connection(0).framesOf(QStringLiteral("SEND")).size(), 1);
}

void TestWorldpaySale::messagesTheSaleSkips()
{
    // The messages before the last receipt are empty or cannot be read. Each is passed over
    // without a call to the caller and without ending the sale, since the result may still follow.
    m_fake->setTimeline(Exchange::sale,
                        {Step::notification(""), Step::message("/client/v1/payment/notification", "not json"),
                         Step::message("/client/v1/payment/receipt", R"({"type":"customer"})"),
                         Step::message("/client/v1/payment/receipt", R"({"type":"customer","content":"***"})"),
                         Step::message("/client/v1/payment/receipt", R"({"type":"customer","content":"/w=="})"),
                         Step::receipt("merchant", "M"), Step::result("succeeded", "GW-2"), Step::complete()});
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QVERIFY(sale->result);
    QCOMPARE(sale->statuses, QStringList({"waiting"}));
    QCOMPARE(sale->receipts, (QList<std::pair<QString, QString>>{{"merchant", "M"}}));
}

void TestWorldpaySale::resultsAndReceiptsOfOtherSalesAreIgnored()
{
    // Before the sale was sent nothing can be its own; after, only what names its reference.
    m_fake->setBeforeReceipt(Exchange::sale, {Step::resultOfAnotherSale(QStringLiteral("succeeded")),
                                              Step::receipt(QStringLiteral("customer"), QStringLiteral("ANOTHER CUSTOMER"))});
    // The other sale succeeded and this one is refused, so the outcome shows which result was
    // taken. Taking the wrong one would report a payment that was never made.
    m_fake->setTimeline(Exchange::sale, {Step::resultOfAnotherSale(QStringLiteral("succeeded")),
                                         Step::receipt(QStringLiteral("customer"), QStringLiteral("THIS CUSTOMER")),
                                         Step::result(QStringLiteral("refused")), Step::complete()});
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QVERIFY2(sale->result, qPrintable(failureText(sale)));
    QCOMPARE(outcomeOf(*sale->result), QStringLiteral("refused"));
    QCOMPARE(QString::fromStdString(sale->result->value("merchantTransactionReference", "")),
             m_fake->connection(0).merchantReference);
    // A receipt that came before the sale was sent is dropped, so one customer's receipt is not
    // printed for the next.
    QCOMPARE(sale->receipts, (QList<std::pair<QString, QString>>{{"customer", "THIS CUSTOMER"}}));
}

// Each RECEIPT reports "waiting" again, but only the first may send the sale; a second SEND could
// charge the card twice.
void TestWorldpaySale::repeatedReceiptSendsOneSale()
{
    m_fake->setDuplicateReceipts(true);
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QCOMPARE(sale->statuses.mid(0, 2), QStringList({"waiting", "waiting"}));
    QCOMPARE(m_fake->connection(0).framesOf(QStringLiteral("SEND")).size(), 1);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpaySale::framesSplitJoinedAndInCrLfAreRead()
{
    m_fake->setCrlfLineEnds(true);
    // A WebSocket message need not hold exactly one frame: it may hold several, or only part of
    // one. The kiosk has to collect text until a frame is complete, and skip heartbeats that stand
    // between or in front of frames.
    m_fake->setTimeline(Exchange::sale, {Step::heartbeat(), Step::notification("PRESENT CARD").joinedWithNext(),
                                         Step::receipt("customer", "Total £12.50").splitInTwo(),
                                         Step::heartbeat().joinedWithNext(), Step::result("succeeded", "GW-3").splitInTwo(),
                                         Step::complete()});
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QVERIFY2(sale->result, qPrintable(failureText(sale)));
    QCOMPARE(sale->statuses, QStringList({"waiting", "PRESENT CARD"}));
    QCOMPARE(sale->receipts, (QList<std::pair<QString, QString>>{{"customer", QStringLiteral("Total £12.50")}}));
    QTRY_VERIFY(!m_fake->connection(0).open);
}

void TestWorldpaySale::frameWithoutEndDropsTheConnection()
{
    // Three chunks make 300'000 characters with no NUL to end the frame. The kiosk must give up
    // rather than collect text without limit.
    const QString chunk(100'000, u'x');
    m_fake->setTimeline(Exchange::sale, {Step::notification(QStringLiteral("PRESENT CARD")), Step::raw("MESSAGE\n\n" + chunk),
                                         Step::raw(chunk), Step::raw(chunk), Step::holdUntilAbort()});
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QVERIFY(worldpayFailure(sale));
    // The sale had been sent by then, so the caller must be told that the card may have been
    // charged.
    QVERIFY(worldpayFailure(sale)->outcomeUncertain());
    QTRY_VERIFY(!m_fake->connection(0).open);
    QVERIFY(m_fake->connection(0).closedByKiosk);
}

void TestWorldpaySale::registrationBesideASaleLeavesItsHeartbeatRunning()
{
    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
    // The kiosk offers a beat every 10000 ms, which at 25 times the speed is about 400 real
    // milliseconds, so several fit into the wait of a QTRY check.
    speedUpOnceConnected(*m_fake, 25);
    const auto sale = startSale();
    QTRY_COMPARE(sale->statuses.size(), 2);

    awaitTask(WorldpayService::registerPointOfSale(QStringLiteral("INST-001"), QStringLiteral("ACT-1"), QStringLiteral("POS-1"),
                                                   QStringLiteral("Kiosk"), false));
    QTRY_VERIFY(!m_fake->connection(1).open);
    // Counted only after the registration's connection has closed: beats that come later prove
    // that its end did not stop the timer of the sale.
    const int beats = m_fake->connection(0).heartbeats;
    QTRY_VERIFY(m_fake->connection(0).heartbeats >= beats + 2);
    QVERIFY(WorldpayService::saleInProgress());
}

void TestWorldpaySale::refreshWaitsForTheSaleAndLeavesItsHeartbeatRunning()
{
    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
    speedUpOnceConnected(*m_fake, 25);
    const auto sale = startSale();
    QTRY_COMPARE(sale->statuses.size(), 2);

    std::optional<QString> refreshed;
    // The refresh is started but held back by the open sale. The task is kept in a variable, and
    // the text it writes to is declared before it and so outlives it.
    QCoro::Task<> refreshing = refreshInto(&refreshed);
    const int beats = m_fake->connection(0).heartbeats;
    // Three more beats give a refresh ample time to start, and show that asking for one left the
    // sale's heartbeat alone.
    QTRY_VERIFY(m_fake->connection(0).heartbeats >= beats + 3);
    // No refresh starts while the sale is open.
    QCOMPARE(m_fake->connectionCount(), 1);
    QVERIFY(!refreshed);

    awaitTask(WorldpayService::cancelSession());
    QVERIFY(waitFor(sale));
    QTRY_VERIFY(refreshed.has_value());
    // Once the sale has ended the waiting refresh goes ahead by itself, on a connection of its
    // own, and brings the first key the fake has issued.
    QCOMPARE(*refreshed, m_fake->issuedKeys().value(0));
    QVERIFY(m_fake->connection(1).exchange == Exchange::refresh);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpaySale::saleWaitsForARefreshAndPresentsItsNewKey()
{
    m_fake->setTimeline(Exchange::refresh, {Step::newLicenseKey().after(300)});
    std::optional<QString> refreshed;
    QCoro::Task<> refreshing = refreshInto(&refreshed);
    // The sale may start only when the refresh is under way; otherwise the sale could come first
    // and the refresh would be the one to wait.
    QTRY_COMPARE(m_fake->connectionCount(), 1);

    // The sale comes with the key the refresh is about to retire.
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    QVERIFY2(sale->result, qPrintable(failureText(sale)));
    QVERIFY(refreshed);
    // The sale was called with caseKey, yet its connection carries the new key: after the wait the
    // kiosk replaces a key that the refresh has retired.
    QCOMPARE(m_fake->connection(1).authorization.value_or(""), "Bearer " + *refreshed);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpaySale::nextSaleClosesAnEarlierOneStillOpen()
{
    // This timeline has a result but no end of the payment flow, so the caller has its answer
    // while the connection stays open and the slot stays taken.
    m_fake->setTimeline(Exchange::sale, {Step::result(QStringLiteral("succeeded"), QStringLiteral("GW-1"))});
    const auto first = startSale();
    QVERIFY(waitFor(first));
    QVERIFY(first->result);
    QVERIFY(WorldpayService::saleInProgress());

    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::approvedSale());
    const auto second = startSale();
    QVERIFY(waitFor(second));
    QTRY_VERIFY(!m_fake->connection(0).open);
    QVERIFY(m_fake->connection(0).closedByKiosk);
    QVERIFY(second->result);
}

// Two sales at once on the terminal: the earlier is given up, and the later is sent only once the
// earlier has had its answer, so the terminal never holds two.
void TestWorldpaySale::secondSaleWaitsUntilTheFirstHasEnded()
{
    // The first sale takes the timeline set here and the second the queued one; the reference
    // GW-SECOND later proves which sale got which.
    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
    m_fake->queueTimeline(Exchange::sale, FakeWorldpayTimelines::approvedSale(QStringLiteral("GW-SECOND")));
    const auto first = startSale();
    QTRY_COMPARE(first->statuses.size(), 2);
    // Starts at -1 so that a second connection that never opened cannot be mistaken for one that
    // found no open sale.
    int openWhenTheSecondCame = -1;
    // The slot writes to a local variable, and the fake lives on until cleanup. This object is the
    // slot's context, so leaving the function cuts the connection before that variable goes.
    QObject watching;
    connect(m_fake.get(), &FakeWorldpay::connectionOpened, &watching, [&] { openWhenTheSecondCame = m_fake->openSaleCount(); });

    const auto second = startSale();
    QVERIFY(waitFor(first));
    QVERIFY(first->result);
    QCOMPARE(outcomeOf(*first->result), QStringLiteral("cancelled"));
    QVERIFY(waitFor(second));
    QVERIFY2(second->result, qPrintable(failureText(second)));
    QCOMPARE(QString::fromStdString((*second->result)["payments"][0]["gatewayTransactionReference"]), QStringLiteral("GW-SECOND"));
    QCOMPARE(openWhenTheSecondCame, 0);
    // The first sale was cancelled, so only the second took money.
    QCOMPARE(m_fake->capturedSaleCount(), 1);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpaySale::timeLimitOfTheSale_data()
{
    QTest::addColumn<FakeWorldpayTimeline>("timeline");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("outcome");  // empty: no result, the failure is the time-out

    const FakeWorldpayStep present = Step::notification(QStringLiteral("PRESENT CARD"));
    // The fake says nothing more until an abort arrives, which leaves the time limit as the only
    // thing that can end the sale.
    const FakeWorldpayStep hold = Step::holdUntilAbort();
    const FakeWorldpayStep result = Step::result(QStringLiteral("succeeded"), QStringLiteral("GW-9"));
    QTest::newRow("never connected: nothing was sent") << FakeWorldpayTimeline{} << false << "";
    QTest::newRow("the answer comes after the kiosk closed: uncertain")
        << FakeWorldpayTimeline{present, hold, result.after(1000), Step::complete()} << true << "";
    // The step was built as succeeded, but cancelled is expected, because the abort reached the
    // terminal before any card was taken.
    QTest::newRow("the abort is answered at once: its result")
        << FakeWorldpayTimeline{present, hold, result, Step::complete()} << true << "cancelled";
}

// At the time limit a sent sale is aborted before the connection closes; the terminal's answer,
// when it comes at once, is the sale's result.
void TestWorldpaySale::timeLimitOfTheSale()
{
    QFETCH(FakeWorldpayTimeline, timeline);
    QFETCH(bool, connected);
    QFETCH(QString, outcome);
    m_fake->setTimeline(Exchange::sale, timeline);
    if (!connected)
        m_fake->setConnectReply(FakeWorldpay::ConnectReply::silent);
    speedUpOnceConnected(*m_fake, 1000);
    // The limit runs fast; the wait for the abort's answer in kiosk time as it is.
    if (!outcome.isEmpty()) {
        // The fake is also the context of this slot, so the connection goes away with it in
        // cleanup.
        connect(m_fake.get(), &FakeWorldpay::frameReceived, m_fake.get(), [](int, const QString& command) {
            if (command == QLatin1String("SEND"))
                Clock::setTimeScale(1);
        });
    }
    const auto sale = startSale();
    QVERIFY(waitFor(sale));
    if (!outcome.isEmpty()) {
        QVERIFY2(sale->result, qPrintable(failureText(sale)));
        QCOMPARE(outcomeOf(*sale->result), outcome);
    } else if (connected) {
        QCOMPARE(failureText(sale), QStringLiteral("Worldpay payment timed out"));
        QVERIFY(worldpayFailure(sale)->outcomeUncertain());
    } else {
        // A sale that was never sent fails with the transport's own time-out and not with a
        // WorldpayError, so the caller can tell it from an uncertain payment.
        QCOMPARE(failureText(sale), QStringLiteral("TimeoutException: Worldpay payment timed out"));
        try {
            std::rethrow_exception(sale->failure);
        } catch (const TransportError& error) {
            QVERIFY(error.kind() == TransportError::Kind::Timeout);
        } catch (...) {
            QFAIL("not a time-out");
        }
    }
    QTRY_VERIFY(!m_fake->connection(0).open);
    QVERIFY(m_fake->connection(0).closedByKiosk);
    // An abort is sent exactly in the rows where the sale had been sent; without a connection
    // there is nothing to abort.
    QCOMPARE(m_fake->connection(0).aborted, connected);
    const QStringList commands = m_fake->connection(0).commands();
    QCOMPARE(commands.last(), QStringLiteral("DISCONNECT"));
    if (connected)
        QCOMPARE(commands.mid(commands.size() - 2, 1), QStringList({"SEND"}));
    // The terminal ends the aborted sale, heard or not.
    QTRY_COMPARE(m_fake->openSaleCount(), 0);
    // No row takes money: the card was not presented before the limit, so even a late answer may
    // not capture it.
    QCOMPARE(m_fake->capturedSaleCount(), 0);
}

// Sockets and timers need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestWorldpaySale)
#include "tst_worldpay_sale.moc"
