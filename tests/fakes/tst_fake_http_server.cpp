/*
 * Drives a FakeHttpServer over real loopback connections and checks both what the client gets back
 * and what the server recorded in its journal. init() builds a server with a few routes and a
 * client aimed at its origin; a test then adds faults, routes or a rewrite, sends requests and
 * compares the outcome. Tests that depend on exact bytes or on timing inside a request bypass
 * LoopbackClient and use rawExchange or a QTcpSocket. Each slot ending in _data supplies the rows
 * for the slot named without that suffix.
 */
#include "fake_http_server.h"
#include "fake_tls.h"
#include "loopback_client.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;

// Qt Test calls init() and cleanup() around every test function, and around every row of a
// data-driven one. Routes, faults and journal entries therefore can't leak from one test or row
// into the next, and a test may rely on the journal starting empty.
class TestFakeHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routesByMethodAndPath_data();
    void routesByMethodAndPath();
    void faultLapsesAfterItsCount();
    void faultsForOnePathQueueInOrder();
    void faultOnAPrefixCoversThePathsBelow();
    void faultPicksTheRequestsItsMatchNames();
    void answeredOnlyWhenTheAnswerLeaves();
    void lostAnswerStillRunsTheRoute();
    void lostReplyStillRunsTheRoute();
    void journalRecordsTheRequest();
    void queryIsDecodedLikeAForm_data();
    void queryIsDecodedLikeAForm();
    void journalCanBeCleared();
    void pipelinedRequestsOnOneConnectionAreAnsweredInOrder();
    void unreadableRequestIsRefused();
    void chunkedBodyIsJoined_data();
    void chunkedBodyIsJoined();
    void bodyWaitsForContinue();
    void servesTls_data();
    void servesTls();
    void brokenTransportsFailTheExchange_data();
    void brokenTransportsFailTheExchange();
    void bodyThatNeverEndsKeepsComing();
    void rewriteTurnsEveryAnswer();

private:
    std::unique_ptr<FakeHttpServer> m_server;
    std::unique_ptr<LoopbackClient> m_client;
};

void TestFakeHttpServer::init()
{
    m_server = std::make_unique<FakeHttpServer>();
    m_server->route("GET", "/things", [](const FakeHttpRequest&) {
        return FakeHttpReply::json(200, {{"things", Json::array({1, 2})}});
    });
    // Echoes the parsed body, so {"n":1} comes back as {"received":{"n":1}} and a test can tell
    // from the reply alone that the body arrived whole.
    m_server->route("POST", "/things", [](const FakeHttpRequest& request) {
        return FakeHttpReply::json(201, {{"received", request.json}});
    });
    // The trailing slash makes this a prefix route: it answers "/files/a/b.txt", while "/things"
    // above doesn't answer "/things/1". Returning the path shows which one reached the handler.
    m_server->route("GET", "/files/", [](const FakeHttpRequest& request) {
        return FakeHttpReply{200, "text/plain", request.path.toUtf8()};
    });
    // Has to succeed before origin() is read, since the client takes its address from there. On
    // failure QVERIFY leaves init() early and Qt Test skips the test function, so no test runs
    // with a null m_client.
    QVERIFY(m_server->listen());
    m_client = std::make_unique<LoopbackClient>(m_server->origin());
}

void TestFakeHttpServer::cleanup()
{
    // Reverse of the order in init(): the client goes while the server it talks to still exists.
    m_client.reset();
    m_server.reset();
}

// Bodies are compared as exact bytes, so spacing and key order count. An unmatched path and an
// unmatched method both give the same 404 with a JSON message.
void TestFakeHttpServer::routesByMethodAndPath_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("a route answers") << QByteArray("GET") << "/things" << 200 << QByteArray(R"({"things":[1,2]})");
    QTest::newRow("the same path with another method") << QByteArray("POST") << "/things" << 201
                                                       << QByteArray(R"({"received":{"n":1}})");
    QTest::newRow("a path below a prefix route") << QByteArray("GET") << "/files/a/b.txt" << 200
                                                 << QByteArray("/files/a/b.txt");
    QTest::newRow("an unknown path") << QByteArray("GET") << "/nothing" << 404 << QByteArray(R"({"message":"Not Found"})");
    QTest::newRow("a known path with an unknown method") << QByteArray("DELETE") << "/things" << 404
                                                         << QByteArray(R"({"message":"Not Found"})");
    QTest::newRow("a path that only begins like an exact route") << QByteArray("GET") << "/things/1" << 404
                                                                 << QByteArray(R"({"message":"Not Found"})");
}

