/*
 * Checks KioskApi against a fake backend: how post, get and postList send the token and the query,
 * unwrap a reply, and behave when the reply or the connection fails. post throws on failure, and
 * two helpers turn its exceptions into values to compare; get and postList give none instead. A
 * typical test injects a fault for a path, makes the call, then reads the backend's record of
 * requests, so that it checks the number of attempts along with the outcome. The stored session,
 * the clock's scale and the environment variables are shared state, which a test has to change
 * before the call that depends on it.
 */
#include "enrolled_kiosk.h"
#include "await_task.h"
#include "json_compare.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/backend/http_client_factory.h"
#include "core/backend/http_exchange.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/transport_error.h"

#include "fake_backend.h"
#include "fake_tls.h"
#include "unreachable_port.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTcpServer>

using QCoro::waitFor;
using namespace std::chrono_literals;

// Lets a FakeFault be a column of a QTest data table.
Q_DECLARE_METATYPE(FakeFault)

namespace {

const QString kPostPath = QStringLiteral("kiosk/update-version");
const Json kVersionBody = {{"app_version", "1.2.0"}, {"platform", "windows"}};

// The text a post fails with ("" when it succeeds), and the data it gave.
struct PostOutcome {
    QString error;
    std::optional<Json> data;
};

// Refusals and transport failures both end up as text here, so a test can compare the exact
// message. Use transportFailureOf when the kind of failure matters.
PostOutcome postNow(const QString& path, const Json& body, KioskApi::PostOptions options = {})
{
    try {
        return {{}, awaitTask(KioskApi::post(path, body, options))};
    } catch (const std::exception& e) {
        return {QString::fromUtf8(e.what()), std::nullopt};
    }
}

// Gives the failure only if it was a TransportError. A post that succeeds and one that fails in
// another way both give none, so the tests check for a value before they look at the kind.
std::optional<TransportError> transportFailureOf(const QString& path)
{
    try {
        awaitTask(KioskApi::post(path, kVersionBody));
    } catch (const TransportError& e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// A complete answer with the given status, which KioskApi has to judge by its status and body, as
// opposed to a fault of the connection.
FakeFault reply(int status, const QByteArray& body, const QByteArray& contentType = "application/json")
{
    return FakeFault::answer({status, contentType, body});
}

// A reply of the envelope whose data holds a text of the given length.
QByteArray envelopeOfLength(qsizetype length)
{
    const QByteArray start = R"({"success":true,"data":{"text":")";
    const QByteArray end = R"("}})";
    // The text fills what the envelope leaves over. The start takes 32 bytes and the end 3, so a
    // length of 3145728 gives 3145693 letters; a length below 35 has no room for the envelope.
    return start + QByteArray(length - start.size() - end.size(), 'a') + end;
}

// The brackets are balanced, so the reply is valid JSON and can be refused for its depth alone.
// The two objects around the lists add two levels: a depth of 50000 nests 50002 deep.
QByteArray nestedEnvelope(int depth)
{
    return R"({"success":true,"data":{"deep":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}}";
}

}  // namespace

class TestKioskApi : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;

    // Runs the event loop for a moment, so that an unwanted further request would have time to
    // arrive before the requests are counted.
    void waitBriefly() { QTest::qWait(50); }

