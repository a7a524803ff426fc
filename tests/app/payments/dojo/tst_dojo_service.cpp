/*
 * Drives DojoService over real HTTPS requests to a FakeDojo server and checks what went over the
 * wire and what came back. A test starts its coroutines through awaitTask, which returns the
 * result or rethrows the failure, and then reads the fake's journal, recorded header problems or
 * stored sessions and intents. Most tests begin with an intent and a session, whose ids on a fresh
 * fake are pi_1 and ts_1. Faults and scripted answers must be set before the call they are meant
 * for. The fake, two environment variables and the Clock's time scale are the shared state,
 * prepared in init() and partly undone in cleanup().
 */
#include "await_task.h"
#include "core/backend/http_client_factory.h"
#include "core/base/clock.h"
#include "core/base/transport_error.h"
#include "payments/dojo/dojo_service.h"
#include "shell/error_handler.h"

#include "fake_dojo.h"
#include "fake_tls.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The same key and ids in two types: this one goes to the service, the next tells the fake what to
// expect. Change them together, and expectedHeaders() with them, or the header checks fail.
const DojoAccount kAccount{"sk_sandbox_kiosk", QString("reseller-7"), QString("house-3")};
const FakeDojoAccount kFakeAccount{"sk_sandbox_kiosk", "reseller-7", "house-3"};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// A 10 s limit passes in 250 ms: time enough for a loopback exchange on a busy machine.
constexpr double kTimeScale = 40;

// The spelling here is the one dojoHeadersOf() puts in its result, so it must match the names in
// expectedHeaders().
const QByteArray kDojoHeaderNames[] = {"Authorization", "Content-Type", "Accept", "version", "software-house-id",
                                       "reseller-id"};

// The request's headers that Dojo reads, in the order sent.
Headers dojoHeadersOf(const FakeHttpRequest& request)
{
    Headers headers;
    for (const auto& [name, value] : request.headers) {
        for (const QByteArray& dojoName : kDojoHeaderNames) {
            // The match ignores case, as HTTP does, and stores the listed spelling. Comparisons
            // therefore don't depend on how the client capitalises a name, but a header sent twice
            // appears twice, and one out of order makes the lists differ.
            if (name.compare(dojoName, Qt::CaseInsensitive) == 0)
                headers.append({dojoName, value});
        }
    }
    return headers;
}

// Builds the list in the order the requests must send it, since QCOMPARE on lists is sensitive to
// order. With ids false both id headers are left out, whatever reseller says; with ids true the
// software house id is present and reseller decides about the second.
Headers expectedHeaders(bool contentType, bool reseller, bool ids = true)
{
    Headers headers{{"Authorization", "Basic sk_sandbox_kiosk"}};
    if (contentType)
        headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    headers.append({QByteArray("Accept"), QByteArray("application/json")});
    headers.append({QByteArray("version"), QByteArray("2026-02-27")});
    if (ids)
        headers.append({QByteArray("software-house-id"), QByteArray("house-3")});
    if (ids && reseller)
        headers.append({QByteArray("reseller-id"), QByteArray("reseller-7")});
    return headers;
}