void TestFakeHttpServer::routesByMethodAndPath()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    const LoopbackReply reply = m_client->send(method, target, method == "POST" ? QByteArray(R"({"n":1})") : QByteArray());

    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
}

void TestFakeHttpServer::faultLapsesAfterItsCount()
{
    // The count of 2 covers the first two requests; the third finds no fault left and reaches the
    // route.
    m_server->injectFault("/things", FakeFault::answer(FakeHttpReply::json(503, {{"message", "busy"}})), 2);

    QCOMPARE(m_client->send("GET", "/things").status, 503);
    QCOMPARE(m_client->send("GET", "/things").status, 503);
    QCOMPARE(m_client->send("GET", "/things").status, 200);
}

// Both faults match the same path, and the second waits until the first has used up its count:
// 500, then 502, then the route's own 200.
void TestFakeHttpServer::faultsForOnePathQueueInOrder()
{
    m_server->injectFault("/things", FakeFault::answer(FakeHttpReply::json(500, {})), 1);
    m_server->injectFault("/things", FakeFault::malformed(502), 1);

    QCOMPARE(m_client->send("GET", "/things").status, 500);
    const LoopbackReply malformed = m_client->send("GET", "/things");
    QCOMPARE(malformed.status, 502);
    // The 502 status still arrives intact; it is the body that can't be parsed, which the JSON
    // library reports as a discarded value.
    QVERIFY(malformed.json().is_discarded());
    QCOMPARE(m_client->send("GET", "/things").status, 200);
}

void TestFakeHttpServer::faultOnAPrefixCoversThePathsBelow()
{
    // Without a count the fault doesn't lapse after one request. It hits both paths below the
    // prefix and lasts until clearFaults().
    m_server->injectFault("/files/", FakeFault::answer(FakeHttpReply::json(500, {})));

    QCOMPARE(m_client->send("GET", "/files/a.txt").status, 500);
    QCOMPARE(m_client->send("GET", "/files/b/c.txt").status, 500);
    QCOMPARE(m_client->send("GET", "/things").status, 200);
    m_server->clearFaults();
    QCOMPARE(m_client->send("GET", "/files/a.txt").status, 200);
}

void TestFakeHttpServer::faultPicksTheRequestsItsMatchNames()
{
    m_server->injectFault([](const FakeHttpRequest& request) { return request.method == "POST"; },
                          FakeFault::answer(FakeHttpReply::json(409, {})), 1);

    // A request the match rejects doesn't use up the count: the GET passes, the first POST still
    // takes the single 409, and the next POST gets 201.
    QCOMPARE(m_client->send("GET", "/things").status, 200);
    QCOMPARE(m_client->send("POST", "/things", "{}").status, 409);
    QCOMPARE(m_client->send("POST", "/things", "{}").status, 201);
}

void TestFakeHttpServer::answeredOnlyWhenTheAnswerLeaves()
{
    QStringList answered;
    connect(m_server.get(), &FakeHttpServer::answered, this,
            [&answered](const FakeHttpRequest& request) { answered << QString::fromLatin1(request.method); });
    m_server->injectFault("/things", FakeFault::answerLost(), 1);

    QNetworkReply* lost = m_client->start("GET", "/things");
    // Wait until the GET has been recorded before sending the POST. Both go to "/things", so a
    // POST that arrived first would take the one lost answer itself.
    QTRY_COMPARE(m_server->journal().size(), 1);
    QCOMPARE(m_client->send("POST", "/things", "{}").status, 201);

    // The GET is in the journal but was never signalled, which sets the journal (requests
    // received) apart from answered (answers sent).
    QCOMPARE(answered, QStringList{"POST"});
    lost->abort();
    LoopbackClient::finish(lost);
}

void TestFakeHttpServer::lostAnswerStillRunsTheRoute()
{
    int runs = 0;
    m_server->route("POST", "/orders", [&runs](const FakeHttpRequest&) {
        ++runs;
        return FakeHttpReply::json(201, {});
    });
    m_server->injectFault("/orders", FakeFault::answerLost(), 1);

    // start() returns at once, whereas a call that waits for the reply would hang on an answer
    // that doesn't come. The loop below then waits for the route to run.
    QNetworkReply* lost = m_client->start("POST", "/orders", R"({"n":1})");
    QTRY_COMPARE(runs, 1);
    QVERIFY(!lost->isFinished());
    // Nothing else would end this request; abort() makes the reply finish before it is handed to
    // finish().
    lost->abort();
    LoopbackClient::finish(lost);

    QCOMPARE(m_client->send("POST", "/orders", R"({"n":2})").status, 201);
    QCOMPARE(runs, 2);
}