private slots:
    void initTestCase() { kiosk.loadStore(); }

    void init()
    {
        QVERIFY(kiosk.setUp());
        // 60 s per attempt and the 2 s retry pause pass in 3 s and 100 ms: a limit well above what a
        // loaded machine takes to answer, or to shake hands, over loopback (it outran 600 ms).
        Clock::setTimeScale(20);
    }

    void cleanup() { kiosk.endSession(); }

    void postUnwrapsTheEnvelope_data()
    {
        // In the rows, an empty error means that post succeeded and empty data means that it gave
        // none. "{}" is different: a success whose data was absent or not an object.
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<bool>("skipSessionExpiry");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("data");
        QTest::newRow("success gives the data") << reply(200, R"({"success":true,"data":{"saved":1}})") << false << "" << R"({"saved":1})";
        QTest::newRow("success without data gives an empty object") << reply(200, R"({"success":true})") << false << "" << "{}";
        QTest::newRow("data that is a list gives an empty object") << reply(200, R"({"success":true,"data":[1]})") << false << "" << "{}";
        QTest::newRow("refusal message is trimmed") << reply(200, R"({"success":false,"message":"  Coupon expired  "})") << false << "Coupon expired" << "";
        // Only the JSON value true is a success. The text "true" is a refusal, and as the reply
        // has no message either, the error falls back to the status, here even 200.
        QTest::newRow("success as text is a refusal") << reply(200, R"({"success":"true","data":{}})") << false << "Server error (HTTP 200)." << "";
        QTest::newRow("error field when no message") << reply(422, R"({"success":false,"error":" Bad item "})") << false << "Bad item" << "";
        QTest::newRow("status without text") << reply(500, R"({"success":false})") << false << "Server error (HTTP 500)." << "";
        QTest::newRow("HTML error page") << FakeFault::malformed(500) << false << "Server returned an invalid response (HTTP 500)." << "";
        QTest::newRow("JSON that is not an object") << reply(200, "[1,2]") << false << "Server returned an invalid response (HTTP 200)." << "";
        // The body is decoded first: a 401 that is not JSON counts as an invalid response and not
        // as an expired session.
        QTest::newRow("401 is decoded before its status") << reply(401, "Unauthorized", "text/plain") << false << "Server returned an invalid response (HTTP 401)." << "";
        QTest::newRow("401 expires the session") << reply(401, R"({"message":"Wrong PIN"})") << false << "Session expired. Please re-activate the device." << "";
        // With skipSessionExpiry a 401 is an ordinary refusal. Its text is the trimmed message,
        // else the error field, else a fixed sentence about the PIN.
        QTest::newRow("401 with skipSessionExpiry gives the message") << reply(401, R"({"message":" Wrong PIN "})") << true << "Wrong PIN" << "";
        QTest::newRow("401 with skipSessionExpiry gives the error") << reply(401, R"({"error":"Locked"})") << true << "Locked" << "";
        QTest::newRow("401 with skipSessionExpiry and no text") << reply(401, "{}") << true << "Invalid PIN. Please try again." << "";
    }

    void postUnwrapsTheEnvelope()
    {
        QFETCH(FakeFault, fault);
        QFETCH(bool, skipSessionExpiry);
        QFETCH(QString, error);
        QFETCH(QString, data);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kPostPath), fault, 1);
        const PostOutcome outcome = postNow(kPostPath, kVersionBody, {.skipSessionExpiry = skipSessionExpiry});
        QCOMPARE(outcome.error, error);
        QCOMPARE(jsonText(outcome.data), data.isEmpty() ? QStringLiteral("none") : data);
        // One request in every row: once a reply has come, whatever its status, the post is not
        // tried again and the kiosk does not count as offline.
        QCOMPARE(kiosk.backend->requestsTo(kPostPath).size(), 1);
        QVERIFY(!KioskConfig::internetOffline());
    }

    void postSendsTheKiosksHeadersAndBody()
    {
        QCOMPARE(postNow(kPostPath, kVersionBody).error, QString());
        // The token changes in storage between two posts. The spaces around it must not reach the
        // header, so the second request carries "Bearer replaced".
        waitFor(KioskStorage::update([](std::optional<Json>& session) { (*session)["data"]["token"] = "  replaced  "; }));
        // The outcome of this post does not matter, only the request it leaves in the journal.
        postNow(QStringLiteral("kiosk/update-order-log/42"), {{"status", "paid"}}, {.method = QStringLiteral("PUT")});

        const QList<FakeHttpRequest> journal = kiosk.backend->server().journal();
        QCOMPARE(journal.size(), 2);
        QCOMPARE(journal[0].method, QByteArray("POST"));
        QCOMPARE(journal[0].header("Authorization"), "Bearer " + kiosk.token.toLatin1());
        QCOMPARE(journal[0].header("Accept"), QByteArray("application/json"));
        QCOMPARE(journal[0].header("Content-Type"), QByteArray("application/json"));
        COMPARE_JSON(journal[0].json, kVersionBody);
        // The token is read at each call.
        QCOMPARE(journal[1].method, QByteArray("PUT"));
        QCOMPARE(journal[1].path, FakeBackend::apiPath(QStringLiteral("kiosk/update-order-log/42")));
        QCOMPARE(journal[1].header("Authorization"), QByteArray("Bearer replaced"));
    }

    void nothingIsSentWithoutAToken_data()
    {
        // Each row is a session, as JSON text, from which no usable token can be read; "none"
        // stands for having no session at all.
        QTest::addColumn<QString>("session");
        QTest::newRow("no session") << "none";
        QTest::newRow("data without token") << R"({"data":{"kiosk":{}}})";
        QTest::newRow("blank token") << R"({"data":{"token":"  "}})";
        QTest::newRow("data that is not an object") << R"({"data":"token"})";
    }

    void nothingIsSentWithoutAToken()
    {
        QFETCH(QString, session);
        // Removes the session that init() left, so that the row's session is the only source of a
        // token.
        waitFor(KioskStorage::clear());
        if (session != QLatin1String("none"))
            waitFor(KioskStorage::save(Json::parse(session.toStdString())));
        // The same lack of a token shows in two ways: post throws a message, while get and
        // postList give none. The journal proves that none of the three reached the backend.
        QCOMPARE(postNow(kPostPath, kVersionBody).error, QStringLiteral("Kiosk is not authenticated. Please re-activate the device."));
        QVERIFY(!waitFor(KioskApi::get(QStringLiteral("menu/category-items"), {{"order_type", "1"}})));
        QVERIFY(!waitFor(KioskApi::postList({{"item_ids", Json::array({1})}}, {{"order_type", "1"}})));
        QVERIFY(kiosk.backend->server().journal().isEmpty());
    }

    void getReturnsTheDataAndKeepsQueryValuesIntact()
    {
        // The search value holds characters with a meaning in a query. Sent unescaped, the "&"
        // would end the value after "fish " and the "+" could be read as a space.
        const std::optional<Json> page = waitFor(KioskApi::get(QStringLiteral("menu/category-items"),
                                                               {{"order_type", "1"}, {"search", "fish & chips + peas=2"}}));
        QVERIFY(page && page->is_object());
        const FakeHttpRequest sent = kiosk.backend->server().journal().constLast();
        QCOMPARE(sent.method, QByteArray("GET"));
        QCOMPARE(sent.queryValue(u"search"), std::optional<QString>(QStringLiteral("fish & chips + peas=2")));
        QCOMPARE(sent.queryValue(u"order_type"), std::optional<QString>(QStringLiteral("1")));
        // A GET has no body, so it names no content type.
        QVERIFY(sent.header("Content-Type").isEmpty());
        QCOMPARE(sent.header("Authorization"), "Bearer " + kiosk.token.toLatin1());

        // Without its query this call is answered with 422, which is expected. It is made only to
        // see that no query is sent when none is given.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[KioskApi\\.get\\] HTTP 422\\. Body: ")));
        waitFor(KioskApi::get(QStringLiteral("menu/category-items")));
        QVERIFY(kiosk.backend->server().journal().constLast().query.isEmpty());
    }

    void getGivesNoneOnEveryFailure_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<QString>("logged");  // a pattern, or "" for no line
        // get gives none for every row; the rows differ in what is logged. A rejected token and a
        // success without data are expected to need no line.
        QTest::newRow("401 quietly") << reply(401, R"({"message":"Unauthenticated."})") << "";
        QTest::newRow("other status") << reply(500, R"({"success":false})") << R"(^\[KioskApi\.get\] HTTP 500\. Body: \{"success":false\}$)";
        QTest::newRow("success false") << reply(200, R"({"success":false,"message":"x"})") << R"(^\[KioskApi\.get\] Success is false\. Body: )";
        QTest::newRow("success without data") << reply(200, R"({"success":true})") << "";
        QTest::newRow("data that is not an object") << reply(200, R"({"success":true,"data":[]})") << R"(^\[KioskApi\.get\] ERROR: )";
        QTest::newRow("HTML body") << FakeFault::malformed(200) << R"(^\[KioskApi\.get\] ERROR: invalid JSON at byte)";
    }

    void getGivesNoneOnEveryFailure()
    {
        QFETCH(FakeFault, fault);
        QFETCH(QString, logged);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/category-items")), fault, 1);
        // The pattern must be announced before the call, and the test fails if no logged line
        // matches it.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        QVERIFY(!waitFor(KioskApi::get(QStringLiteral("menu/category-items"), {{"order_type", "1"}})));
    }

    void replyOverABoundFailsLikeAMalformedOne_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<QString>("bound");
        // The bound is 2 MB: 2 x 1024 x 1024 = 2097152 bytes, which a body of 3145728 bytes
        // exceeds.
        QTest::newRow("body of 3 MB") << reply(200, envelopeOfLength(3 * 1024 * 1024)) << "the reply is over 2097152 bytes";
        QTest::newRow("body that never ends") << FakeFault::endless() << "the reply is over 2097152 bytes";
        QTest::newRow("error page that never ends") << FakeFault::endless(500) << "the reply is over 2097152 bytes";
        // This body is only about 100 KB, 50000 brackets each way, so it passes the size bound and
        // is stopped by the depth bound.
        QTest::newRow("JSON nested 50 000 levels deep") << reply(200, nestedEnvelope(50000))
                                                        << "JSON nested deeper than 64 levels";
    }

    void replyOverABoundFailsLikeAMalformedOne()
    {
        QFETCH(FakeFault, fault);
        QFETCH(QString, bound);
        // Real time: a body at loopback speed passes its bound well within the 60 s of an attempt.
        Clock::setTimeScale(1);
        // A fault that carries no reply of its own is expected to arrive with status 200.
        const int status = fault.reply ? fault.reply->status : 200;
        // Builds the whole expected log line. Path and bound are escaped because they are plain
        // text inside a pattern, and the anchors keep anything further from slipping in.
        const auto refusal = [&](const QString& path) {
            return QRegularExpression(QStringLiteral("^\\[KioskApi\\] Refused the reply to %1 \\(HTTP %2\\): %3$")
                                          .arg(QRegularExpression::escape(path))
                                          .arg(status)
                                          .arg(QRegularExpression::escape(bound)));
        };

        kiosk.backend->server().injectFault(FakeBackend::apiPath(kPostPath), fault, 1);
        QTest::ignoreMessage(QtWarningMsg, refusal(kPostPath));
        // post gives the same text as for a body that is not JSON; the reason for the refusal
        // appears only in the log.
        QCOMPARE(postNow(kPostPath, kVersionBody).error,
                 QStringLiteral("Server returned an invalid response (HTTP %1).").arg(status));

        const QString pages = QStringLiteral("menu/category-items");
        kiosk.backend->server().injectFault(FakeBackend::apiPath(pages), fault, 1);
        QTest::ignoreMessage(QtWarningMsg, refusal(pages));
        // get logs twice: first the refusal that post logs too, then its own error line.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[KioskApi\\.get\\] ERROR: ")));
        QVERIFY(!waitFor(KioskApi::get(pages, {{"order_type", "1"}})));
        // A reply came: the backend is reachable, and nothing was tried twice.
        QVERIFY(!KioskConfig::internetOffline());
        QCOMPARE(kiosk.backend->requestsTo(pages).size(), 1);
    }

    // A fault mended here: a 302 answer to a POST was followed as a GET.
    void aRedirectedChangeIsARefusal_data()
    {
        QTest::addColumn<int>("status");
        for (const int status : {301, 302, 303, 307, 308})
            QTest::addRow("%d", status) << status;
    }

    void aRedirectedChangeIsARefusal()
    {
        QFETCH(int, status);
        FakeHttpReply moved{status, "text/html", "<html><body>Moved</body></html>"};
        // The target lies on the same backend, so a redirect that was followed would appear in the
        // journal as a second request.
        moved.headers.append({"Location", FakeBackend::apiPath(QStringLiteral("kiosk/elsewhere")).toUtf8()});
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kPostPath), FakeFault::answer(moved), 1);
        QCOMPARE(postNow(kPostPath, kVersionBody).error, QStringLiteral("Server returned an invalid response (HTTP %1).").arg(status));
        waitBriefly();
        const QList<FakeHttpRequest> journal = kiosk.backend->server().journal();
        // The whole journal is counted and not just kPostPath, since a followed redirect would
        // arrive under another path.
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal.first().method, QByteArray("POST"));
    }

    // A fault mended here: a stored token holding "\r\n" split the header on every request.
    void aHeaderValueWithAControlCharacterIsNeverSent()
    {
        QNetworkRequest request = KioskApi::jsonRequest(KioskApi::apiUrl(kPostPath), QStringLiteral("abc\r\nX-Injected: 1"), true);
        // The check is made by httpExchange itself, so it holds for a request that was not built
        // from a stored session too.
        QVERIFY_THROWS_EXCEPTION(UnsafeHeaderError, awaitTask(httpExchange(request, "POST", "{}", 60s)));
        // A tab is refused as well, not just the characters that end a line.
        request.setRawHeader("Authorization", "Bearer abc\tdef");
        QVERIFY_THROWS_EXCEPTION(UnsafeHeaderError, awaitTask(httpExchange(request, "POST", "{}", 60s)));

        // A session an earlier version stored with such a token: the token is no token.
        waitFor(KioskStorage::save({{"data", {{"token", "abc\r\nX-Injected: 1"}}}}));
        QCOMPARE(postNow(kPostPath, kVersionBody).error, QStringLiteral("Kiosk is not authenticated. Please re-activate the device."));
        QVERIFY(!waitFor(KioskApi::get(QStringLiteral("menu/category-items"), {{"order_type", "1"}})));
        // Covers all four attempts above: the two direct exchanges, the post and the get.
        QVERIFY(kiosk.backend->server().journal().isEmpty());
    }

    void postListGivesTheAvailabilityList()
    {
        // The first id is in the store and 999999 is not. The answer is expected to list them in
        // the order in which they were asked.
        const Json ids = Json::array({kiosk.store.products[0]["id"], 999999});
        const std::optional<Json> list = waitFor(KioskApi::postList({{"item_ids", ids}}, {{"order_type", "1"}}));
        QVERIFY(list && list->is_array() && list->size() == 2);
        COMPARE_JSON(list->at(0).at("is_available"), Json(true));
        COMPARE_JSON(list->at(1).at("is_available"), Json(false));
        const FakeHttpRequest sent = kiosk.backend->requestsTo(QStringLiteral("menu/check-availability")).constLast();
        QCOMPARE(sent.queryValue(u"order_type"), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));

        // postList gives none both for an error status and for a body that is not JSON, the second
        // with an error line in the log.
        kiosk.backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/check-availability")), reply(500, "{}"), 1);
        QVERIFY(!waitFor(KioskApi::postList({{"item_ids", ids}}, {{"order_type", "1"}})));
        kiosk.backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/check-availability")), FakeFault::malformed(200), 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[KioskApi\\.postList\\] ERROR: ")));
        QVERIFY(!waitFor(KioskApi::postList({{"item_ids", ids}}, {{"order_type", "1"}})));
    }

    // The first attempt meets a refused connection; the backend comes up before the retry.
    void refusedConnectionIsRetriedOnceAndTheOfflineFlagFollows()
    {
        // A port free a moment ago, for the backend to come up on once the first attempt was refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // Read while the probe still listens, as a closed server no longer reports its port.
        const quint16 port = probe.serverPort();
        probe.close();
        FakeBackend late(kiosk.store);
        qputenv("KIOSK_BACKEND_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        // The token comes from the late backend's own object, which can activate a device before
        // it listens. The session has to hold it before the post, as the retry is answered by that
        // backend.
        waitFor(KioskStorage::save({{"data", {{"token", late.activate(QStringLiteral("device-2")).toStdString()}}}}));
        QList<bool> offline;
        // The flag turning true shows that the first attempt has failed. Listening at that very
        // moment puts the backend in place before the retry, which follows after a pause of 2 s,
        // or 100 ms at this scale.
        const auto watch = connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this, [&] {
            offline.append(KioskConfig::internetOffline());
            if (KioskConfig::internetOffline())
                QVERIFY(late.listen(port));
        });

        const PostOutcome outcome = postNow(kPostPath, kVersionBody);
        // The handler refers to local variables, so it is taken off before they go out of scope.
        disconnect(watch);

        QCOMPARE(outcome.error, QString());
        // True after the refused attempt, false again once the retry was answered.
        QCOMPARE(offline, (QList<bool>{true, false}));
        QCOMPARE(late.requestsTo(kPostPath).size(), 1);
    }

    void refusedConnectionTwiceFailsOffline()
    {
        qputenv("KIOSK_BACKEND_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(unreachablePort()));
        const std::optional<TransportError> failure = transportFailureOf(kPostPath);
        QVERIFY(failure);
        QCOMPARE(failure->kind(), TransportError::Kind::Network);
        QVERIFY(KioskConfig::internetOffline());
        // The same failure makes get give none. Its log line says SocketException for a connection
        // that failed and TimeoutException for one that took too long.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[KioskApi\\.get\\] ERROR: SocketException")));
        QVERIFY(!waitFor(KioskApi::get(QStringLiteral("menu/category-items"))));
    }

    void failuresAfterTheRequestLeftAreNotRepeatedForAPost_data()
    {
        // In each row the request has reached the backend, which may already have acted on it.
        // Repeating a POST could then make the change twice, unlike after a refused connection,
        // where nothing had been sent.
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<int>("kind");
        QTest::newRow("stalled reply times out") << FakeFault::stalled() << int(TransportError::Kind::Timeout);
        // Twice the attempt's limit.
        QTest::newRow("reply too slow for the limit") << FakeFault::delayed(6s) << int(TransportError::Kind::Timeout);
        QTest::newRow("connection reset after the request arrived") << FakeFault::dropped() << int(TransportError::Kind::Network);
    }

    void failuresAfterTheRequestLeftAreNotRepeatedForAPost()
    {
        QFETCH(FakeFault, fault);
        QFETCH(int, kind);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kPostPath), fault);
        const std::optional<TransportError> failure = transportFailureOf(kPostPath);
        QVERIFY(failure);
        QCOMPARE(int(failure->kind()), kind);
        QVERIFY(KioskConfig::internetOffline());
        waitBriefly();
        // One request although the kiosk now counts as offline: the flag tells that no answer
        // came, not that the post may be repeated.
        QCOMPARE(kiosk.backend->requestsTo(kPostPath).size(), 1);
    }

    void getIsRetriedOnceAfterAStalledReply()
    {
        // A GET changes nothing, so it may be repeated even after it reached the backend. Two
        // attempts of 3 s and the pause of 100 ms make this test take about 6 s.
        kiosk.backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/category-items")), FakeFault::stalled());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\\[KioskApi\\.get\\] ERROR: TimeoutException")));
        QVERIFY(!waitFor(KioskApi::get(QStringLiteral("menu/category-items"), {{"order_type", "1"}})));
        waitBriefly();
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("menu/category-items")).size(), 2);
        QVERIFY(KioskConfig::internetOffline());
    }

    void selfSignedServerIsRefused()
    {
        FakeBackend secure(kiosk.store);
        QVERIFY(secure.listen(0, FakeTls::selfSigned()));
        // Follows listen, since the kiosk can only be pointed at the backend once its port is
        // known.
        kiosk.enrolWith(secure);
        MyHttpOverrides::install();
        const std::optional<TransportError> failure = transportFailureOf(kPostPath);
        QVERIFY(failure);
        QCOMPARE(failure->kind(), TransportError::Kind::Tls);
        // The handshake fails before the request is written, so the token never leaves the kiosk.
        QVERIFY(secure.requestsTo(kPostPath).isEmpty());
    }

    void testAuthorityIsTrustedOnlyThroughTheSetting()
    {
        // The certificate is signed by the test authority, which the kiosk does not know while
        // KIOSK_EXTRA_CA is unset, so the connection must fail just as with a self-signed one.
        FakeBackend unknownAuthority(kiosk.store);
        QVERIFY(unknownAuthority.listen(0, FakeTls::signedByAuthority()));
        kiosk.enrolWith(unknownAuthority);
        MyHttpOverrides::install();
        QCOMPARE(transportFailureOf(kPostPath)->kind(), TransportError::Kind::Tls);

        FakeBackend trusted(kiosk.store);
        QVERIFY(trusted.listen(0, FakeTls::signedByAuthority()));
        kiosk.enrolWith(trusted);
        // Set before install() is called again, so that the new settings include the authority.
        // The same kind of certificate is then accepted and the post goes through.
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        MyHttpOverrides::install();
        QCOMPARE(postNow(kPostPath, kVersionBody).error, QString());
        QCOMPARE(trusted.requestsTo(kPostPath).size(), 1);
        // The variable and the installed settings outlast this test. Both are put back, in this
        // order, so that a later test does not trust the authority.
        qunsetenv("KIOSK_EXTRA_CA");
        MyHttpOverrides::install();
    }
};

QTEST_GUILESS_MAIN(TestKioskApi)
#include "tst_kiosk_api.moc"