// The text of the failure the task ends with; empty when it succeeds.
template <typename T>
QString failureOf(QCoro::Task<T> task)
{
    // A returned value is dropped, and an exception not derived from std::exception passes through
    // to the test. An exception with an empty text would look like success.
    try {
        awaitTask(std::move(task));
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Anything but a JSON string gives a null QString, so a value of the wrong type shows up as a
// failed comparison instead of a type exception from the JSON library.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// One "METHOD /path" entry per request in journal order, so an index found in this list is also
// valid in the journal.
QStringList pathsOf(const QList<FakeHttpRequest>& journal)
{
    QStringList paths;
    for (const FakeHttpRequest& request : journal)
        paths.append(QString::fromLatin1(request.method) + u' ' + request.path);
    return paths;
}

}  // namespace

// These types are used as test data columns, whose values Qt Test passes through the meta-type
// system.
Q_DECLARE_METATYPE(FakeHttpReply)
Q_DECLARE_METATYPE(std::optional<int>)

class TestDojoService : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerSetsPerCall_data();
    void headerSetsPerCall();
    void emptyIdsAreNotSent();
    void intentCarriesTheOrderLog_data();
    void intentCarriesTheOrderLog();
    void sessionBodyNamesIntentAndTerminal();
    void errorTexts_data();
    void errorTexts();
    void failedStatusReadNamesTheStatus();
    void terminalListFallbacks_data();
    void terminalListFallbacks();
    void idsAreEscapedInPaths();
    void cancelWithoutIntentSendsOnlyTheSessionCancel();
    void intentIsDeletedAfterASessionCancelTimesOut();
    void refusedCancelDoesNotFail();
    void signatureAnswerIsNotExamined();
    void transportFailuresStayTyped();

private:
    // Creates an intent for 1250 GBP with order log 42 and a session for it on TRM-001, and
    // returns the session's id. It leaves two POST requests in the journal, which tests that
    // compare the whole journal must clear or count.
    QString startSession();

    // Replaced in init(), so journal, accounts, scripted answers and id counters do not carry over
    // from one data row to the next.
    std::unique_ptr<FakeDojo> m_dojo;
};

// Qt Test runs this before each test function and, in data-driven tests, before each row.
void TestDojoService::init()
{
    m_dojo = std::make_unique<FakeDojo>();
    m_dojo->setAccount(kFakeAccount);
    // Listening comes before the origin is read for the environment variable below. The
    // certificate is signed by the authority whose path goes into KIOSK_EXTRA_CA, so the two
    // settings belong together.
    QVERIFY(m_dojo->listen(0, FakeTls::signedByAuthority()));
    qputenv("KIOSK_DOJO_URL", m_dojo->origin().toString().toUtf8());
    qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
    MyHttpOverrides::install();
}

void TestDojoService::cleanup()
{
    // Qt Test calls cleanup() after a failed test too, so a time scale set by a test that returned
    // early is still reset and cannot shorten the limits of the next one.
    m_dojo.reset();
    Clock::reset();
}

QString TestDojoService::startSession()
{
    const Json intent = awaitTask(DojoService::createPaymentIntent(kAccount, 1250, "GBP", 42));
    const Json session = awaitTask(DojoService::createTerminalSession(kAccount, text(intent["id"]), "TRM-001"));
    return text(session["id"]);
}

void TestDojoService::headerSetsPerCall_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("request");
    QTest::addColumn<Headers>("headers");

    // The first column picks the calls to make, the second the journal entry whose headers are
    // compared. "cancel" has two rows because one cancelSession() sends two requests, a PUT and a
    // DELETE. Both are expected without reseller-id, and the DELETE is expected with a
    // Content-Type.
    QTest::newRow("create payment intent") << "intent" << "POST /payment-intents" << expectedHeaders(true, true);
    QTest::newRow("start terminal session") << "session" << "POST /terminal-sessions" << expectedHeaders(true, true);
    QTest::newRow("read the session") << "read" << "GET /terminal-sessions/ts_1" << expectedHeaders(false, true);
    QTest::newRow("answer the signature") << "signature" << "PUT /terminal-sessions/ts_1/signature"
                                          << expectedHeaders(true, true);
    QTest::newRow("cancel the session") << "cancel" << "PUT /terminal-sessions/ts_1/cancel" << expectedHeaders(true, false);
    QTest::newRow("delete the intent") << "cancel" << "DELETE /payment-intents/pi_1" << expectedHeaders(true, false);
    QTest::newRow("list terminals") << "terminals" << "GET /terminals" << expectedHeaders(false, true);
}

