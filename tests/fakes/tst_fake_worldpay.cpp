/*
 * Drives the fake Worldpay as a kiosk would, with STOMP frames over a WebSocket, and checks both
 * what it sends back and what it records about connections, sales and protocol mistakes. A test
 * usually scripts a timeline of steps for one kind of exchange, opens a client, sends the request
 * and waits for a number of messages. In sale and refresh tests message 0 answers CONNECT and
 * message 1 is the subscriptions' receipt, so the timeline's own messages start at index 2. The
 * fake in m_fake is replaced for each test and data row, so connection numbers and counts start
 * again from 0.
 */
#include "fake_worldpay.h"
#include "worldpay_test_client.h"

#include <QSignalSpy>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using Json = nlohmann::ordered_json;
using Exchange = FakeWorldpay::Exchange;
using Step = FakeWorldpayStep;

namespace {

// Three parts joined by dots, the same shape the registration test asks of an issued key.
const QString kKey = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjQxMDI0NDQ4MDB9.c2ln");
// The reference has to match the one in kAbortBody, and the sale test expects it back in the
// result and in the connection's record. The JSON is written without blanks, since the fake
// reports a body with blanks as out of shape.
const QString kSaleBody =
    QStringLiteral(R"({"paymentType":"sale","merchantTransactionReference":"GQLL7VDGZK",)"
                   R"("instruction":{"value":{"amount":1250},"paymentInstrument":{"type":"card/present"}}})");
const QString kAbortBody = QStringLiteral(R"({"merchantTransactionReference":"GQLL7VDGZK"})");
// Paired by index with the subscription ids in startSale, so a change of order here needs the same
// change there.
const QStringList kSaleDestinations{
    QStringLiteral("/client/v1/payment/notification"), QStringLiteral("/client/v1/payment/receipt"),
    QStringLiteral("/client/v1/payment/result"), QStringLiteral("/client/v1/payment/complete"),
    QStringLiteral("/client/v1/error")};

// The last argument turns exceptions off: a body that is empty or not JSON gives a discarded
// value, which is not an object and so ends up as "(none)" in field.
Json bodyJson(const QString& message)
{
    const QByteArray body = frameOf(message).body.toUtf8();
    return Json::parse(body.cbegin(), body.cend(), nullptr, false);
}

// The text at a JSON pointer of the message's body, "(none)" when there is none.
QString field(const QString& message, const char* pointer)
{
    const Json body = bodyJson(message);
    const Json::json_pointer at(pointer);
    // The order of the checks matters: a discarded body stops at the first, and the lookup by
    // pointer runs only once contains has found the path. A pointer such as /payments/0/outcome
    // goes through the first element of an array.
    if (!body.is_object() || !body.contains(at) || !body[at].is_string())
        return QStringLiteral("(none)");
    return QString::fromStdString(body[at].get<std::string>());
}

// A missing header reads as "(none)", which a failed comparison shows apart from a header that is
// there but empty.
QString header(const FakeStompFrame& frame, const char* name)
{
    return frame.header(QLatin1String(name)).value_or(QStringLiteral("(none)"));
}

// Tells which kind of message arrived, since startSale gives each destination its own id. Empty
// for a frame without the header, such as a RECEIPT.
QString subscriptionOf(const QString& message)
{
    return frameOf(message).header(QStringLiteral("subscription")).value_or(QString());
}

}  // namespace

// QtTest carries column values in a QVariant, so both types need declaring before addColumn and
// QFETCH use them, and at global scope, outside the namespace above.
Q_DECLARE_METATYPE(FakeWorldpayStep)
Q_DECLARE_METATYPE(FakeWorldpayTimeline)

class TestFakeWorldpay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registrationAnswersWithAnIssuedKey();
    void refreshRepliesAsScripted_data();
    void refreshRepliesAsScripted();
    void saleSendsNotificationsReceiptsResultAndComplete();
    void abortCancelsTheSaleUnlessCaptured_data();
    void abortCancelsTheSaleUnlessCaptured();
    void onePaypointOneSaleAtATime();
    void saleRunsOnAfterItsConnectionHasGone();
    void cardWaitEndsAtTheTerminalsTimeOut();
    void refreshRetiresThePresentedKey();
    void errorsComeAsScripted();
    void closeMidSaleIsThePeers();
    void framingOfTheFakesMessages_data();
    void framingOfTheFakesMessages();
    void duplicateReceiptsComeInOneMessage();
    void connectReplies();
    void refusedUpgradeIsA403();
    void heartbeatsAreCountedPerConnection();
    void queuedTimelinesServeConnectionsInOrder();
    void kioskMistakesAreViolations_data();
    void kioskMistakesAreViolations();
    void repeatedMessageIdIsAViolation();
    void messageWithoutSubscriptionIsNotSent();

private:
    // Opens a sale connection and sends the sale; returns once the subscriptions' receipt is in.
    std::unique_ptr<WorldpayTestClient> startSale();

    // Rebuilt by init, so a setting or timeline made in one test can't reach the next.
    std::unique_ptr<FakeWorldpay> m_fake;
};

// QtTest runs this before every test function and again for every data row. When listen fails
// here, the test's body is not run.
void TestFakeWorldpay::init()
{
    m_fake = std::make_unique<FakeWorldpay>();
    QVERIFY(m_fake->listen());
}

