/*
 * Runs the registration and the refresh of a Worldpay licence key through WorldpayService against
 * a fake server, and checks the bytes sent, the key returned and the failure reported. init()
 * starts a new fake for every case and names its address in KIOSK_WORLDPAY_URL, which the service
 * connects to; a test sets the fake's behaviour first, then starts the exchange and afterwards
 * reads what the fake recorded. Failures are carried as exception pointers from failureOf() to
 * textOf() and hasKind(), so text and type can be checked apart.
 */
#include "await_task.h"
#include "console_capture.h"
#include "worldpay_test_clock.h"
#include "payments/worldpay/worldpay_error.h"
#include "payments/worldpay/worldpay_service.h"
#include "core/base/clock.h"
#include "core/base/transport_error.h"

#include "fake_tls.h"
#include "fake_worldpay.h"

#include <QTcpServer>
#include <QTest>

#include <memory>

using Exchange = FakeWorldpay::Exchange;
using Step = FakeWorldpayStep;

// Joins the kinds of two exception types for the test table: the first four are kinds of
// WorldpayError, network and timeout are kinds of TransportError. hasKind() maps them back.
enum class Failure { invalidReply, accessDenied, refused, connectionLost, network, timeout };
// Needed for a test data column of this type. The macro must stand outside any namespace, which is
// why the enum is not in the unnamed one below.
Q_DECLARE_METATYPE(Failure)