void TestDojoService::headerSetsPerCall()
{
    QFETCH(QString, call);
    QFETCH(QString, request);
    QFETCH(Headers, headers);

    // Listing terminals needs no earlier request. The other calls build on an intent, and all but
    // "intent" on a session as well; the literal ids pi_1 and ts_1 hold because init() made a new
    // fake.
    if (call == u"terminals") {
        awaitTask(DojoService::fetchTerminals(kAccount));
    } else {
        const Json intent = awaitTask(DojoService::createPaymentIntent(kAccount, 500, "GBP", 7));
        if (call != u"intent") {
            const Json session = awaitTask(DojoService::createTerminalSession(kAccount, "pi_1", "TRM-001"));
            if (call == u"read")
                awaitTask(DojoService::getSessionStatus(kAccount, "ts_1"));
            if (call == u"signature")
                awaitTask(DojoService::acceptSignature(kAccount, "ts_1"));
            if (call == u"cancel")
                awaitTask(DojoService::cancelSession(kAccount, QString("pi_1"), "ts_1"));
        }
    }

    const QList<FakeHttpRequest> journal = m_dojo->journal();
    const QStringList paths = pathsOf(journal);
    // Must come before the lookup below: indexOf() gives -1 for a request that was not sent, which
    // is no valid journal index. On failure the message lists what was sent instead.
    QVERIFY2(paths.contains(request), qPrintable(paths.join(u", ")));
    QCOMPARE(dojoHeadersOf(journal[paths.indexOf(request)]), headers);
    QCOMPARE(m_dojo->headerProblems(), QStringList());
}

void TestDojoService::emptyIdsAreNotSent()
{
    // The fake's account loses its ids too, so that it agrees with what the bare account sends.
    m_dojo->setAccount({"sk_sandbox_kiosk", {}, {}});
    // Covers both ways an id can be absent: the reseller is an empty string, the software house
    // has no value. Neither may produce a header, not even an empty one.
    const DojoAccount bare{"sk_sandbox_kiosk", QString(""), std::nullopt};

    awaitTask(DojoService::createPaymentIntent(bare, 500, "GBP", std::nullopt));
    awaitTask(DojoService::fetchTerminals(bare));

    for (const FakeHttpRequest& request : m_dojo->journal()) {
        const bool write = request.method != "GET";
        // The POST is expected with Authorization, Content-Type, Accept and version; the GET with
        // the same list minus Content-Type.
        QCOMPARE(dojoHeadersOf(request), expectedHeaders(write, false, false));
    }
    QCOMPARE(m_dojo->headerProblems(), QStringList());
}

void TestDojoService::intentCarriesTheOrderLog_data()
{
    QTest::addColumn<std::optional<int>>("orderLogId");
    QTest::addColumn<QString>("reference");

    // With an id the reference ends in that number; without one the text stops after "Order", with
    // no trailing space.
    QTest::newRow("with the order log") << std::optional<int>(42) << "Kiosk Order 42";
    QTest::newRow("without one") << std::optional<int>() << "Kiosk Order";
}

void TestDojoService::intentCarriesTheOrderLog()
{
    QFETCH(std::optional<int>, orderLogId);
    QFETCH(QString, reference);

    const Json intent = awaitTask(DojoService::createPaymentIntent(kAccount, 2999, "EUR", orderLogId));

    QCOMPARE(text(intent["id"]), QString("pi_1"));
    const Json body = m_dojo->journal().first().json;
    // The amount goes out as the whole number passed in, 2999, without scaling. The comparison is
    // made on the dumped text, so an extra or missing key fails the test, and the difference is
    // readable in the output.
    const Json expected = {{"amount", {{"value", 2999}, {"currencyCode", "EUR"}}},
                           {"reference", reference.toStdString()},
                           {"captureMode", "Auto"},
                           {"paymentMethods", {"Card"}}};
    QCOMPARE(QString::fromStdString(body.dump()), QString::fromStdString(expected.dump()));
}