// Runs after the test function has returned, so the clients it held as locals are gone before the
// fake they were connected to.
void TestFakeWorldpay::cleanup()
{
    m_fake.reset();
}

// Returns null when the upgrade fails or a reply stays out, which callers check with QVERIFY. On
// success two messages are in and the sale has been sent but not waited for. The paypoint is T1 on
// each call, so two clients from here meet at the same terminal.
std::unique_ptr<WorldpayTestClient> TestFakeWorldpay::startSale()
{
    auto client = std::make_unique<WorldpayTestClient>(m_fake->url());
    if (!client->open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()))
        return nullptr;
    client->sendConnect(kKey);
    if (!client->waitForMessages(1))
        return nullptr;
    // Same order as kSaleDestinations. The tests tell the messages of a sale apart by these ids.
    const QStringList ids{QStringLiteral("sub-notification"), QStringLiteral("sub-receipt"), QStringLiteral("sub-result"),
                          QStringLiteral("sub-complete"), QStringLiteral("sub-error")};
    // Only the last subscription asks for a receipt. The frames go out in order on one connection,
    // so its receipt stands for the four before it as well, and the client sees one extra message
    // instead of five.
    for (qsizetype i = 0; i < ids.size(); ++i)
        client->subscribe(ids[i], kSaleDestinations[i], i == ids.size() - 1);
    if (!client->waitForMessages(2))
        return nullptr;
    // Sent after the receipt is in, because the fake records a SEND that comes earlier as a
    // violation.
    client->sendRequest(QStringLiteral("/v1/payment"), kSaleBody);
    return client;
}

void TestFakeWorldpay::registrationAnswersWithAnIssuedKey()
{
    WorldpayTestClient client(m_fake->url());
    // Opened without an authorization header, as a kiosk has no key until it has registered. The
    // record is checked for its absence further down.
    QVERIFY(client.open(QStringLiteral("T-100_a")));
    client.sendConnect();
    QVERIFY(client.waitForMessages(1));
    QCOMPARE(frameOf(client.messages[0]).command, QStringLiteral("CONNECTED"));

    client.subscribe(QStringLiteral("sub-reg"), QStringLiteral("/client/v1/pos/registration"), true);
    QVERIFY(client.waitForMessages(2));
    // Compared as a whole string: a STOMP frame ends with a NUL character, added here as QChar(0).
    QCOMPARE(client.messages[1], QStringLiteral("RECEIPT\nreceipt-id:sub-done\n\n") + QChar(0));

    client.sendRequest(QStringLiteral("/v1/pos/registration"),
                       QStringLiteral(R"({"pointOfSaleId":"POS-1","pointOfSaleReference":"Kiosk 1",)"
                                      R"("pointOfSaleActivationCode":"ACT-123"})"));
    QVERIFY(client.waitForMessages(3));
    const FakeStompFrame reply = frameOf(client.messages[2]);
    QCOMPARE(reply.command, QStringLiteral("MESSAGE"));
    QCOMPARE(header(reply, "subscription"), QStringLiteral("sub-reg"));
    // STOMP counts the length in bytes of UTF-8, which differs from the size of the QString once
    // the text leaves ASCII.
    QCOMPARE(header(reply, "content-length"), QString::number(reply.body.toUtf8().size()));
    QCOMPARE(m_fake->issuedKeys().size(), 1);
    QCOMPARE(field(client.messages[2], "/pointOfSaleLicenseKey"), m_fake->issuedKeys()[0]);
    // Two dots make three parts, the shape of a signed token.
    QVERIFY(m_fake->issuedKeys()[0].count(u'.') == 2);

    client.sendFrame(QStringLiteral("DISCONNECT"), {});
    client.socket.close(QWebSocketProtocol::CloseCodeNormal);
    // The close reaches the fake through the event loop, so it is polled for. The record is copied
    // only afterwards, when the DISCONNECT and the close code are in it.
    QTRY_VERIFY(!m_fake->connection(0).open);

    const FakeWorldpay::Connection record = m_fake->connection(0);
    QCOMPARE(record.path, QStringLiteral("/ipc-app/payment/T-100_a"));
    QCOMPARE(record.paypointReference, QStringLiteral("T-100_a"));
    QVERIFY(!record.authorization);
    QVERIFY(record.exchange == Exchange::registration);
    QCOMPARE(record.commands(), QStringList({"CONNECT", "SUBSCRIBE", "SEND", "DISCONNECT"}));
    QVERIFY(record.closedByKiosk);
    // 1000 is the WebSocket code for a normal closure, the one the client passed to close.
    QCOMPARE(record.closeCode, 1000);
    QCOMPARE(m_fake->violations(), QStringList());
}

// licenseKey wraps its text in the JSON of a real answer, while reply sends its text as it stands.
// The last three rows rely on that to script answers that hold no key.
void TestFakeWorldpay::refreshRepliesAsScripted_data()
{
    QTest::addColumn<FakeWorldpayStep>("reply");
    QTest::addColumn<QString>("body");

    QTest::newRow("a key") << Step::licenseKey(QStringLiteral("k.e.y")) << QStringLiteral(R"({"pointOfSaleLicenseKey":"k.e.y"})");
    QTest::newRow("an empty body") << Step::reply({}) << QString();
    QTest::newRow("not JSON") << Step::reply(QStringLiteral("<html>")) << QStringLiteral("<html>");
    QTest::newRow("no key") << Step::reply(QStringLiteral(R"({"status":"ok"})")) << QStringLiteral(R"({"status":"ok"})");
}