void TestFakeHttpServer::lostReplyStillRunsTheRoute()
{
    int created = 0;
    m_server->route("POST", "/orders", [&created](const FakeHttpRequest&) {
        ++created;
        return FakeHttpReply::json(201, {});
    });
    m_server->injectFault("/orders", FakeFault::replyLost());

    const LoopbackReply reply = m_client->send("POST", "/orders", R"({"n":1})");

    QCOMPARE(reply.status, 0);
    QVERIFY(reply.error != QNetworkReply::NoError);
    // The fault has no count and the client may repeat a request whose connection dropped, so the
    // exact number of runs is left open. What must hold is that each recorded request ran the
    // route once.
    QVERIFY(created >= 1);
    QCOMPARE(created, m_server->journal().size());
}

void TestFakeHttpServer::journalRecordsTheRequest()
{
    m_client->send("POST", "/things?page=2&name=Fish%20%26%20Chips", R"({"code":"ab c","n":[1,2.5]})",
                   {{"Authorization", "Bearer secret-token"}, {"X-Device", "kiosk-7"}});

    const QList<FakeHttpRequest> journal = m_server->journal();
    QCOMPARE(journal.size(), 1);
    const FakeHttpRequest& request = journal.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QString("/things"));
    // The target keeps the raw bytes while path and query are split and decoded. The query is
    // split before decoding, so the %26 inside "Fish%20%26%20Chips" yields one value and not a
    // third pair.
    QCOMPARE(request.target, QByteArray("/things?page=2&name=Fish%20%26%20Chips"));
    const QList<std::pair<QString, QString>> query = {{"page", "2"}, {"name", "Fish & Chips"}};
    QCOMPARE(request.query, query);
    // Header names are looked up without regard to case, and a missing header gives an empty
    // value.
    QCOMPARE(request.header("authorization"), QByteArray("Bearer secret-token"));
    QCOMPARE(request.header("X-DEVICE"), QByteArray("kiosk-7"));
    QCOMPARE(request.header("X-Missing"), QByteArray());
    QCOMPARE_JSON(request.json, Json({{"code", "ab c"}, {"n", {1, 2.5}}}));
    // The JSON library treats 1 and 1.0 as equal, so the comparison above wouldn't notice an
    // integer that had turned into a float.
    QVERIFY(request.json["n"][0].is_number_integer());
}

void TestFakeHttpServer::queryIsDecodedLikeAForm_data()
{
    QTest::addColumn<QString>("encodedQuery");
    QTest::addColumn<QString>("value");

    // Pluses must turn into spaces before percent-decoding. The other way round, "1%2B1" would
    // become "1+1" and then "1 1".
    QTest::newRow("an encoded plus stays a plus") << "q=1%2B1" << "1+1";
    QTest::newRow("an encoded ampersand stays in its value") << "q=salt%26vinegar" << "salt&vinegar";
    QTest::newRow("an encoded space") << "q=spicy%20wings" << "spicy wings";
    QTest::newRow("a bare plus is a space, as the backend reads it") << "q=spicy+wings" << "spicy wings";
    QTest::newRow("all three together") << "q=%20a%2Bb%20%26%20c%20" << " a+b & c ";
    QTest::newRow("text beyond ASCII") << "q=jalape%C3%B1os" << QString::fromUtf8("jalapeños");
}

void TestFakeHttpServer::queryIsDecodedLikeAForm()
{
    QFETCH(QString, encodedQuery);
    QFETCH(QString, value);

    // The second parameter shows where the first one ends: "salt%26vinegar" must stay whole, while
    // the literal ampersand before "after" must split, giving exactly two pairs.
    m_client->send("GET", "/things?" + encodedQuery + "&after=1");

    const FakeHttpRequest request = m_server->journal().first();
    QCOMPARE(request.queryValue(u"q"), std::optional<QString>(value));
    QCOMPARE(request.queryValue(u"after"), std::optional<QString>("1"));
    QCOMPARE(request.query.size(), 2);
}

// The request sent after clearing is the only one left, and it also shows that a request answered
// with 404 is recorded.
void TestFakeHttpServer::journalCanBeCleared()
{
    m_client->send("GET", "/things");
    m_server->clearJournal();
    m_client->send("GET", "/nothing");

    QCOMPARE(m_server->journal().size(), 1);
    QCOMPARE(m_server->journal().first().path, QString("/nothing"));
}