void TestDojoService::sessionBodyNamesIntentAndTerminal()
{
    // The session request is the last one in the journal at this point. The status read at the end
    // adds another, so the body has to be checked before it.
    const QString sessionId = startSession();

    QCOMPARE(sessionId, QString("ts_1"));
    const Json expected = {{"terminalId", "TRM-001"},
                           {"details", {{"sale", {{"paymentIntentId", "pi_1"}}}, {"sessionType", "Sale"}}}};
    QCOMPARE(QString::fromStdString(m_dojo->journal().last().json.dump()), QString::fromStdString(expected.dump()));
    QCOMPARE(text(awaitTask(DojoService::getSessionStatus(kAccount, sessionId))["status"]), QString("Initiated"));
}

void TestDojoService::errorTexts_data()
{
    QTest::addColumn<FakeHttpReply>("reply");
    QTest::addColumn<QString>("message");

    // The rows run from the most detailed source of an error text to the least: errors, then
    // problemDetails, then message, title with detail, error, and at last the whole object as
    // compact JSON. A field's text may be given alone or in a list; a list is joined with ", ",
    // and several fields are separated by line breaks in the order of the body.
    const auto json = [](int status, const Json& body) { return FakeHttpReply::json(status, body); };
    QTest::newRow("errors with a list of texts")
        << json(400, {{"errors", {{"amount", {"Too small.", "Not a whole number."}}}}})
        << "amount: Too small., Not a whole number.";
    QTest::newRow("several fields, one a line")
        << json(400, {{"errors", {{"reference", "Required."}, {"captureMode", {"Unknown."}}}}, {"title", "Invalid"}})
        << "reference: Required.\ncaptureMode: Unknown.";
    QTest::newRow("problemDetails when errors is null")
        << json(422, {{"errors", nullptr}, {"problemDetails", {{"terminalId", "Offline."}}}}) << "terminalId: Offline.";
    QTest::newRow("empty errors fall to the title") << json(400, {{"errors", Json::object()}, {"title", "Bad Request"}})
                                                    << "Bad Request";
    QTest::newRow("a title and an equal detail give the detail")
        << json(409, {{"title", "Terminal busy"}, {"detail", "Terminal busy"}}) << "Terminal busy";
    QTest::newRow("a title and another detail")
        << json(409, {{"title", "Conflict"}, {"detail", "The terminal is busy."}}) << "Conflict: The terminal is busy.";
    QTest::newRow("only a detail") << json(400, {{"detail", "Amount too large."}}) << "Amount too large.";
    QTest::newRow("message before title") << json(401, {{"message", "Invalid API key"}, {"title", "Unauthorized"}})
                                          << "Invalid API key";
    QTest::newRow("error when nothing else") << json(500, {{"error", "internal"}}) << "internal";
    QTest::newRow("none of the keys: the object itself") << json(500, {{"code", 7}}) << R"({"code":7})";
    // A body that is not a JSON object gives a fixed text with the status code. This applies to
    // successful codes too: a 200 that does not parse, or a 201 holding a list, fails the call.
    QTest::newRow("a 400 that is not JSON") << FakeFault::malformed(400).reply.value() << "Invalid response from Dojo (400)";
    QTest::newRow("a 200 that is not JSON") << FakeFault::malformed(200).reply.value() << "Invalid response from Dojo (200)";
    QTest::newRow("a 201 that is a list") << json(201, Json::array({1})) << "Invalid response from Dojo (201)";
}

void TestDojoService::errorTexts()
{
    QFETCH(FakeHttpReply, reply);
    QFETCH(QString, message);

    // The same reply is set up for both addresses, to show that the two create calls word their
    // errors alike. The session call can name pi_1 though no intent was created, because the
    // prepared reply is what it gets.
    m_dojo->failNext("/payment-intents", reply);
    m_dojo->failNext("/terminal-sessions", reply);

    QCOMPARE(failureOf(DojoService::createPaymentIntent(kAccount, 500, "GBP", 1)), message);
    QCOMPARE(failureOf(DojoService::createTerminalSession(kAccount, "pi_1", "TRM-001")), message);
}