void TestFakeWorldpay::refreshRepliesAsScripted()
{
    QFETCH(FakeWorldpayStep, reply);
    QFETCH(QString, body);
    // The row's single step replaces the fake's default answer to a refresh.
    m_fake->setTimeline(Exchange::refresh, {reply});

    WorldpayTestClient client(m_fake->url());
    QVERIFY(client.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    client.sendConnect(kKey);
    client.subscribe(QStringLiteral("sub-refresh"), QStringLiteral("/client/v1/pos/registration/refresh"), true);
    // Nothing was waited for after CONNECT, so this covers both the CONNECTED reply and the
    // receipt.
    QVERIFY(client.waitForMessages(2));
    client.sendRequest(QStringLiteral("/v1/pos/registration/refresh"), QStringLiteral("{}"));
    QVERIFY(client.waitForMessages(3));

    const FakeStompFrame frame = frameOf(client.messages[2]);
    QCOMPARE(header(frame, "destination"), QStringLiteral("/client/v1/pos/registration/refresh"));
    QCOMPARE(header(frame, "subscription"), QStringLiteral("sub-refresh"));
    QCOMPARE(frame.body, body);
    // Recorded with its "Bearer " prefix, as the header came in.
    QCOMPARE(m_fake->connection(0).authorization.value_or(QString()), "Bearer " + kKey);
    QCOMPARE(m_fake->violations(), QStringList());
}

// Sets no timeline, so it pins the fake's default sale. Other tests script their own steps and
// won't notice when the default changes.
void TestFakeWorldpay::saleSendsNotificationsReceiptsResultAndComplete()
{
    const auto client = startSale();
    QVERIFY(client);
    // Two messages from the set-up plus six of the sale: two notifications, two receipts, the
    // result and the completion.
    QVERIFY(client->waitForMessages(8));

    QCOMPARE(field(client->messages[2], "/notificationText"), QStringLiteral("PRESENT CARD"));
    QCOMPARE(subscriptionOf(client->messages[2]), QStringLiteral("sub-notification"));
    QCOMPARE(field(client->messages[3], "/notificationText"), QStringLiteral("PROCESSING"));
    QCOMPARE(field(client->messages[4], "/type"), QStringLiteral("merchant"));
    QCOMPARE(field(client->messages[5], "/type"), QStringLiteral("customer"));
    // The receipt travels as base64 inside the JSON, which keeps its line breaks out of the body's
    // text.
    QCOMPARE(QByteArray::fromBase64(field(client->messages[5], "/content").toLatin1()),
             QByteArray("CUSTOMER COPY\nVISA ****1234\nAPPROVED"));
    QCOMPARE(subscriptionOf(client->messages[5]), QStringLiteral("sub-receipt"));
    QCOMPARE(subscriptionOf(client->messages[6]), QStringLiteral("sub-result"));
    QCOMPARE(field(client->messages[6], "/merchantTransactionReference"), QStringLiteral("GQLL7VDGZK"));
    QCOMPARE(field(client->messages[6], "/payments/0/outcome"), QStringLiteral("succeeded"));
    QCOMPARE(field(client->messages[6], "/payments/0/gatewayTransactionReference"), QStringLiteral("GW-REF-0001"));
    QCOMPARE(subscriptionOf(client->messages[7]), QStringLiteral("sub-complete"));

    QCOMPARE(m_fake->connection(0).merchantReference, QStringLiteral("GQLL7VDGZK"));
    QVERIFY(m_fake->connection(0).exchange == Exchange::sale);
    QCOMPARE(m_fake->violations(), QStringList());
}

// messagesBeforeAbort is a count that includes the two set-up messages; resultMessage is an index.
// In the first row CONNECTED, the receipt and PRESENT CARD make 3, the result then lands at index
// 3 and the completion at index 4, so 5 messages in all.
void TestFakeWorldpay::abortCancelsTheSaleUnlessCaptured_data()
{
    QTest::addColumn<FakeWorldpayTimeline>("timeline");
    QTest::addColumn<int>("messagesBeforeAbort");
    QTest::addColumn<int>("resultMessage");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("waiting for the card") << FakeWorldpayTimelines::saleWaitingForCard() << 3 << 3 << "cancelled";
    // The abort goes out long before the 5000 ms are over, so this hold must end just as one
    // without a time-out does.
    QTest::newRow("waiting for the card until the terminal's time-out")
        << FakeWorldpayTimeline{Step::notification(QStringLiteral("PRESENT CARD")), Step::holdUntilAbort().timingOutAfter(5000),
                                Step::result(QStringLiteral("succeeded"), QStringLiteral("GW")), Step::complete()}
        << 3 << 3 << "cancelled";
    // One more message comes between the abort and the result, which moves the result to index 4,
    // and the sale counts as taken in spite of the abort.
    QTest::newRow("the card comes as the abort does") << FakeWorldpayTimelines::saleTakingTheCardAsTheAbortArrives() << 3 << 4
                                                      << "succeeded";
    // The abort arrives while the result is still waiting out its 500 ms. A cancelled result must
    // take the place of the scripted one.
    QTest::newRow("busy before its result: answered at once")
        << FakeWorldpayTimeline{Step::notification(QStringLiteral("PRESENT CARD")),
                                Step::result(QStringLiteral("succeeded"), QStringLiteral("GW")).after(500), Step::complete()}
        << 3 << 3 << "cancelled";
    // The result has gone out before the abort, as message 2. The abort can no longer change it
    // and merely releases the hold, so the completion is the one message still to come.
    QTest::newRow("already captured") << FakeWorldpayTimeline{Step::result(QStringLiteral("succeeded"), QStringLiteral("GW")),
                                                              Step::holdUntilAbort(), Step::complete()}
                                      << 3 << 2 << "succeeded";
}

void TestFakeWorldpay::abortCancelsTheSaleUnlessCaptured()
{
    QFETCH(FakeWorldpayTimeline, timeline);
    QFETCH(int, messagesBeforeAbort);
    QFETCH(int, resultMessage);
    QFETCH(QString, outcome);
    m_fake->setTimeline(Exchange::sale, timeline);

    const auto client = startSale();
    QVERIFY(client);
    QVERIFY(client->waitForMessages(messagesBeforeAbort));
    // Gives a message that should not come time to show up; without the pause the count below
    // could pass too early.
    QTest::qWait(20);
    QCOMPARE(client->messages.size(), messagesBeforeAbort);

    client->sendRequest(QStringLiteral("/v1/payment/abort"), kAbortBody);
    // Index of the result, plus one to turn it into a count, plus one for the completion.
    QVERIFY(client->waitForMessages(resultMessage + 2));
    QVERIFY(m_fake->connection(0).aborted);
    QCOMPARE(field(client->messages[resultMessage], "/payments/0/outcome"), outcome);
    QCOMPARE(subscriptionOf(client->messages.last()), QStringLiteral("sub-complete"));
    // Outlasts the 500 ms step of the busy row, so a scripted result sent late, after the
    // cancelled one, would show in the count below.
    QTest::qWait(600);
    QCOMPARE(client->messages.size(), resultMessage + 2);
    // A cancelled sale must leave nothing captured, and in either case no sale may stay open on
    // the terminal.
    QCOMPARE(m_fake->capturedSaleCount(), outcome == QLatin1String("succeeded") ? 1 : 0);
    QCOMPARE(m_fake->openSaleCount(), 0);
    QCOMPARE(m_fake->violations(), QStringList());
}

// Every connection to a paypoint reaches the same terminal: a second sale while one is open is
// refused there, and taken on another paypoint.
void TestFakeWorldpay::onePaypointOneSaleAtATime()
{
    // A sale that waits for its card stays open for the whole test and keeps the terminal
    // occupied.
    m_fake->setTimeline(Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
    const auto first = startSale();
    QVERIFY(first);
    QVERIFY(first->waitForMessages(3));
    // The connection, CONNECT and subscriptions all succeed on a busy paypoint, so startSale
    // returns a client. The refusal comes as the answer to the sale, at index 2.
    const auto second = startSale();
    QVERIFY(second);
    QVERIFY(second->waitForMessages(3));
    QCOMPARE(subscriptionOf(second->messages[2]), QStringLiteral("sub-error"));
    QCOMPARE(field(second->messages[2], "/code"), QStringLiteral("TERMINAL_BUSY"));
    QCOMPARE(m_fake->violations().size(), 1);
    QVERIFY(m_fake->violations()[0].contains(QLatin1String("a second sale on paypoint T1")));
    // The refused sale is not listed, and the first one is still open and undisturbed.
    QCOMPARE(m_fake->sales().size(), 1);
    QCOMPARE(m_fake->openSaleCount(), 1);
}

// The terminal takes the card whether or not the kiosk still listens.
void TestFakeWorldpay::saleRunsOnAfterItsConnectionHasGone()
{
    // The 200 ms before the result leave time to drop the connection and see the sale still open
    // without it.
    m_fake->setTimeline(Exchange::sale, {Step::notification(QStringLiteral("PRESENT CARD")),
                                         Step::result(QStringLiteral("succeeded"), QStringLiteral("GW")).after(200),
                                         Step::complete()});
    const auto client = startSale();
    QVERIFY(client);
    QVERIFY(client->waitForMessages(3));
    // Drops the socket without a closing handshake, as a crash or a lost network would.
    client->socket.abort();
    QTRY_VERIFY(!m_fake->connection(0).open);
    QCOMPARE(m_fake->openSaleCount(), 1);
    QTRY_COMPARE(m_fake->capturedSaleCount(), 1);
    QCOMPARE(m_fake->openSaleCount(), 0);
    // The record of a closed connection stays readable and is still updated by the sale that began
    // on it.
    QVERIFY(m_fake->connection(0).captured);
}

// A terminal waiting for the card keeps the sale open once the kiosk's connection has gone, until
// its own time-out ends it with nothing taken.
void TestFakeWorldpay::cardWaitEndsAtTheTerminalsTimeOut()
{
    // The succeeded result after the hold must not be reached here: when the terminal's 3000 ms
    // run out, the sale ends as timed_out.
    m_fake->setTimeline(Exchange::sale, {Step::notification(QStringLiteral("PRESENT CARD")), Step::holdUntilAbort().timingOutAfter(3000),
                                         Step::result(QStringLiteral("succeeded"), QStringLiteral("GW")), Step::complete()});
    const auto client = startSale();
    QVERIFY(client);
    QVERIFY(client->waitForMessages(3));
    client->socket.abort();
    QTRY_VERIFY(!m_fake->connection(0).open);
    QCOMPARE(m_fake->openSaleCount(), 1);
    // The default limit of 5 seconds would leave little room above the 3 second time-out on a slow
    // machine, hence 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake->openSaleCount(), 0, 10000);
    QCOMPARE(m_fake->sales().first().outcome, QStringLiteral("timed_out"));
    QCOMPARE(m_fake->capturedSaleCount(), 0);
    // Losing the connection in the middle of a sale is not held against the kiosk.
    QCOMPARE(m_fake->violations(), QStringList());
}

// A refresh retires the key it presented: a connection that presents it again is refused.
void TestFakeWorldpay::refreshRetiresThePresentedKey()
{
    WorldpayTestClient refresh(m_fake->url());
    QVERIFY(refresh.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    refresh.sendConnect(kKey);
    refresh.subscribe(QStringLiteral("sub-refresh"), QStringLiteral("/client/v1/pos/registration/refresh"), true);
    QVERIFY(refresh.waitForMessages(2));
    refresh.sendRequest(QStringLiteral("/v1/pos/registration/refresh"), QStringLiteral("{}"));
    QVERIFY(refresh.waitForMessages(3));
    // Presenting the key for the refresh itself is no mistake. The violation counted further down
    // therefore belongs to the stale connection.
    QCOMPARE(m_fake->violations(), QStringList());

    WorldpayTestClient stale(m_fake->url());
    // The upgrade still succeeds with a retired key. The refusal comes one step later, as an ERROR
    // frame in answer to CONNECT.
    QVERIFY(stale.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    stale.sendConnect(kKey);
    QVERIFY(stale.waitForMessages(1));
    QCOMPARE(stale.messages[0], QStringLiteral("ERROR\nmessage:Access is denied\n\nAccess is denied") + QChar(0));
    QCOMPARE(m_fake->violations().size(), 1);

    // No timeline was set, so the refresh handed out a key of the fake's own. value(0) gives an
    // empty string instead of asserting if the list is empty.
    const QString issued = m_fake->issuedKeys().value(0);
    WorldpayTestClient fresh(m_fake->url());
    QVERIFY(fresh.open(QStringLiteral("T1"), "Bearer " + issued.toUtf8()));
    fresh.sendConnect(issued);
    QVERIFY(fresh.waitForMessages(1));
    // The same paypoint accepts the new key, which shows that the refusal above was about the key.
    QCOMPARE(frameOf(fresh.messages[0]).command, QStringLiteral("CONNECTED"));
}

void TestFakeWorldpay::errorsComeAsScripted()
{
    // The first step is an ordinary MESSAGE on the error subscription, the other two are STOMP
    // ERROR frames. Without a text the ERROR has neither a message header nor a body.
    m_fake->setTimeline(Exchange::sale, {Step::paymentError(QStringLiteral(R"({"code":"TERMINAL_BUSY"})")),
                                         Step::errorFrame(QStringLiteral("Access is denied"), QStringLiteral("denied")),
                                         Step::errorFrame(std::nullopt)});
    const auto client = startSale();
    QVERIFY(client);
    QVERIFY(client->waitForMessages(5));

    QCOMPARE(subscriptionOf(client->messages[2]), QStringLiteral("sub-error"));
    QCOMPARE(frameOf(client->messages[2]).body, QStringLiteral(R"({"code":"TERMINAL_BUSY"})"));
    QCOMPARE(client->messages[3], QStringLiteral("ERROR\nmessage:Access is denied\n\ndenied") + QChar(0));
    QCOMPARE(client->messages[4], QStringLiteral("ERROR\n\n") + QChar(0));
}

void TestFakeWorldpay::closeMidSaleIsThePeers()
{
    m_fake->setTimeline(Exchange::sale, {Step::notification(QStringLiteral("PRESENT CARD")), Step::close()});
    const auto client = startSale();
    QVERIFY(client);
    QVERIFY(client->waitForClose());
    // The CONNECTED reply, the receipt and the notification: what was sent before the close still
    // arrives.
    QCOMPARE(client->messages.size(), 3);
    QTRY_VERIFY(!m_fake->connection(0).open);
    // The counterpart of the registration test, where the client closes first and the flag is
    // true.
    QVERIFY(!m_fake->connection(0).closedByKiosk);
}

void TestFakeWorldpay::framingOfTheFakesMessages_data()
{
    QTest::addColumn<FakeWorldpayTimeline>("timeline");
    QTest::addColumn<bool>("crlf");
    QTest::addColumn<QStringList>("expected");

    // Takes the body from the step itself, so the expected text and its length follow when the
    // wording of a notification changes.
    const QString notification = Step::notification(QStringLiteral("A")).body;
    // The marker %1 stands for the number of the message on connection 0: fake-0-1 for the first,
    // fake-0-2 for the second. arg replaces the marker wherever it occurs, so the notification's
    // body must not hold one.
    const QString frame = QStringLiteral("MESSAGE\ndestination:/client/v1/payment/notification\n"
                                         "content-type:application/json\nsubscription:sub-notification\n"
                                         "message-id:fake-0-%1\ncontent-length:") +
                          QString::number(notification.toUtf8().size()) + QStringLiteral("\n\n") + notification + QChar(0);
    const QString first = frame.arg(1);
    const QString second = frame.arg(2);

    QTest::newRow("two frames in one message")
        << FakeWorldpayTimeline{Step::notification(QStringLiteral("A")).joinedWithNext(), Step::notification(QStringLiteral("A"))}
        << false << QStringList{first + second};
    // With an odd size the first part is the longer one: 11 characters split into 6 and 5.
    QTest::newRow("one frame over two messages")
        << FakeWorldpayTimeline{Step::notification(QStringLiteral("A")).splitInTwo()} << false
        << QStringList{first.left(first.size() - first.size() / 2), first.right(first.size() / 2)};
    QTest::newRow("CR LF line ends") << FakeWorldpayTimeline{Step::notification(QStringLiteral("A"))} << true
                                     << QStringList{QString(first).replace(u'\n', QStringLiteral("\r\n"))};
    // A STOMP heart-beat is a lone line feed without a NUL, and two of them must arrive as two
    // messages.
    QTest::newRow("server heart-beats") << FakeWorldpayTimeline{Step::heartbeat(), Step::heartbeat()} << false
                                        << QStringList{QStringLiteral("\n"), QStringLiteral("\n")};
    // Goes out exactly as written, with no headers added, which lets a test script frames that a
    // normal step would not produce.
    QTest::newRow("a raw message") << FakeWorldpayTimeline{Step::raw(QStringLiteral("CONNECTED\n\n") + QChar(0))} << false
                                   << QStringList{QStringLiteral("CONNECTED\n\n") + QChar(0)};
}

void TestFakeWorldpay::framingOfTheFakesMessages()
{
    QFETCH(FakeWorldpayTimeline, timeline);
    QFETCH(bool, crlf);
    QFETCH(QStringList, expected);
    m_fake->setTimeline(Exchange::sale, timeline);

    const auto client = startSale();
    QVERIFY(client);
    // Switched on after startSale, so the CONNECTED reply and the receipt keep plain line feeds
    // and just the timeline's messages change.
    m_fake->setCrlfLineEnds(crlf);
    QVERIFY(client->waitForMessages(2 + expected.size()));
    QTest::qWait(20);
    // Compares the whole rest of the list after the two set-up messages, so a message too many
    // fails as well as a wrong one.
    QCOMPARE(client->messages.mid(2), expected);
}

void TestFakeWorldpay::duplicateReceiptsComeInOneMessage()
{
    m_fake->setDuplicateReceipts(true);
    const auto client = startSale();
    QVERIFY(client);
    const QString receipt = QStringLiteral("RECEIPT\nreceipt-id:sub-done\n\n") + QChar(0);
    // Both receipts share one WebSocket message. The count therefore stays at two and startSale
    // works unchanged, but a client that reads one frame per message would miss the second.
    QCOMPARE(client->messages[1], receipt + receipt);
}

void TestFakeWorldpay::connectReplies()
{
    m_fake->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
    WorldpayTestClient denied(m_fake->url());
    QVERIFY(denied.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    denied.sendConnect(kKey);
    QVERIFY(denied.waitForMessages(1));
    QCOMPARE(denied.messages[0], QStringLiteral("ERROR\nmessage:Access is denied\n\nAccess is denied") + QChar(0));

    // The setting can be changed while the fake runs and applies to the connection opened next.
    m_fake->setConnectReply(FakeWorldpay::ConnectReply::silent);
    WorldpayTestClient silent(m_fake->url());
    QVERIFY(silent.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    silent.sendConnect(kKey);
    QSignalSpy frames(m_fake.get(), &FakeWorldpay::frameReceived);
    // Waits until the CONNECT has arrived. Without this, the silence checked below could just mean
    // that the fake hadn't read it yet.
    QVERIFY(frames.wait());
    QTest::qWait(50);
    QVERIFY(silent.messages.isEmpty());
}

void TestFakeWorldpay::refusedUpgradeIsA403()
{
    m_fake->setRefuseUpgrades(true);
    WorldpayTestClient client(m_fake->url());
    // The refusal happens in the HTTP handshake, before there is a WebSocket, so open itself fails
    // and the status shows up in the error text.
    QVERIFY(!client.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    QVERIFY2(client.errorString.contains(QLatin1String("403")), qPrintable(client.errorString));
    // A refused upgrade leaves no record, so later connections are numbered as if it had not
    // happened.
    QCOMPARE(m_fake->connectionCount(), 0);
}

void TestFakeWorldpay::heartbeatsAreCountedPerConnection()
{
    WorldpayTestClient first(m_fake->url());
    WorldpayTestClient second(m_fake->url());
    QVERIFY(first.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    QVERIFY(second.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    // Created before the first heart-beat is sent, so that none is missed in the total of 3 + 1 =
    // 4.
    QSignalSpy heartbeats(m_fake.get(), &FakeWorldpay::heartbeatReceived);
    for (int i = 0; i < 3; ++i)
        first.send(QStringLiteral("\n"));
    second.send(QStringLiteral("\n"));
    QTRY_COMPARE(heartbeats.count(), 4);
    QCOMPARE(m_fake->connection(0).heartbeats, 3);
    QCOMPARE(m_fake->connection(1).heartbeats, 1);
    // Heart-beats are kept among the raw messages too, and sending them before CONNECT is not a
    // violation.
    QCOMPARE(m_fake->connection(0).messages, QStringList({"\n", "\n", "\n"}));
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestFakeWorldpay::queuedTimelinesServeConnectionsInOrder()
{
    m_fake->setTimeline(Exchange::sale, {Step::result(QStringLiteral("first"))});
    // Added behind the timeline set above instead of replacing it.
    m_fake->queueTimeline(Exchange::sale, {Step::result(QStringLiteral("second"))});
    // Three connections meet two timelines: the first takes "first", the second takes "second",
    // and the third gets "second" again because the last timeline stays in use.
    for (const char* outcome : {"first", "second", "second"}) {
        const auto client = startSale();
        QVERIFY(client);
        QVERIFY(client->waitForMessages(3));
        QCOMPARE(field(client->messages[2], "/payments/0/outcome"), QString::fromLatin1(outcome));
    }
}

// Each row is a paypoint reference, an optional subprotocol, the raw messages to send, and a part
// of the violation text to look for. The frames are written out by hand so that a row can break
// one rule at a time.
void TestFakeWorldpay::kioskMistakesAreViolations_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QByteArray>("subprotocol");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("violation");

    const QString nul(QChar(0));
    // A well-formed CONNECT, with its headers in the order the fake expects. Rows reuse it to get
    // past this stage, or alter it to break a rule.
    const QString connect = QStringLiteral("CONNECT\naccept-version:1.0,1.1\nhost:127.0.0.1\nheart-beat:10000,10000\n\n") + nul;
    const QString subscribe = QStringLiteral("SUBSCRIBE\nid:sub-refresh\ndestination:/client/v1/pos/registration/refresh\n"
                                             "ack:auto\nreceipt:sub-done\n\n") + nul;
    // Takes the length as text and apart from the body, so a row can state a wrong one; the id is
    // open for the same reason.
    const auto send = [&nul](const QString& body, const QString& length, const QString& id) {
        return QStringLiteral("SEND\ndestination:/v1/pos/registration/refresh\ncontent-type:application/json\n"
                              "x-wp-correlation-id:0b6e4f5c-7f63-4a5e-9d57-1c4f7a7e3b10\nx-wp-message-id:") +
               id + QStringLiteral("\nx-wp-publisher-id:POS-1\ncontent-length:") + length + QStringLiteral("\n\n") + body +
               nul;
    };
    // A UUID of the random kind: its third group starts with 4, the version, and its fourth with
    // a, which is within the variant's range.
    const QString goodId = QStringLiteral("f0b2f1b7-3c1e-4d8f-a1b2-9c8d7e6f5a4b");

    // %20 is an escaped blank. The violation quotes the path still escaped, as it stood in the
    // request.
    QTest::newRow("a paypoint reference out of the alphabet")
        << QStringLiteral("T%201") << QByteArray() << QStringList{} << "upgrade path /ipc-app/payment/T%201 does not name a paypoint";
    // Ten letters, ten digits and the X make 21 characters, all of them plain letters or digits,
    // so it is the length that is refused.
    QTest::newRow("a paypoint reference of 21") << QStringLiteral("abcdefghij0123456789X") << QByteArray() << QStringList{}
                                                << "does not name a paypoint";
    QTest::newRow("a subprotocol") << QStringLiteral("T1") << QByteArray("v12.stomp") << QStringList{}
                                   << "upgrade asks for a subprotocol";
    QTest::newRow("CONNECT headers out of order")
        << QStringLiteral("T1") << QByteArray()
        << QStringList{QStringLiteral("CONNECT\nhost:127.0.0.1\naccept-version:1.0,1.1\nheart-beat:10000,10000\n\n") + nul}
        << "CONNECT headers are host,accept-version,heart-beat";
    QTest::newRow("CR LF from the kiosk") << QStringLiteral("T1") << QByteArray()
                                          << QStringList{QString(connect).replace(u'\n', QStringLiteral("\r\n"))}
                                          << "CR in a frame";
    QTest::newRow("two frames in one message") << QStringLiteral("T1") << QByteArray() << QStringList{connect + connect}
                                               << "message holds text after its NUL";
    // chopped(1) takes off the closing NUL and leaves the rest of the frame correct.
    QTest::newRow("no NUL") << QStringLiteral("T1") << QByteArray() << QStringList{connect.chopped(1)} << "message without NUL";
    // A blank ahead of the line feed makes it an ordinary message and not a heart-beat, so the
    // missing NUL is reported.
    QTest::newRow("a blank heart-beat") << QStringLiteral("T1") << QByteArray() << QStringList{QStringLiteral(" \n")}
                                        << "message without NUL";
    // The body {} takes 2 bytes while the header says 3.
    QTest::newRow("content-length in characters")
        << QStringLiteral("T1") << QByteArray() << QStringList{connect, subscribe, send(QStringLiteral("{}"), "3", goodId)}
        << "SEND content-length is \"3\", expected \"2\"";
    QTest::newRow("an id that is not a random UUID")
        << QStringLiteral("T1") << QByteArray()
        << QStringList{connect, subscribe, send(QStringLiteral("{}"), "2", QStringLiteral("1700000000123456"))}
        << "SEND ids are not random UUIDs";
    // The length of 3 is right for a body with a blank in it, so the shape of the body is the one
    // thing wrong.
    QTest::newRow("a body with blanks") << QStringLiteral("T1") << QByteArray()
                                        << QStringList{connect, subscribe, send(QStringLiteral("{ }"), "3", goodId)}
                                        << "body out of shape";
    // Leaves out SUBSCRIBE, so no receipt can have been sent when the SEND arrives.
    QTest::newRow("SEND before the receipt") << QStringLiteral("T1") << QByteArray()
                                             << QStringList{connect, send(QStringLiteral("{}"), "2", goodId)}
                                             << "SEND before the subscriptions' receipt";
    QTest::newRow("SUBSCRIBE before CONNECT") << QStringLiteral("T1") << QByteArray() << QStringList{subscribe}
                                              << "SUBSCRIBE before CONNECT";
    QTest::newRow("DISCONNECT with a receipt")
        << QStringLiteral("T1") << QByteArray() << QStringList{connect, QStringLiteral("DISCONNECT\nreceipt:77\n\n") + nul}
        << "DISCONNECT headers are receipt";
    QTest::newRow("a frame after DISCONNECT")
        << QStringLiteral("T1") << QByteArray() << QStringList{connect, QStringLiteral("DISCONNECT\n\n") + nul, subscribe}
        << "SUBSCRIBE after DISCONNECT";
    // The line has its colon but nothing in front of it.
    QTest::newRow("a header line without a name") << QStringLiteral("T1") << QByteArray()
                                                   << QStringList{QStringLiteral("CONNECT\n:x\n\n") + nul}
                                                   << "header line without a name";
}

void TestFakeWorldpay::kioskMistakesAreViolations()
{
    QFETCH(QString, reference);
    QFETCH(QByteArray, subprotocol);
    QFETCH(QStringList, messages);
    QFETCH(QString, violation);

    WorldpayTestClient client(m_fake->url());
    // Only the row with a subprotocol may fail to open; in the others a failed upgrade fails the
    // test. The fake has to record the connection either way, which the next line waits for.
    QVERIFY(client.open(reference, std::nullopt, subprotocol) || !subprotocol.isEmpty());
    QTRY_COMPARE(m_fake->connectionCount(), 1);
    for (const QString& message : messages) {
        client.send(message);
        // Lets the fake handle a message, and its answer come back, before the next one goes out.
        // Otherwise a SEND could leave before the receipt and add a violation of its own.
        QTest::qWait(10);
    }
    // Looks for the text among all violations, since one mistake may cause others. When it isn't
    // found, the failure prints the whole list.
    QTRY_VERIFY2(!m_fake->violations().filter(violation).isEmpty(), qPrintable(m_fake->violations().join(u'\n')));
}

void TestFakeWorldpay::repeatedMessageIdIsAViolation()
{
    WorldpayTestClient client(m_fake->url());
    QVERIFY(client.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    client.sendConnect(kKey);
    client.subscribe(QStringLiteral("sub-refresh"), QStringLiteral("/client/v1/pos/registration/refresh"), true);
    QVERIFY(client.waitForMessages(2));
    // Written out in full so that exactly the same text, message id included, can be sent twice.
    const QString send = QStringLiteral("SEND\ndestination:/v1/pos/registration/refresh\ncontent-type:application/json\n"
                                        "x-wp-correlation-id:0b6e4f5c-7f63-4a5e-9d57-1c4f7a7e3b10\n"
                                        "x-wp-message-id:f0b2f1b7-3c1e-4d8f-a1b2-9c8d7e6f5a4b\n"
                                        "x-wp-publisher-id:POS-1\ncontent-length:2\n\n{}") + QChar(0);
    client.send(send);
    client.send(send);
    // CONNECT, SUBSCRIBE and the two SENDs. Once the fourth frame is recorded, the violations can
    // be compared.
    QTRY_COMPARE(m_fake->connection(0).frames.size(), 4);
    // The second SEND breaks two rules at once, by its repeated id and by being a second request
    // on the connection, and they are reported in this order.
    QCOMPARE(m_fake->violations(),
             QStringList({"connection 0: message id sent twice: f0b2f1b7-3c1e-4d8f-a1b2-9c8d7e6f5a4b",
                          "connection 0: request sent twice on one connection"}));
}

void TestFakeWorldpay::messageWithoutSubscriptionIsNotSent()
{
    // The client subscribes to the refresh destination alone, so the notification has nowhere to
    // go, while the key after it does.
    m_fake->setTimeline(Exchange::refresh, {Step::notification(QStringLiteral("stray")), Step::newLicenseKey()});
    WorldpayTestClient client(m_fake->url());
    QVERIFY(client.open(QStringLiteral("T1"), "Bearer " + kKey.toUtf8()));
    client.sendConnect(kKey);
    client.subscribe(QStringLiteral("sub-refresh"), QStringLiteral("/client/v1/pos/registration/refresh"), true);
    QVERIFY(client.waitForMessages(2));
    client.sendRequest(QStringLiteral("/v1/pos/registration/refresh"), QStringLiteral("{}"));
    // CONNECTED, the receipt and the key. The notification was skipped without ending the
    // timeline, so index 2 already holds the refresh reply.
    QVERIFY(client.waitForMessages(3));
    QCOMPARE(subscriptionOf(client.messages[2]), QStringLiteral("sub-refresh"));
    QCOMPARE(m_fake->violations(),
             QStringList({"connection 0: no subscription for /client/v1/payment/notification when its message was due"}));
}

// Runs the tests with a QCoreApplication: sockets and timers need its event loop, but no display
// is needed.
QTEST_GUILESS_MAIN(TestFakeWorldpay)
#include "tst_fake_worldpay.moc"