void TestFakeHttpServer::pipelinedRequestsOnOneConnectionAreAnsweredInOrder()
{
    // Delays only the first answer. The other two requests are already on the connection by then
    // and could overtake it if the server didn't keep the order.
    m_server->injectFault("/things", FakeFault::delayed(std::chrono::milliseconds(50)), 1);
    const QByteArray answer = rawExchange(m_server->port(),
                                          "GET /things HTTP/1.1\r\nHost: a\r\n\r\n"
                                          "POST /things HTTP/1.1\r\nHost: a\r\nContent-Length: 7\r\n\r\n{\"n\":2}"
                                          "GET /files/x HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");

    const qsizetype first = answer.indexOf("HTTP/1.1 200 OK");
    const qsizetype second = answer.indexOf("HTTP/1.1 201 Created");
    // The search starts at the 201 because the first and third answers share a status line. A
    // missing answer gives -1, which breaks the ordering check below.
    const qsizetype third = answer.indexOf("HTTP/1.1 200 OK", second);
    QVERIFY2(first >= 0 && first < second && second < third, answer.constData());
    QVERIFY(answer.contains(R"({"received":{"n":2}})"));
    QVERIFY(answer.endsWith("/files/x"));
    QCOMPARE(m_server->journal().size(), 3);
}

void TestFakeHttpServer::unreadableRequestIsRefused()
{
    const QByteArray answer = rawExchange(m_server->port(), "HELLO\r\n\r\n");

    QVERIFY2(answer.startsWith("HTTP/1.1 400 Bad Request"), answer.constData());
    QVERIFY(m_server->journal().isEmpty());
}

void TestFakeHttpServer::chunkedBodyIsJoined_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("chunks");
    QTest::addColumn<QByteArray>("answer");

    // The sizes count bytes: 3 for {"n and 4 for ":3}, which join into the 7 bytes {"n":3}.
    QTest::newRow("two chunks") << QByteArray("chunked") << QByteArray("3\r\n{\"n\r\n4\r\n\":3}\r\n0\r\n\r\n")
                                << QByteArray("HTTP/1.1 201 Created");
    // Covers three allowances: the coding name in another case, text after the semicolon in a size
    // line, and a trailer line between the zero chunk and the closing blank line.
    QTest::newRow("a size with an extension, and a trailer")
        << QByteArray("Chunked") << QByteArray("7;name=value\r\n{\"n\":3}\r\n0\r\nChecksum: 1\r\n\r\n")
        << QByteArray("HTTP/1.1 201 Created");
    QTest::newRow("a size that is not hexadecimal") << QByteArray("chunked") << QByteArray("zz\r\n{\"n\":3}\r\n0\r\n\r\n")
                                                    << QByteArray("HTTP/1.1 400 Bad Request");
    // Size 2 covers only the first two bytes of the body, so the line break due after them is
    // missing and the request is refused.
    QTest::newRow("a chunk longer than its size") << QByteArray("chunked") << QByteArray("2\r\n{\"n\":3}\r\n0\r\n\r\n")
                                                  << QByteArray("HTTP/1.1 400 Bad Request");
    QTest::newRow("another transfer coding") << QByteArray("gzip") << QByteArray("7\r\n{\"n\":3}\r\n0\r\n\r\n")
                                             << QByteArray("HTTP/1.1 400 Bad Request");
}

void TestFakeHttpServer::chunkedBodyIsJoined()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, chunks);
    QFETCH(QByteArray, answer);

    const QByteArray exchanged = rawExchange(
        m_server->port(), "POST /things HTTP/1.1\r\nHost: a\r\nConnection: close\r\nTransfer-Encoding: " + encoding + "\r\n\r\n" + chunks);

    QVERIFY2(exchanged.startsWith(answer), exchanged.constData());
    // A refused row has no echoed body to check, and first() must not be called on an empty
    // journal.
    if (answer.contains("201")) {
        QVERIFY(exchanged.endsWith(R"({"received":{"n":3}})"));
        QCOMPARE(m_server->journal().first().body, QByteArray(R"({"n":3})"));
    }
}