void TestDojoService::failedStatusReadNamesTheStatus()
{
    const QString sessionId = startSession();
    // Two answers are prepared for the same path: the first read below gets the 500, the second
    // the unreadable 200. A failed status yields a text with its code, while an unreadable success
    // yields the general text.
    m_dojo->failNext(FakeDojo::sessionPath(sessionId), 500);
    m_dojo->server().injectFault(FakeDojo::sessionPath(sessionId), FakeFault::malformed(200), 1);

    QCOMPARE(failureOf(DojoService::getSessionStatus(kAccount, sessionId)), QString("Failed to get session status (500)"));
    const QString unreadable = failureOf(DojoService::getSessionStatus(kAccount, sessionId));
    QCOMPARE(unreadable, QString("Invalid response from Dojo (200)"));
    // Only the text is handed over, in a plain runtime_error, so this checks that the wording
    // itself is not taken for a network error.
    QVERIFY(!ErrorHandler::isNetworkError(std::runtime_error(unreadable.toStdString())));
}

void TestDojoService::terminalListFallbacks_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QStringList>("requested");
    QTest::addColumn<QStringList>("terminalIds");
    QTest::addColumn<QString>("failure");

    // The service asks /terminals first and /connect/terminals second. A 401 ends the search,
    // since no second request is expected; a 404, a 500, a dropped connection and an unreadable
    // body lead on to the second address. If both fail, the error of the second is the one
    // reported.
    const QStringList both{"GET /terminals", "GET /connect/terminals"};
    const QStringList first{"GET /terminals"};
    const QStringList all{"TRM-001", "TRM-002"};
    QTest::newRow("the first address lists them") << "list" << first << all << QString();
    QTest::newRow("404, then a list wrapped under items") << "404 then items" << both << all << QString();
    QTest::newRow("401 stops at once") << "401" << first << QStringList() << "Unauthorized (HTTP 401)";
    QTest::newRow("a refused key stops at once")
        << "wrong key" << first << QStringList()
        << "Unauthorized: Authorization is not \"Basic \" and the account's key (HTTP 401)";
    QTest::newRow("500, then 404: the last error") << "500 then 404" << both << QStringList()
                                                   << "Not Found: No terminals at this address. (HTTP 404)";
    QTest::newRow("a lost connection, then a list") << "drop then list" << both << all << QString();
    QTest::newRow("a body that does not decode, then a list") << "garbage then list" << both << all << QString();
    QTest::newRow("an error body that is no JSON, cut short")
        << "html 502 twice" << both << QStringList()
        << "HTTP 502: <!DOCTYPE html><html><body><h1>Something went wrong</h1></body></html>";
    QTest::newRow("data is the first key holding a list") << "data list" << first << QStringList{"TRM-9"} << QString();
}