namespace {

const QString kNul(QChar(0));
const QString kActivationCode = QStringLiteral("ACT-5566-7788");
// A new one for every case: Worldpay never issues a key twice, and the kiosk remembers the ones a
// refresh has retired.
QString caseKey;

// The failure a task ends with, or none.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    // The task's result is dropped; what counts is whether it throws. The pointer keeps the
    // exception alive after the handler has ended, so it can be thrown again as often as a check
    // needs it.
    try {
        awaitTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

QString textOf(const std::exception_ptr& failure)
{
    // The pointer must not be null, as rethrowing a null one is undefined. Tests that expect a
    // failure therefore check the pointer, or its kind, before they rely on its text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Heart-beats are messages of a single line feed and depend on how long the connection stays open.
// Without them a frame's index in the list is fixed.
QStringList withoutHeartbeats(const QStringList& messages)
{
    QStringList result;
    for (const QString& message : messages) {
        if (message != QLatin1String("\n"))
            result.append(message);
    }
    return result;
}


// True if both the exception's type and its kind fit. An access denial that arrived as a
// TransportError would not count, nor would a timeout that arrived as a WorldpayError.
bool hasKind(const std::exception_ptr& failure, Failure expected)
{
    try {
        std::rethrow_exception(failure);
    } catch (const WorldpayError& error) {
        switch (expected) {
        case Failure::invalidReply: return error.kind() == WorldpayError::Kind::invalidReply;
        case Failure::accessDenied: return error.kind() == WorldpayError::Kind::accessDenied;
        case Failure::refused: return error.kind() == WorldpayError::Kind::refused;
        case Failure::connectionLost: return error.kind() == WorldpayError::Kind::connectionLost;
        // Network and timeout end here, for a WorldpayError is never the expected type for them.
        default: return false;
        }
    } catch (const TransportError& error) {
        return (expected == Failure::timeout && error.kind() == TransportError::Kind::Timeout) ||
               (expected == Failure::network && error.kind() == TransportError::Kind::Network);
    } catch (...) {
    }
    // Reached after the catch-all above: an exception of any other type matches no kind.
    return false;
}

}  // namespace

Q_DECLARE_METATYPE(FakeWorldpayTimeline)

class TestWorldpayKeyExchanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registrationFramesByteForByte();
    void refreshFramesByteForByte();
    void failures_data();
    void failures();
    void accessDeniedAtConnectOrUpgrade();
    void connectLimit();
    void refusedConnection();
    void repeatedReceiptSendsOneRequest();
    void closeAfterTheKeyChangesNothing();
    void crlfAndSplitRepliesAreRead();
    void settingsThatWouldBreakAFrameAreRefused_data();
    void settingsThatWouldBreakAFrameAreRefused();
    void credentialsNeverReachTheConsole();
    void refreshesTakeTurnsAndShareTheNewKey();

private:
    QCoro::Task<QString> registration();
    QCoro::Task<QString> refresh();

    // Held by pointer so that each case gets a new server and refusedConnection() can take it away
    // in the middle of a test.
    std::unique_ptr<FakeWorldpay> m_fake;
};

void TestWorldpayKeyExchanges::initTestCase()
{
    // Runs once before the first case, so the fake's certificate authority is named before any
    // connection is opened.
    qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
}

void TestWorldpayKeyExchanges::init()
{
    // The argument is the key's expiry in seconds since the epoch, here the start of 2100 UTC, so
    // the key does not run out during a test.
    caseKey = FakeWorldpay::makeLicenseKey(4'102'444'800);
    m_fake = std::make_unique<FakeWorldpay>();
    QVERIFY(m_fake->listen());
    qputenv("KIOSK_WORLDPAY_URL", m_fake->url().toString().toUtf8());
}

void TestWorldpayKeyExchanges::cleanup()
{
    // The clock is put back as well, because some cases speed it up and the next one must start at
    // the normal pace.
    m_fake.reset();
    Clock::reset();
}

QCoro::Task<QString> TestWorldpayKeyExchanges::registration()
{
    return WorldpayService::registerPointOfSale(QStringLiteral("INST-001"), kActivationCode, QStringLiteral("POS-1"),
                                                QStringLiteral("Front kiosk"), false);
}

QCoro::Task<QString> TestWorldpayKeyExchanges::refresh()
{
    return WorldpayService::refreshToken(caseKey, QStringLiteral("INST-001"), QStringLiteral("POS-1"), true);
}

void TestWorldpayKeyExchanges::registrationFramesByteForByte()
{
    const QString key = awaitTask(registration());
    QCOMPARE(key, m_fake->issuedKeys().value(0));
    // The key is returned to the caller without regard to whether the fake has seen the end of the
    // connection. Waiting for the close makes sure DISCONNECT and the close code are recorded
    // before they are compared.
    QTRY_VERIFY(!m_fake->connection(0).open);

    const FakeWorldpay::Connection connection = m_fake->connection(0);
    QCOMPARE(connection.path, QStringLiteral("/ipc-app/payment/INST-001"));
    // Registration is how the kiosk gets its first key, so there is none to present: no
    // Authorization header here and no x-wp-authorization in CONNECT.
    QVERIFY(!connection.authorization);
    const QStringList messages = withoutHeartbeats(connection.messages);
    // A wrong count ends the test here, so the indexes 0 to 3 below stay within the list.
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages[0], "CONNECT\naccept-version:1.0,1.1\nhost:127.0.0.1\nheart-beat:10000,10000\n\n" + kNul);
    QCOMPARE(messages[1], "SUBSCRIBE\nid:sub-reg\ndestination:/client/v1/pos/registration\nack:auto\nreceipt:sub-done\n\n" + kNul);
    // The correlation and message ids cannot be known beforehand. They are read from the frame
    // that was sent and put into the expected text, which checks their place and form but not
    // their values.
    const FakeStompFrame send = connection.framesOf(QStringLiteral("SEND")).value(0);
    const QString body =
        R"({"pointOfSaleId":"POS-1","pointOfSaleReference":"Front kiosk","pointOfSaleActivationCode":"ACT-5566-7788"})";
    // content-length counts the bytes of the body in UTF-8, not its characters. This body is plain
    // ASCII, so both are 106.
    QCOMPARE(messages[2], "SEND\ndestination:/v1/pos/registration\ncontent-type:application/json\nx-wp-correlation-id:" +
                              send.header("x-wp-correlation-id").value_or("") +
                              "\nx-wp-message-id:" + send.header("x-wp-message-id").value_or("") +
                              "\nx-wp-publisher-id:POS-1\ncontent-length:" + QString::number(body.toUtf8().size()) + "\n\n" +
                              body + kNul);
    QCOMPARE(messages[3], "DISCONNECT\n\n" + kNul);
    QVERIFY(connection.closedByKiosk);
    // 1000 is the WebSocket code for a normal closure.
    QCOMPARE(connection.closeCode, 1000);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpayKeyExchanges::refreshFramesByteForByte()
{
    // The key is passed with "Bearer " in front. The checks below want the prefix exactly once in
    // the Authorization header and not at all in the CONNECT frame. The ü shows that a POS id
    // outside ASCII reaches the publisher header unchanged.
    const QString key = awaitTask(WorldpayService::refreshToken(QStringLiteral("Bearer ") + caseKey, QStringLiteral("INST-001"),
                                                                QStringLiteral("POS-ü"), true));
    QCOMPARE(key, m_fake->issuedKeys().value(0));
    QTRY_VERIFY(!m_fake->connection(0).open);

    const FakeWorldpay::Connection connection = m_fake->connection(0);
    QCOMPARE(connection.authorization.value_or(""), "Bearer " + caseKey);
    const QStringList messages = withoutHeartbeats(connection.messages);
    QCOMPARE(messages.size(), 4);
    QCOMPARE(messages[0], "CONNECT\naccept-version:1.0,1.1\nhost:127.0.0.1\nheart-beat:10000,10000\nx-wp-authorization:" +
                              caseKey + "\n\n" + kNul);
    QCOMPARE(messages[1],
             "SUBSCRIBE\nid:sub-refresh\ndestination:/client/v1/pos/registration/refresh\nack:auto\nreceipt:sub-done\n\n" + kNul);
    const FakeStompFrame send = connection.framesOf(QStringLiteral("SEND")).value(0);
    QCOMPARE(messages[2], "SEND\ndestination:/v1/pos/registration/refresh\ncontent-type:application/json\nx-wp-correlation-id:" +
                              send.header("x-wp-correlation-id").value_or("") +
                              "\nx-wp-message-id:" + send.header("x-wp-message-id").value_or("") +
                              "\nx-wp-publisher-id:POS-ü\ncontent-length:2\n\n{}" + kNul);
    QCOMPARE(messages[3], "DISCONNECT\n\n" + kNul);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpayKeyExchanges::failures_data()
{
    QTest::addColumn<bool>("registering");
    QTest::addColumn<FakeWorldpayTimeline>("timeline");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Failure>("kind");

    // The two exchanges fail in the same ways but word some failures differently; these are the
    // texts that differ. The loop below turns each entry into the same eleven rows, 22 in all.
    const QList<std::tuple<bool, const char*, const char*, const char*, const char*, const char*>> texts{
        {true, "registration", "No license key in registration response", "Invalid registration response",
         "Connection closed without a license key",
         "TimeoutException: Worldpay server ignored the registration request. Please verify the activation code is valid and unused."},
        {false, "refresh", "No license key in refresh response", "Invalid refresh response",
         "Connection closed without a new license key", "TimeoutException: Worldpay token refresh timed out"},
    };
    for (const auto& [registering, name, noKey, invalid, closed, timeout] : texts) {
        // Names a row after its exchange, as in "refresh: an empty key". The name is captured
        // through an initialiser because capturing a structured binding directly is not allowed
        // before C++20.
        const auto row = [name = name](const char* what) -> QTestData& { return QTest::addRow("%s: %s", name, what); };
        row("a reply without a key") << registering << FakeWorldpayTimeline{Step::reply(R"({"status":"ok"})")} << noKey
                                     << Failure::invalidReply;
        row("an empty key") << registering << FakeWorldpayTimeline{Step::licenseKey("")} << noKey << Failure::invalidReply;
        row("an empty reply") << registering << FakeWorldpayTimeline{Step::reply("")} << invalid << Failure::invalidReply;
        row("a reply that is not JSON") << registering << FakeWorldpayTimeline{Step::reply("<html>busy</html>")} << invalid
                                        << Failure::invalidReply;
        // Valid JSON, but not an object that could hold a key, so it counts as invalid rather than
        // as a reply without one.
        row("a JSON list") << registering << FakeWorldpayTimeline{Step::reply("[]")} << invalid << Failure::invalidReply;
        // The message header gives the text; the body "x" must not show up in it.
        row("an ERROR frame denying access") << registering << FakeWorldpayTimeline{Step::errorFrame("Access is denied", "x")}
                                             << "Access is denied" << Failure::accessDenied;
        // Without a message header the body takes its place. The text contains 401, yet the kind
        // is refused: digits in a text do not make it an access denial.
        row("an ERROR frame without a message header")
            << registering << FakeWorldpayTimeline{Step::errorFrame(std::nullopt, "Paypoint 4013 unknown")}
            << "Paypoint 4013 unknown" << Failure::refused;
        row("an empty ERROR frame") << registering << FakeWorldpayTimeline{Step::errorFrame(std::nullopt)} << ""
                                    << Failure::refused;
        // An orderly close before the key is a WorldpayError, whereas the drop in the next row is
        // a TransportError of the network kind.
        row("the peer closes first") << registering << FakeWorldpayTimeline{Step::close()} << closed << Failure::connectionLost;
        row("the connection drops") << registering << FakeWorldpayTimeline{Step::drop()}
                                    << "SocketException: The remote host closed the connection" << Failure::network;
        // The empty timeline leaves the request unanswered, so the exchange ends by its own time
        // limit.
        row("no reply within 30 s") << registering << FakeWorldpayTimeline{} << timeout << Failure::timeout;
    }
}

void TestWorldpayKeyExchanges::failures()
{
    QFETCH(bool, registering);
    QFETCH(FakeWorldpayTimeline, timeline);
    QFETCH(QString, text);
    QFETCH(Failure, kind);
    m_fake->setTimeline(registering ? Exchange::registration : Exchange::refresh, timeline);
    // At 200 times the pace, the 30 seconds without a reply take about 150 real milliseconds.
    speedUpOnceConnected(*m_fake, 200);

    // The fake must know its timeline before this line, since calling registration() or refresh()
    // starts the exchange.
    const std::exception_ptr failure = failureOf(registering ? registration() : refresh());
    QVERIFY(failure);
    QCOMPARE(textOf(failure), text);
    QVERIFY(hasKind(failure, kind));
    // The connection is closed either way.
    QTRY_VERIFY(!m_fake->connection(0).open);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpayKeyExchanges::accessDeniedAtConnectOrUpgrade()
{
    m_fake->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
    std::exception_ptr failure = failureOf(refresh());
    QCOMPARE(textOf(failure), QStringLiteral("Access is denied"));
    // isAccessDeniedError() needs the exception object, not a pointer to it. The lambda throws it
    // again and returns a copy, which lives until the end of this statement.
    QVERIFY(WorldpayService::isAccessDeniedError(*[&] {
        try {
            std::rethrow_exception(failure);
        } catch (const WorldpayError& error) {
            return std::make_unique<WorldpayError>(error);
        }
    }()));
    // After the denial neither SUBSCRIBE nor SEND goes out, but the kiosk still takes its leave
    // with DISCONNECT.
    QTRY_COMPARE(m_fake->connection(0).commands(), QStringList({"CONNECT", "DISCONNECT"}));

    // Now the denial comes before any STOMP frame, as HTTP status 403 on the WebSocket upgrade. It
    // must give the same kind of failure.
    m_fake->setRefuseUpgrades(true);
    failure = failureOf(refresh());
    QVERIFY(hasKind(failure, Failure::accessDenied));
    QCOMPARE(textOf(failure), QStringLiteral("Access denied: Worldpay refused the connection (HTTP 403)"));
    // The one connection is that of the first refresh; the fake does not count a refused upgrade.
    QCOMPARE(m_fake->connectionCount(), 1);
}

void TestWorldpayKeyExchanges::connectLimit()
{
    // Takes the connection and never answers the TLS handshake.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // Replaces the address init() has set; the next init() sets it anew.
    qputenv("KIOSK_WORLDPAY_URL", QStringLiteral("wss://127.0.0.1:%1").arg(silent.serverPort()).toUtf8());
    // The clock can be sped up at once here, as no connection will ever be completed that a test
    // could wait for.
    Clock::setTimeScale(200);

    const std::exception_ptr failure = failureOf(refresh());
    QVERIFY(hasKind(failure, Failure::timeout));
    QCOMPARE(textOf(failure), QStringLiteral("TimeoutException: Worldpay connection timed out"));
}

void TestWorldpayKeyExchanges::refusedConnection()
{
    // The address is kept before the fake is destroyed, so that the kiosk calls a port on which
    // nothing listens any more.
    const QUrl url = m_fake->url();
    m_fake.reset();
    qputenv("KIOSK_WORLDPAY_URL", url.toString().toUtf8());
    const std::exception_ptr failure = failureOf(registration());
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError& error) {
        QVERIFY(error.kind() == TransportError::Kind::Network);
        // The connection was never made, so the failure must also say that nothing was sent; a
        // caller can tell this from a break after the request.
        QVERIFY(error.neverSent());
    } catch (...) {
        QFAIL("not a transport failure");
    }
}

void TestWorldpayKeyExchanges::repeatedReceiptSendsOneRequest()
{
    m_fake->setDuplicateReceipts(true);
    const QString key = awaitTask(refresh());
    QCOMPARE(key, m_fake->issuedKeys().value(0));
    QTRY_VERIFY(!m_fake->connection(0).open);
    // The receipt for the subscription is what lets the request go out. A second copy of it must
    // not send the request again.
    QCOMPARE(m_fake->connection(0).framesOf(QStringLiteral("SEND")).size(), 1);
    QCOMPARE(m_fake->violations(), QStringList());
}

void TestWorldpayKeyExchanges::closeAfterTheKeyChangesNothing()
{
    // Key and close arrive together. The key has settled the exchange, so the close must not turn
    // it into "Connection closed without a new license key".
    m_fake->setTimeline(Exchange::refresh, {Step::licenseKey(QStringLiteral("new.key")).joinedWithNext(), Step::close()});
    QCOMPARE(awaitTask(refresh()), QStringLiteral("new.key"));
}

void TestWorldpayKeyExchanges::crlfAndSplitRepliesAreRead()
{
    m_fake->setCrlfLineEnds(true);
    m_fake->setTimeline(Exchange::refresh, {Step::heartbeat(), Step::licenseKey(QStringLiteral("split.key")).splitInTwo()});
    QCOMPARE(awaitTask(refresh()), QStringLiteral("split.key"));
}

void TestWorldpayKeyExchanges::settingsThatWouldBreakAFrameAreRefused_data()
{
    QTest::addColumn<QString>("paypointRef");
    QTest::addColumn<QString>("posId");
    QTest::addColumn<QString>("key");

    // Qt Test calls this function before init() has made the case's caseKey, so the rows make a
    // key of their own.
    const QString key = FakeWorldpay::makeLicenseKey(4'102'444'800);
    // The reference becomes part of the path /ipc-app/payment/<reference>, where "T1/../x" would
    // lead to another place.
    QTest::newRow("a paypoint reference outside the alphabet") << "T1/../x" << "POS-1" << key;
    QTest::newRow("a POS id with a line break") << "T1" << "POS-1\ndestination:/v1/payment" << key;
    QTest::newRow("a licence key with a line break") << "T1" << "POS-1" << key + "\r\nX-Injected: 1";
}

void TestWorldpayKeyExchanges::settingsThatWouldBreakAFrameAreRefused()
{
    QFETCH(QString, paypointRef);
    QFETCH(QString, posId);
    QFETCH(QString, key);
    const std::exception_ptr failure = failureOf(WorldpayService::refreshToken(key, paypointRef, posId, false));
    try {
        std::rethrow_exception(failure);
    } catch (const WorldpayError& error) {
        QVERIFY(error.kind() == WorldpayError::Kind::invalidInput);
    } catch (...) {
        QFAIL("not refused as input");
    }
    // Gives a connection that was wrongly started the time to reach the fake; without the wait the
    // count could be 0 just because it is read too early.
    QTest::qWait(50);
    QCOMPARE(m_fake->connectionCount(), 0);
}

void TestWorldpayKeyExchanges::credentialsNeverReachTheConsole()
{
    ConsoleCapture console;
    const QString registered = awaitTask(registration());
    // A refresh that fails, to cover what is logged about a reply without a key. It does not
    // retire the key, so the next refresh can present it again.
    m_fake->setTimeline(Exchange::refresh, {Step::reply(R"({"status":"ok"})")});
    failureOf(WorldpayService::refreshToken(registered, QStringLiteral("INST-001"), QStringLiteral("POS-1"), false));
    m_fake->setTimeline(Exchange::refresh, {Step::newLicenseKey()});
    const QString refreshed = awaitTask(WorldpayService::refreshToken(registered, QStringLiteral("INST-001"), QStringLiteral("POS-1"), false));
    // Connection 2 is the third: registration was 0 and the failed refresh 1.
    QTRY_VERIFY(!m_fake->connection(2).open);

    const QStringList lines = ConsoleCapture::lines();
    QVERIFY(lines.filter(QStringLiteral("[Worldpay] register ← license key received (length ")).size() == 1);
    // Shows that something was logged with its content left out. On an empty console the search
    // for secrets below would pass without proving anything.
    QVERIFY(!lines.filter(QStringLiteral("(left out, ")).isEmpty());
    // The last entry is the part of the key between its first and second dot, so that a piece of
    // the key in the log is found as well as the whole.
    for (const QString& secret : {kActivationCode, registered, refreshed, registered.section(u'.', 1, 1)}) {
        const QStringList leaks = lines.filter(secret);
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u'\n')));
    }
}

// Two refreshes of one key at once: the second waits for the first and takes its new key, for the
// key it would present has been retired.
void TestWorldpayKeyExchanges::refreshesTakeTurnsAndShareTheNewKey()
{
    m_fake->setTimeline(Exchange::refresh, {Step::newLicenseKey().after(200)});
    // A QCoro task runs from the moment it is called, so both refreshes are under way before the
    // first is awaited. The delayed reply keeps the first one busy meanwhile.
    QCoro::Task<QString> first = refresh();
    QCoro::Task<QString> second = refresh();
    const QString firstKey = awaitTask(std::move(first));
    const QString secondKey = awaitTask(std::move(second));
    QCOMPARE(m_fake->issuedKeys(), QStringList{firstKey});
    QCOMPARE(secondKey, firstKey);
    // The second refresh made no connection at all; it got its key from the first.
    QCOMPARE(m_fake->connectionCount(), 1);
    QCOMPARE(m_fake->violations(), QStringList());
}

QTEST_GUILESS_MAIN(TestWorldpayKeyExchanges)
#include "tst_worldpay_key_exchanges.moc"