// A client that asks first sends its body only once the server said "100 Continue".
void TestFakeHttpServer::bodyWaitsForContinue()
{
    QTcpSocket socket;
    QByteArray answer;
    connect(&socket, &QTcpSocket::readyRead, this, [&socket, &answer] { answer += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    // The socket buffers what is written while it is still connecting; the bytes leave once the
    // event loop runs inside the QTRY macro below.
    socket.write("POST /things HTTP/1.1\r\nHost: a\r\nExpect: 100-continue\r\nContent-Length: 7\r\n\r\n");

    QTRY_COMPARE(answer, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    // The headers alone don't make a journal entry; the request counts only when its 7 announced
    // bytes are in.
    QVERIFY(m_server->journal().isEmpty());
    socket.write(R"({"n":4})");
    QTRY_VERIFY2(answer.endsWith(R"({"received":{"n":4}})"), answer.constData());
    QCOMPARE(answer.count("100 Continue"), 1);
}

void TestFakeHttpServer::servesTls_data()
{
    QTest::addColumn<bool>("selfSigned");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    QTest::addColumn<int>("status");

    QTest::newRow("signed by the test authority the client trusts") << false << QNetworkReply::NoError << 200;
    // Status 0 means no HTTP answer arrived, because the handshake failed first.
    QTest::newRow("self-signed is refused") << true << QNetworkReply::SslHandshakeFailedError << 0;
}

void TestFakeHttpServer::servesTls()
{
    QFETCH(bool, selfSigned);
    QFETCH(QNetworkReply::NetworkError, error);
    QFETCH(int, status);

    // Needs its own server, because the one from init() is already listening without a
    // certificate. Port 0 lets the system choose a free port.
    FakeHttpServer server;
    server.route("GET", "/things", [](const FakeHttpRequest&) { return FakeHttpReply::json(200, {}); });
    QVERIFY(server.listen(0, selfSigned ? FakeTls::selfSigned() : FakeTls::signedByAuthority()));
    QCOMPARE(server.origin().scheme(), QString("https"));
    // A copy, so the added authority applies to this client alone and not to the process-wide
    // default. Both rows trust it; the self-signed certificate fails because that authority didn't
    // sign it.
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.addCaCertificate(FakeTls::authority());

    const LoopbackReply reply = LoopbackClient(server.origin(), trust).send("GET", "/things");

    QCOMPARE(reply.error, error);
    QCOMPARE(reply.status, status);
}

// Lets a FakeFault be stored in a test data column. It has to stand before the first addColumn or
// QFETCH that uses the type.
Q_DECLARE_METATYPE(FakeFault)

void TestFakeHttpServer::brokenTransportsFailTheExchange_data()
{
    QTest::addColumn<FakeFault>("fault");
    QTest::newRow("an answer cut short") << FakeFault::truncated();
    QTest::newRow("bytes that are not HTTP") << FakeFault::garbage();
}

void TestFakeHttpServer::brokenTransportsFailTheExchange()
{
    QFETCH(FakeFault, fault);
    // No count is given, so a request the client repeats by itself meets the same fault and can't
    // succeed on a second try.
    m_server->injectFault("/things", fault);
    QVERIFY(m_client->send("GET", "/things").error != QNetworkReply::NoError);
}

void TestFakeHttpServer::bodyThatNeverEndsKeepsComing()
{
    m_server->injectFault("/things", FakeFault::endless(), 1);
    QTcpSocket socket;
    QByteArray received;
    connect(&socket, &QTcpSocket::readyRead, [&socket, &received] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, m_server->port());
    socket.write("GET /things HTTP/1.1\r\nHost: x\r\n\r\n");
    // The body has no end to wait for, so passing 262144 bytes stands as proof that it keeps
    // flowing. A client waiting for a complete reply would never return here.
    QTRY_VERIFY(received.size() > 256 * 1024);
    QVERIFY(received.startsWith("HTTP/1.1 200 OK\r\n"));
    // With no announced length, the receiver can't tell from the headers where the body stops.
    QVERIFY(!received.contains("Content-Length"));
}

void TestFakeHttpServer::rewriteTurnsEveryAnswer()
{
    // The rewrite gets the reply the route produced and returns what to send instead. Only the
    // status is changed here, so the route's JSON body must come through untouched.
    m_server->setRewrite([](const FakeHttpRequest&, FakeHttpReply reply) {
        reply.status = 418;
        return FakeFault::answer(reply);
    });
    m_server->injectFault("/things", FakeFault::answer(FakeHttpReply::json(500, {})), 1);

    // An answer from an injected fault bypasses the rewrite: it stays 500 and doesn't become 418.
    // The next request reaches the route and is rewritten.
    QCOMPARE(m_client->send("GET", "/things").status, 500);
    const LoopbackReply rewritten = m_client->send("GET", "/things");
    QCOMPARE(rewritten.status, 418);
    QCOMPARE_JSON(rewritten.json(), Json({{"things", Json::array({1, 2})}}));
    // An empty function switches the rewrite off again.
    m_server->setRewrite({});
    QCOMPARE(m_client->send("GET", "/things").status, 200);
}

// Runs the tests under a QCoreApplication, which supplies the event loop that sockets and QTRY
// macros need without a display. The moc include after it is required because the Q_OBJECT class
// is declared in a source file.
QTEST_GUILESS_MAIN(TestFakeHttpServer)
#include "tst_fake_http_server.moc"