void TestDojoService::terminalListFallbacks()
{
    QFETCH(QString, setUp);
    QFETCH(QStringList, requested);
    QFETCH(QStringList, terminalIds);
    QFETCH(QString, failure);

    // By default the second address answers with a list under "items", so a row that spoils just
    // the first address still gets its terminals. This stands before the row's own set-up because
    // "500 then 404" replaces it.
    m_dojo->setTerminalsAnswer("/connect/terminals", FakeDojo::TerminalsAnswer::Wrapped, "items");
    DojoAccount account = kAccount;
    if (setUp == u"404 then items")
        m_dojo->setTerminalsAnswer("/terminals", FakeDojo::TerminalsAnswer::NotFound);
    if (setUp == u"401")
        m_dojo->failNext("/terminals", 401);
    if (setUp == u"wrong key")
        account.apiKey = "sk_sandbox_other";
    if (setUp == u"500 then 404") {
        m_dojo->failNext("/terminals", 500);
        m_dojo->setTerminalsAnswer("/connect/terminals", FakeDojo::TerminalsAnswer::NotFound);
    }
    if (setUp == u"drop then list")
        m_dojo->server().injectFault("/terminals", FakeFault::dropped());
    if (setUp == u"garbage then list")
        m_dojo->server().injectFault("/terminals", FakeFault::malformed(200));
    if (setUp == u"html 502 twice") {
        m_dojo->server().injectFault("/terminals", FakeFault::malformed(502));
        m_dojo->server().injectFault("/connect/terminals", FakeFault::malformed(502));
    }
    if (setUp == u"data list") {
        // "terminals" holds a text, not a list, so the search must pass over it and take "data".
        // The number 5 in that list is no terminal and must be dropped, which leaves TRM-9 alone.
        const Json body = {{"terminals", "none"}, {"data", {{{"terminalId", "TRM-9"}}, 5}}};
        m_dojo->failNext("/terminals", FakeHttpReply::json(200, body));
    }

    QList<Json> terminals;
    QString failed;
    // Caught here instead of through failureOf(), because the rows that succeed also need the
    // returned list. After a failure the list stays empty, which matches the empty terminalIds of
    // those rows.
    try {
        terminals = awaitTask(DojoService::fetchTerminals(account));
    } catch (const std::exception& error) {
        failed = QString::fromUtf8(error.what());
    }

    QCOMPARE(failed, failure);
    QStringList ids;
    for (const Json& terminal : terminals)
        ids.append(text(terminal["terminalId"]));
    QCOMPARE(ids, terminalIds);
    QStringList paths = pathsOf(m_dojo->journal());
    // Leaves the first appearance of each address, so the check covers which addresses were asked
    // and in what order, but not how many times a GET was sent.
    paths.removeDuplicates();
    QCOMPARE(paths, requested);
    const QStringList problems = m_dojo->headerProblems();
    // The wrong key is recorded by the fake as one problem; the other rows must send headers it
    // has no complaint about, also when they end in a failure.
    QCOMPARE(problems.size(), setUp == u"wrong key" ? 1 : 0);
}

void TestDojoService::idsAreEscapedInPaths()
{
    // The fake adds its counter to these prefixes, giving "pi/ ?#%1" and "ts/../1". Put into a URL
    // unescaped, "?" would start a query, "#" a fragment, and "/../" could be resolved to a
    // different path.
    m_dojo->setIdPrefixes("pi/ ?#%", "ts/../");
    const QString sessionId = startSession();
    QCOMPARE(sessionId, QString("ts/../1"));

    QCOMPARE(text(awaitTask(DojoService::getSessionStatus(kAccount, sessionId))["status"]), QString("Initiated"));
    awaitTask(DojoService::cancelSession(kAccount, QString("pi/ ?#%1"), sessionId));

    // Looking the objects up by their raw ids shows that the escaped paths were decoded back to
    // exactly these ids: a request for another path would not have cancelled them.
    QCOMPARE(text(m_dojo->session(sessionId)["status"]), QString("Canceled"));
    QCOMPARE(text(m_dojo->intent("pi/ ?#%1")["status"]), QString("Canceled"));
}

void TestDojoService::cancelWithoutIntentSendsOnlyTheSessionCancel()
{
    const QString sessionId = startSession();
    // Drops the two POST requests of startSession(), so that the comparison below can name the
    // whole journal.
    m_dojo->server().clearJournal();

    awaitTask(DojoService::cancelSession(kAccount, std::nullopt, sessionId));
    // A null string counts as no intent, just like nullopt, so no DELETE follows. This second
    // cancel reaches a session that was cancelled a moment ago and must still end without an
    // exception.
    awaitTask(DojoService::cancelSession(kAccount, QString(), sessionId));

    QCOMPARE(pathsOf(m_dojo->journal()), (QStringList{"PUT " + FakeDojo::cancelPath(sessionId),
                                                      "PUT " + FakeDojo::cancelPath(sessionId)}));
}

void TestDojoService::intentIsDeletedAfterASessionCancelTimesOut()
{
    const QString sessionId = startSession();
    m_dojo->server().clearJournal();
    m_dojo->server().injectFault(FakeDojo::cancelPath(sessionId), FakeFault::stalled());
    // Set after startSession(), so the preparing requests run with their full limits and just the
    // stalled cancel is hurried to its timeout.
    Clock::setTimeScale(kTimeScale);

    // awaitTask would rethrow a failure, so reaching the next line shows that the timeout was kept
    // inside cancelSession(). The journal then has to show the DELETE after the PUT, without a
    // second PUT.
    awaitTask(DojoService::cancelSession(kAccount, QString("pi_1"), sessionId));

    QCOMPARE(pathsOf(m_dojo->journal()),
             (QStringList{"PUT " + FakeDojo::cancelPath(sessionId), "DELETE " + FakeDojo::intentPath("pi_1")}));
    QCOMPARE(text(m_dojo->intent("pi_1")["status"]), QString("Canceled"));
}

void TestDojoService::refusedCancelDoesNotFail()
{
    // The script applies to the next session created, so it has to be set before startSession().
    m_dojo->scriptNextSession({{"Captured", "Approved"}});
    const QString sessionId = startSession();
    m_dojo->failNext(FakeDojo::intentPath("pi_1"), 500);

    QCOMPARE(failureOf(DojoService::cancelSession(kAccount, QString("pi_1"), sessionId)), QString());
    QCOMPARE(text(m_dojo->session(sessionId)["status"]), QString("Captured"));
    // Two POST requests from startSession(), then one PUT and one DELETE: the refused session
    // cancel does not keep the intent's DELETE from being sent, and neither request is repeated.
    QCOMPARE(m_dojo->journal().size(), 4);
}

void TestDojoService::signatureAnswerIsNotExamined()
{
    const QString sessionId = startSession();

    // The session has just been started and nothing here brings it to the point of asking for a
    // signature, yet the call must end without an exception.
    QCOMPARE(failureOf(DojoService::acceptSignature(kAccount, sessionId)), QString());

    const QList<Json> bodies = m_dojo->signatureBodies(sessionId);
    // Also guards the next line, as first() may not be called on an empty list.
    QCOMPARE(bodies.size(), 1);
    QCOMPARE(QString::fromStdString(bodies.first().dump()), QString(R"({"action":"Accept"})"));
}

void TestDojoService::transportFailuresStayTyped()
{
    const QString sessionId = startSession();
    // Set after startSession(), whose own intent request has to succeed. That request is one of
    // the two POSTs counted at the end; the dropped one is the other.
    m_dojo->server().injectFault("/payment-intents", FakeFault::dropped());
    m_dojo->server().injectFault(FakeDojo::sessionPath(sessionId), FakeFault::stalled(), 1);
    Clock::setTimeScale(kTimeScale);

    // The first pass loses the connection of a create, the second lets a status read run into its
    // time limit. Both must arrive as TransportError with the matching kind, not turned into a
    // plain text error.
    for (const auto& kind : {TransportError::Kind::Network, TransportError::Kind::Timeout}) {
        try {
            if (kind == TransportError::Kind::Network)
                awaitTask(DojoService::createPaymentIntent(kAccount, 500, "GBP", 1));
            else
                awaitTask(DojoService::getSessionStatus(kAccount, sessionId));
            // QFAIL records the failure and returns from the test, so a call that succeeds by
            // mistake does not go on to the next kind. An exception of another type is not caught
            // here and fails the test as well.
            QFAIL("the call did not fail");
        } catch (const TransportError& error) {
            QCOMPARE(error.kind(), kind);
            QVERIFY(ErrorHandler::isNetworkError(error));
        }
    }
    // A create whose connection dropped is not sent again, so it cannot take effect twice.
    QCOMPARE(pathsOf(m_dojo->journal()).count("POST /payment-intents"), 2);
}

// Runs the tests under a QCoreApplication, which supplies the event loop without needing a
// display. The moc include that follows is required because the Q_OBJECT class is declared in a
// source file.
QTEST_GUILESS_MAIN(TestDojoService)
#include "tst_dojo_service.moc"
