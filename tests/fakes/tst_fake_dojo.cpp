/*
 * Checks a fake card payment service over TLS: its header rules, its body checks, the life of
 * payment intents and terminal sessions, and the faults it can be told to produce. init() gives
 * every test and data row a new FakeDojo and a client that trusts its certificate, so ids and
 * scripts do not carry over. send() builds headers by the kind of call, while the fake's own
 * accessors show its state without a request. Unless its script sets times, a session moves one
 * step on with a read, so a GET on a session is an action as well as a question.
 */
#include "fake_dojo.h"
#include "fake_tls.h"
#include "loopback_client.h"

#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// Both the fake's account and the headers come from this one constant, so they agree by default.
// Rows that should fail change a header instead.
const FakeDojoAccount kAccount{"sk_sandbox_kiosk", "reseller-7", "house-3"};

// Sorted by the headers they need and not by HTTP method: a DELETE on an intent and the PUT that
// cancels a session are both Cancel. FakeDojo::Call is another enum, which names single API calls.
enum class Call { Read, Write, Cancel };

// The headers the kiosk sends for each kind of call, built from the account.
Headers dojoHeaders(Call call, const FakeDojoAccount& account = kAccount)
{
    // HTTP Basic normally carries Base64 text, but here the key follows as it is. The encoded form
    // has a row of its own in headerRules_data() and gets 401.
    Headers headers{{"Authorization", "Basic " + account.apiKey.toUtf8()}};
    // A cancel needs the body type too, even a DELETE that has no body: without it the fake
    // answers 415.
    if (call != Call::Read)
        headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    headers.append({{"Accept", "application/json"}, {"version", "2026-02-27"}});
    // An empty id leaves its header out altogether, because the fake refuses an id that the
    // account does not have.
    if (!account.softwareHouseId.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>("software-house-id", account.softwareHouseId.toUtf8()));
    // The reseller belongs on reads and writes but not on a cancel, where the fake answers 400 to
    // it.
    if (call != Call::Cancel && !account.resellerId.isEmpty())
        headers.append(std::pair<QByteArray, QByteArray>("reseller-id", account.resellerId.toUtf8()));
    return headers;
}

Headers without(Headers headers, QByteArrayView name)
{
    // Names are compared with their case, as they are written in dojoHeaders(). The list is a
    // copy, so the caller's headers stay whole.
    headers.removeIf([&](const auto& header) { return header.first == name; });
    return headers;
}

Headers replaced(Headers headers, const QByteArray& name, const QByteArray& value)
{
    // Taking the old header out first keeps the name from being sent twice. The new one goes to
    // the end of the list.
    headers = without(headers, name);
    headers.append(std::pair(name, value));
    return headers;
}

Json intentBody(int value = 1250, const char* currency = "GBP")
{
    // A body the fake accepts, so that a test can spoil one field at a time. The value must be a
    // whole number above zero, and a currency in lower case is refused.
    return {{"amount", {{"value", value}, {"currencyCode", currency}}},
            {"reference", "Kiosk Order 42"},
            {"captureMode", "Auto"},
            {"paymentMethods", {"Card"}}};
}

Json sessionBody(const QString& intentId, const char* terminalId = "TRM-001")
{
    // TRM-001 is known to the fake without any set-up, and so is the TRM-002 that one test passes
    // in.
    return {{"terminalId", terminalId},
            {"details", {{"sale", {{"paymentIntentId", intentId.toStdString()}}}, {"sessionType", "Sale"}}}};
}

QByteArray dump(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

QString text(const Json& value)
{
    // Null reads as empty as well. intentDeletion() counts on this for an intent that the fake
    // does not know.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// An id as a client must put it in a path.
QString escaped(const QString& id)
{
    // A "/" inside an id becomes %2F and so stays within its own path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

}  // namespace

class TestFakeDojo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void headerRules_data();
    void headerRules();
    void accountWithoutIdsRefusesThem();
    void intentIsCreated();
    void intentBodyIsChecked_data();
    void intentBodyIsChecked();
    void sessionFollowsTheDefaultTimeline();
    void sessionFollowsItsScript();
    void timedStepsComeWhetherOrNotAnyoneReads();
    void customersStepWaitsUntilMovedOn();
    void sessionIsRefused_data();
    void sessionIsRefused();
    void signatureIsRecorded();
    void cancelMovesToCanceled();
    void cancelIsRefusedWhenCaptured();
    void captureAsTheCancelArrives();
    void intentDeletion_data();
    void intentDeletion();
    void intentIsRead();
    void canceledIntentEndsItsSession();
    void terminalAddresses_data();
    void terminalAddresses();
    void idsAreReadFromEscapedPaths();
    void failNextAnswersWithADojoError();
    void lostReplyStillCreates();
    void callCarriedOutWithItsAnswerLost_data();
    void callCarriedOutWithItsAnswerLost();

private:
    LoopbackReply send(const QByteArray& method, const QString& path, Call call, const Json& body = nullptr);
    QString createIntent();
    QString createSession(const QString& intentId);
    void verifyCapturedAfterTheWholeStory(const QString& sessionId, const QString& intentId);

    // Declared before the client and therefore destroyed after it, the same order that cleanup()
    // keeps.
    std::unique_ptr<FakeDojo> m_dojo;
    std::unique_ptr<LoopbackClient> m_client;
};

void TestFakeDojo::init()
{
    m_dojo = std::make_unique<FakeDojo>();
    m_dojo->setAccount(kAccount);
    QVERIFY(m_dojo->listen(0, FakeTls::signedByAuthority()));
    // A copy of the default configuration with the fake's authority added, for this client alone.
    // Without it the TLS handshake would fail on an unknown issuer.
    QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
    trust.addCaCertificate(FakeTls::authority());
    m_client = std::make_unique<LoopbackClient>(m_dojo->origin(), trust);
}

void TestFakeDojo::cleanup()
{
    // The client goes first, so that its connections do not outlive the server they lead to.
    m_client.reset();
    m_dojo.reset();
}

// Null sends no body, whereas Json::object() sends {}, as the cancelling PUT calls do. The headers
// are those of kAccount, so tests that need others call m_client directly.
LoopbackReply TestFakeDojo::send(const QByteArray& method, const QString& path, Call call, const Json& body)
{
    return m_client->send(method, path, body.is_null() ? QByteArray() : dump(body), dojoHeaders(call));
}

QString TestFakeDojo::createIntent()
{
    // A fresh fake numbers its intents from pi_1, unless setIdPrefixes() has changed the prefix.
    return text(send("POST", "/payment-intents", Call::Write, intentBody()).json()["id"]);
}

QString TestFakeDojo::createSession(const QString& intentId)
{
    // The session runs on TRM-001, which takes one live session at a time: a second call while the
    // first is live is refused with 409. A script set with scriptNextSession() is used up here.
    return text(send("POST", "/terminal-sessions", Call::Write, sessionBody(intentId)).json()["id"]);
}

// The session told the card's whole story and captured its intent, and nothing stays live.
void TestFakeDojo::verifyCapturedAfterTheWholeStory(const QString& sessionId, const QString& intentId)
{
    // The notifications must match in number and order, so a further read of a captured session
    // may not add a second Approved. A failed comparison returns from this helper only and not
    // from the test, which is why the callers make it their last step.
    QCOMPARE_JSON(m_dojo->session(sessionId)["notificationEvents"],
                  Json::array({{{"notificationType", "PresentCard"}},
                               {{"notificationType", "PleaseWait"}},
                               {{"notificationType", "Approved"}}}));
    QCOMPARE(text(m_dojo->intent(intentId)["status"]), QString("Captured"));
    QVERIFY(m_dojo->liveSessionIds().isEmpty());
}

void TestFakeDojo::headerRules_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("problem");

    // The rows that should fail differ from a sound set of headers in one point, so the status and
    // the problem can only come from that.
    const Headers read = dojoHeaders(Call::Read);
    const Headers cancel = dojoHeaders(Call::Cancel);
    QTest::newRow("a sound read") << QByteArray("GET") << "/terminals" << read << 200 << QString();
    // No intent pi_9 exists, so the 404 shows that the headers were let through and the lookup was
    // reached. Header faults on the same path are answered before that.
    QTest::newRow("a sound cancel names no reseller") << QByteArray("DELETE") << "/payment-intents/pi_9" << cancel
                                                      << 404 << QString();
    QTest::newRow("no key") << QByteArray("GET") << "/terminals" << without(read, "Authorization") << 401
                            << "GET /terminals: Authorization is not \"Basic \" and the account's key";
    QTest::newRow("the key Base64-encoded")
        << QByteArray("GET") << "/terminals"
        << replaced(read, "Authorization", "Basic " + kAccount.apiKey.toUtf8().toBase64()) << 401
        << "GET /terminals: Authorization is not \"Basic \" and the account's key";
    QTest::newRow("no version") << QByteArray("GET") << "/terminals" << without(read, "version") << 400
                                << "GET /terminals: version is not 2026-02-27";
    QTest::newRow("an older version") << QByteArray("GET") << "/terminals" << replaced(read, "version", "2024-02-05")
                                      << 400 << "GET /terminals: version is not 2026-02-27";
    QTest::newRow("no Accept") << QByteArray("GET") << "/terminals" << without(read, "Accept") << 400
                               << "GET /terminals: Accept is not application/json";
    // A write's headers differ from a read's in Content-Type alone, as both name the reseller.
    QTest::newRow("a read with a body type") << QByteArray("GET") << "/terminals" << dojoHeaders(Call::Write) << 400
                                             << "GET /terminals: Content-Type on a read";
    // A missing body type has a status of its own, 415, where most other faults of form get 400.
    QTest::newRow("a delete without a body type")
        << QByteArray("DELETE") << "/payment-intents/pi_9" << without(cancel, "Content-Type") << 415
        << "DELETE /payment-intents/pi_9: Content-Type is not application/json on a write";
    // A missing reseller is a fault of form and gets 400, while a wrong one, in the next row, gets
    // 403.
    QTest::newRow("no reseller on a read") << QByteArray("GET") << "/terminals" << without(read, "reseller-id") << 400
                                           << "GET /terminals: reseller-id missing";
    QTest::newRow("another reseller") << QByteArray("GET") << "/terminals" << replaced(read, "reseller-id", "reseller-8")
                                      << 403 << "GET /terminals: reseller-id does not match the account";
    // Here a write's headers are one too many for a cancel: they add the reseller and are
    // otherwise the same.
    QTest::newRow("a reseller on a cancel")
        << QByteArray("DELETE") << "/payment-intents/pi_9" << dojoHeaders(Call::Write) << 400
        << "DELETE /payment-intents/pi_9: reseller-id on a cancel";
    QTest::newRow("no software house on a cancel")
        << QByteArray("PUT") << "/terminal-sessions/ts_9/cancel" << without(cancel, "software-house-id") << 400
        << "PUT /terminal-sessions/ts_9/cancel: software-house-id missing";
}

void TestFakeDojo::headerRules()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(Headers, headers);
    QFETCH(int, status);
    QFETCH(QString, problem);

    // Only the PUT row has a body, the same empty object that a cancel carries in the other tests.
    const QByteArray body = method == "PUT" ? QByteArray("{}") : QByteArray();
    const LoopbackReply reply = m_client->send(method, path, body, headers);

    QCOMPARE(reply.status, status);
    const QStringList expected = problem.isEmpty() ? QStringList() : QStringList{problem};
    // The fake keeps every breach as method, path and reason. A sound request must leave the list
    // empty, even when the answer is 404.
    QCOMPARE(m_dojo->headerProblems(), expected);
    // Cuts off what stands before the first ": ", so "GET /terminals: reseller-id missing" leaves
    // "reseller-id missing", the text that the client gets as detail.
    if (!problem.isEmpty())
        QCOMPARE(text(reply.json()["detail"]), problem.section(QStringLiteral(": "), 1));
}

void TestFakeDojo::accountWithoutIdsRefusesThem()
{
    const FakeDojoAccount bare{"sk_sandbox_kiosk", {}, {}};
    // Replaces the account from init(). The key stays the same, so the Authorization header passes
    // and only the ids are in question.
    m_dojo->setAccount(bare);

    QCOMPARE(m_client->send("GET", "/terminals", {}, dojoHeaders(Call::Read, bare)).status, 200);
    QCOMPARE(m_client->send("GET", "/terminals", {}, dojoHeaders(Call::Read)).status, 400);
    // The second request carried both ids, yet one problem is recorded: the check stops at the
    // first breach, which is the software house. The first request kept the rules and left no
    // entry.
    QCOMPARE(m_dojo->headerProblems(),
             QStringList{"GET /terminals: software-house-id sent for an account without one"});
}

void TestFakeDojo::intentIsCreated()
{
    // Amount and currency differ from the defaults of intentBody(), so fixed values in the fake
    // could not pass.
    const LoopbackReply reply = send("POST", "/payment-intents", Call::Write, intentBody(2999, "EUR"));

    QCOMPARE(reply.status, 200);
    const Json intent = reply.json();
    QCOMPARE(text(intent["id"]), QString("pi_1"));
    QCOMPARE(text(intent["status"]), QString("Created"));
    QCOMPARE_JSON(intent["amount"], Json({{"value", 2999}, {"currencyCode", "EUR"}}));
    QCOMPARE(text(intent["reference"]), QString("Kiosk Order 42"));
    QCOMPARE(m_dojo->intentIds(), QStringList{"pi_1"});
    // The journal holds the request as it arrived, apart from the intent that the fake made of it.
    QCOMPARE_JSON(m_dojo->journal().first().json, intentBody(2999, "EUR"));
}

void TestFakeDojo::intentBodyIsChecked_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");

    // Copies of an accepted body with one fault each, so a row can name the single field that must
    // appear in the errors.
    Json noReference = intentBody();
    noReference.erase("reference");
    Json fractional = intentBody();
    // Above zero but not whole, which a check for positive numbers alone would let through.
    fractional["amount"]["value"] = 12.5;
    Json noMethods = intentBody();
    noMethods["paymentMethods"] = Json::array();
    // Text that cannot be parsed has no field to blame, so the error is filed under "body".
    QTest::newRow("not JSON") << QByteArray("amount=1250") << "body";
    QTest::newRow("a zero amount") << dump(intentBody(0)) << "amount.value";
    QTest::newRow("an amount with a fraction") << dump(fractional) << "amount.value";
    QTest::newRow("a currency that is no ISO code") << dump(intentBody(100, "£")) << "amount.currencyCode";
    QTest::newRow("a lower-case code") << dump(intentBody(100, "gbp")) << "amount.currencyCode";
    QTest::newRow("no reference") << dump(noReference) << "reference";
    QTest::newRow("no payment method") << dump(noMethods) << "paymentMethods";
}

void TestFakeDojo::intentBodyIsChecked()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, field);

    const LoopbackReply reply = m_client->send("POST", "/payment-intents", body, dojoHeaders(Call::Write));

    QCOMPARE(reply.status, 400);
    const Json errors = reply.json()["errors"];
    // One error under the right name, and below no intent at all: a refused request must leave
    // nothing behind.
    QCOMPARE(errors.size(), 1u);
    QVERIFY(errors.contains(field.toStdString()));
    QVERIFY(m_dojo->intentIds().isEmpty());
}

void TestFakeDojo::sessionFollowsTheDefaultTimeline()
{
    const QString intentId = createIntent();
    const LoopbackReply created = send("POST", "/terminal-sessions", Call::Write, sessionBody(intentId));
    QCOMPARE(created.status, 201);
    // The state before any read. The first GET moves the session on and then reports, so the list
    // below begins with Initiated.
    QCOMPARE(text(created.json()["status"]), QString("InitiateRequested"));
    QCOMPARE_JSON(created.json()["details"]["sale"]["paymentIntentId"], intentId.toStdString());
    const QString sessionId = text(created.json()["id"]);
    QCOMPARE(sessionId, QString("ts_1"));

    // Four reads for three steps: the second Captured shows that the last step holds when it is
    // read again.
    const QStringList statuses{"Initiated", "Authorized", "Captured", "Captured"};
    for (const QString& status : statuses)
        QCOMPARE(text(send("GET", "/terminal-sessions/" + sessionId, Call::Read).json()["status"]), status);

    verifyCapturedAfterTheWholeStory(sessionId, intentId);
}

void TestFakeDojo::sessionFollowsItsScript()
{
    // Creating the session already takes the first step. The first read then gives the second
    // Initiated, the next gives Expired, and the third Expired again: a final status ends the
    // script, so its Captured is not reached.
    m_dojo->scriptNextSession({{"Initiated", "PresentCard"}, {"Initiated", "CardReadError"}, {"Expired", {}},
                               {"Captured", "Approved"}});
    const QString first = createSession(createIntent());
    QCOMPARE(m_dojo->liveSessionIds(), QStringList{first});

    for (const char* status : {"Initiated", "Expired", "Expired"})
        QCOMPARE(text(send("GET", "/terminal-sessions/" + first, Call::Read).json()["status"]), QString(status));
    // PresentCard and CardReadError; the step to Expired brings no notification. As nothing was
    // captured, the intent is still Created and could be paid by another session.
    QCOMPARE(m_dojo->session(first)["notificationEvents"].size(), 2u);
    QCOMPARE(text(m_dojo->intent("pi_1")["status"]), QString("Created"));

    // The script was for one session; the next follows the default one again.
    const QString second = createSession(createIntent());
    QCOMPARE(text(m_dojo->session(second)["status"]), QString("InitiateRequested"));
}

void TestFakeDojo::timedStepsComeWhetherOrNotAnyoneReads()
{
    // With the scale at 0 the clock moves by advance() alone, which makes the limit between 999 ms
    // and 1 s exact.
    m_dojo->clock().setScale(0);
    // A duration counts from the step before it: Initiated comes at 1 s, Authorized at 6 s and
    // Captured at 7 s.
    m_dojo->scriptNextSession({{"InitiateRequested", {}},
                               {"Initiated", "PresentCard", 1s},
                               {"Authorized", "PleaseWait", 5s},
                               {"Captured", "Approved", 1s}});
    const QString intentId = createIntent();
    const QString sessionId = createSession(intentId);

    m_dojo->clock().advance(999ms);
    // A read neither hurries a timed step nor is needed for one.
    QCOMPARE(text(send("GET", "/terminal-sessions/" + sessionId, Call::Read).json()["status"]), QString("InitiateRequested"));
    m_dojo->clock().advance(1ms);
    QCOMPARE(text(m_dojo->session(sessionId)["status"]), QString("Initiated"));
    // One jump over two steps, 5 s and 1 s. Both must be taken in order, each with its
    // notification, although nobody looked in between.
    m_dojo->clock().advance(6s);

    QCOMPARE(m_dojo->capturedSessionCount(), 1);
    verifyCapturedAfterTheWholeStory(sessionId, intentId);
}

void TestFakeDojo::customersStepWaitsUntilMovedOn()
{
    m_dojo->clock().setScale(0);
    // kWhenMovedOn takes the place of a duration: the step waits for moveOn(). The 2 s of the step
    // after it count from that call and not from the start of the session.
    m_dojo->scriptNextSession({{"InitiateRequested", {}},
                               {"Initiated", "PresentCard", 1s},
                               {"Authorized", "PleaseWait", FakeDojoStep::kWhenMovedOn},
                               {"Captured", "Approved", 2s}});
    const QString sessionId = createSession(createIntent());

    // Far longer than all the timed steps together, so a session that is still live at Initiated
    // shows that time alone does not bring the card. The read on the next line does not bring it
    // either.
    m_dojo->clock().advance(1h);
    QCOMPARE(text(send("GET", "/terminal-sessions/" + sessionId, Call::Read).json()["status"]), QString("Initiated"));
    QCOMPARE(m_dojo->liveSessionIds(), QStringList{sessionId});

    // The card comes; the capture follows on the terminal's own time.
    QVERIFY(m_dojo->moveOn(sessionId));
    QCOMPARE(text(m_dojo->session(sessionId)["status"]), QString("Authorized"));
    // One millisecond short of the 2 s, so the capture may not have happened yet; the next advance
    // completes them.
    m_dojo->clock().advance(1999ms);
    QCOMPARE(m_dojo->capturedSessionCount(), 0);
    m_dojo->clock().advance(1ms);
    QCOMPARE(m_dojo->capturedSessionCount(), 1);
    // False means that there was nothing to move: this session is at its end, and ts_9 does not
    // exist.
    QVERIFY(!m_dojo->moveOn(sessionId));
    QVERIFY(!m_dojo->moveOn("ts_9"));
}

void TestFakeDojo::sessionIsRefused_data()
{
    // A key that sessionIsRefused() matches as text. One without a branch there would run the
    // plain set-up, and the session would be accepted.
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");

    // What does not exist gets 404; what exists but is in the wrong state gets 409.
    QTest::newRow("an unknown intent") << "unknown intent" << 404 << "Payment intent not found.";
    QTest::newRow("an unknown terminal") << "unknown terminal" << 404 << "Terminal not found.";
    QTest::newRow("a canceled intent") << "canceled intent" << 409 << "The payment intent has been canceled.";
    QTest::newRow("a terminal busy with a live session") << "busy terminal" << 409
                                                         << "The terminal is busy with another session.";
}

void TestFakeDojo::sessionIsRefused()
{
    QFETCH(QString, setUp);
    QFETCH(int, status);
    QFETCH(QString, detail);

    // A valid intent is made for every row, and then only the thing that the row is about is
    // spoiled.
    QString intentId = createIntent();
    const char* terminalId = setUp == u"unknown terminal" ? "TRM-404" : "TRM-001";
    if (setUp == u"unknown intent")
        intentId = "pi_404";
    if (setUp == u"canceled intent")
        QCOMPARE(send("DELETE", "/payment-intents/" + intentId, Call::Cancel).status, 200);
    // The first intent's session occupies the terminal. The request then uses a second intent, so
    // that the terminal alone can be the reason for the refusal.
    if (setUp == u"busy terminal") {
        createSession(intentId);
        intentId = createIntent();
    }

    const LoopbackReply reply = send("POST", "/terminal-sessions", Call::Write, sessionBody(intentId, terminalId));

    QCOMPARE(reply.status, status);
    QCOMPARE(text(reply.json()["detail"]), detail);
}

void TestFakeDojo::signatureIsRecorded()
{
    // Creation puts the session at Initiated, and a single read takes it to the signature.
    m_dojo->scriptNextSession({{"Initiated", "PresentCard"}, {"SignatureVerificationRequired", "SignatureRequired"}});
    const QString sessionId = createSession(createIntent());
    const QString path = "/terminal-sessions/" + sessionId + "/signature";

    // Too early, as no signature has been asked for yet. The GET below is there only to move the
    // session on, so its reply is not looked at.
    QCOMPARE(send("PUT", path, Call::Write, {{"action", "Accept"}}).status, 409);
    send("GET", "/terminal-sessions/" + sessionId, Call::Read);
    QCOMPARE(send("PUT", path, Call::Write, {{"action", "Accept"}}).status, 200);
    QCOMPARE(send("PUT", path, Call::Write, {{"action", "Maybe"}}).status, 400);

    const QList<Json> bodies = m_dojo->signatureBodies(sessionId);
    // The bodies answered with 409 and 400 are kept too, so the accepted one is at index 1.
    QCOMPARE(bodies.size(), 3);
    QCOMPARE_JSON(bodies[1], Json({{"action", "Accept"}}));
}

void TestFakeDojo::cancelMovesToCanceled()
{
    const QString sessionId = createSession(createIntent());

    const LoopbackReply reply = send("PUT", "/terminal-sessions/" + sessionId + "/cancel", Call::Cancel, Json::object());

    QCOMPARE(reply.status, 200);
    QCOMPARE(text(reply.json()["status"]), QString("Canceled"));
    QVERIFY(m_dojo->liveSessionIds().isEmpty());
    QCOMPARE(text(send("GET", "/terminal-sessions/" + sessionId, Call::Read).json()["status"]), QString("Canceled"));
    // A second cancel is answered like the first, so a client that is unsure whether its cancel
    // arrived can repeat it. Only an unknown session gets 404.
    QCOMPARE(send("PUT", "/terminal-sessions/" + sessionId + "/cancel", Call::Cancel, Json::object()).status, 200);
    QCOMPARE(send("PUT", "/terminal-sessions/ts_9/cancel", Call::Cancel, Json::object()).status, 404);
}

void TestFakeDojo::cancelIsRefusedWhenCaptured()
{
    // With a single step the session is Captured from the moment it is created, with no read
    // needed.
    m_dojo->scriptNextSession({{"Captured", "Approved"}});
    const QString sessionId = createSession(createIntent());

    const LoopbackReply reply = send("PUT", "/terminal-sessions/" + sessionId + "/cancel", Call::Cancel, Json::object());

    QCOMPARE(reply.status, 409);
    QCOMPARE(text(reply.json()["title"]), QString("Conflict"));
    // The refused cancel must leave the status as it was.
    QCOMPARE(text(m_dojo->session(sessionId)["status"]), QString("Captured"));
}

void TestFakeDojo::captureAsTheCancelArrives()
{
    const QString intentId = createIntent();
    const QString sessionId = createSession(intentId);
    // Sets up the race in which the card is captured just as the cancel comes in: the fake
    // captures first and then refuses the cancel.
    m_dojo->captureBeforeNextCancel();

    QCOMPARE(send("PUT", "/terminal-sessions/" + sessionId + "/cancel", Call::Cancel, Json::object()).status, 409);
    // The capture has reached the intent as well, so the second way to cancel is closed too.
    QCOMPARE(send("DELETE", "/payment-intents/" + intentId, Call::Cancel).status, 409);

    const Json session = send("GET", "/terminal-sessions/" + sessionId, Call::Read).json();
    QCOMPARE(text(session["status"]), QString("Captured"));
    QCOMPARE_JSON(session["notificationEvents"].back(), Json({{"notificationType", "Approved"}}));
    QCOMPARE(text(m_dojo->intent(intentId)["status"]), QString("Captured"));
}

void TestFakeDojo::intentDeletion_data()
{
    QTest::addColumn<QString>("intentState");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("after");

    QTest::newRow("a created intent is canceled") << "Created" << 200 << "Canceled";
    QTest::newRow("a captured intent stays") << "Captured" << 409 << "Captured";
    QTest::newRow("an unknown intent") << "unknown" << 404 << QString();
}

void TestFakeDojo::intentDeletion()
{
    QFETCH(QString, intentState);
    QFETCH(int, status);
    QFETCH(QString, after);

    // Only the Captured row starts a session and so uses this script, which captures at creation.
    // In the other rows it stays without effect.
    m_dojo->scriptNextSession({{"Captured", "Approved"}});
    QString intentId = createIntent();
    if (intentState == u"Captured")
        createSession(intentId);
    if (intentState == u"unknown")
        intentId = "pi_404";

    QCOMPARE(send("DELETE", "/payment-intents/" + intentId, Call::Cancel).status, status);
    // An unknown intent has no status, which text() turns into the empty string that its row
    // expects.
    QCOMPARE(text(m_dojo->intent(intentId)["status"]), after);
}

void TestFakeDojo::intentIsRead()
{
    // Two steps, so that the session starts uncaptured and a single read of it captures.
    m_dojo->scriptNextSession({{"InitiateRequested", {}}, {"Captured", "Approved"}});
    const QString intentId = createIntent();

    const LoopbackReply created = send("GET", "/payment-intents/" + intentId, Call::Read);
    QCOMPARE(created.status, 200);
    QCOMPARE(text(created.json()["status"]), QString("Created"));
    QCOMPARE_JSON(created.json()["amount"], Json({{"value", 1250}, {"currencyCode", "GBP"}}));
    QCOMPARE(m_dojo->liveIntentIds(), QStringList{intentId});

    // Reading the session is what captures. The read of the intent above changed nothing, and the
    // intent stayed live.
    send("GET", "/terminal-sessions/" + createSession(intentId), Call::Read);
    QCOMPARE(text(send("GET", "/payment-intents/" + intentId, Call::Read).json()["status"]), QString("Captured"));
    QVERIFY(m_dojo->liveIntentIds().isEmpty());
    QCOMPARE(send("GET", "/payment-intents/pi_404", Call::Read).status, 404);
    // A read is held to the read's header rules.
    QCOMPARE(send("GET", "/payment-intents/" + intentId, Call::Write).status, 400);
}

void TestFakeDojo::canceledIntentEndsItsSession()
{
    const QString intentId = createIntent();
    const QString sessionId = createSession(intentId);
    // A second pair that must be left alone. It needs a terminal of its own, as TRM-001 is busy,
    // and createSession() offers no choice of terminal.
    const QString otherIntent = createIntent();
    const QString otherSession =
        text(send("POST", "/terminal-sessions", Call::Write, sessionBody(otherIntent, "TRM-002")).json()["id"]);

    QCOMPARE(send("DELETE", "/payment-intents/" + intentId, Call::Cancel).status, 200);

    QCOMPARE(text(m_dojo->session(sessionId)["status"]), QString("Canceled"));
    QCOMPARE(m_dojo->liveSessionIds(), QStringList{otherSession});
    QCOMPARE(m_dojo->liveIntentIds(), QStringList{otherIntent});
}

void TestFakeDojo::terminalAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<FakeDojo::TerminalsAnswer>("answer");
    // Used by the Wrapped answer alone; the other rows leave it empty.
    QTest::addColumn<QString>("wrapKey");
    QTest::addColumn<int>("status");

    QTest::newRow("/terminals not found") << "/terminals" << FakeDojo::TerminalsAnswer::NotFound << QString() << 404;
    QTest::newRow("/terminals as a bare list") << "/terminals" << FakeDojo::TerminalsAnswer::List << QString() << 200;
    QTest::newRow("/connect/terminals wrapped under items")
        << "/connect/terminals" << FakeDojo::TerminalsAnswer::Wrapped << "items" << 200;
    QTest::newRow("/connect/terminals not found")
        << "/connect/terminals" << FakeDojo::TerminalsAnswer::NotFound << QString() << 404;
}

void TestFakeDojo::terminalAddresses()
{
    QFETCH(QString, address);
    QFETCH(FakeDojo::TerminalsAnswer, answer);
    QFETCH(QString, wrapKey);
    QFETCH(int, status);

    const QList<Json> terminals{{{"terminalId", "TRM-A"}, {"tid", "1"}}, {{"terminalId", "TRM-B"}, {"tid", "2"}}};
    m_dojo->setTerminals(terminals);
    // The answer is set for one address, and the request goes to that same address.
    m_dojo->setTerminalsAnswer(address, answer, wrapKey);

    const LoopbackReply reply = send("GET", address, Call::Read);

    QCOMPARE(reply.status, status);
    const Json list = Json::array({terminals[0], terminals[1]});
    // With the key "items" the wrapped form is an object whose one member, items, holds the same
    // list that the bare form returns.
    if (answer == FakeDojo::TerminalsAnswer::List)
        QCOMPARE_JSON(reply.json(), list);
    else if (answer == FakeDojo::TerminalsAnswer::Wrapped)
        QCOMPARE_JSON(reply.json(), Json({{wrapKey.toStdString(), list}}));
    else
        QCOMPARE(text(reply.json()["title"]), QString("Not Found"));
}

void TestFakeDojo::idsAreReadFromEscapedPaths()
{
    // Characters that have a meaning of their own in a URL: slash, space, question mark, hash and
    // percent. The number follows the prefix, so the first session is "ts/ ?#%1".
    m_dojo->setIdPrefixes("pi/ ?#%", "ts/ ?#%");
    const QString intentId = createIntent();
    const QString sessionId = createSession(intentId);
    QCOMPARE(sessionId, QString("ts/ ?#%1"));

    QCOMPARE(send("GET", "/terminal-sessions/" + escaped(sessionId), Call::Read).status, 200);
    // Sent as it stands, the id's "/" opens a further segment: nothing is found there.
    const LoopbackReply unescaped =
        m_client->send("GET", "/terminal-sessions/ts/%20%3F%23%251", {}, dojoHeaders(Call::Read));
    QCOMPARE(unescaped.status, 404);
    QCOMPARE(send("DELETE", "/payment-intents/" + escaped(intentId), Call::Cancel).status, 200);
}

void TestFakeDojo::failNextAnswersWithADojoError()
{
    const QString sessionId = createSession(createIntent());
    // failNext() takes either a bare status, for which the fake fills in the title itself, or a
    // complete problem with its field errors. Both are set after the session exists, so the set-up
    // is not hit.
    m_dojo->failNext(FakeDojo::sessionPath(sessionId), 500);
    m_dojo->failNext("/payment-intents",
                     FakeDojoRules::problem(400, "Bad Request", {}, {{"amount", Json::array({"a", "b"})}}));

    const LoopbackReply failed = send("GET", "/terminal-sessions/" + sessionId, Call::Read);
    QCOMPARE(failed.status, 500);
    QCOMPARE_JSON(failed.json(), Json({{"title", "Internal Server Error"}, {"status", 500}}));
    // A failed read moves the session no step on.
    QCOMPARE(text(send("GET", "/terminal-sessions/" + sessionId, Call::Read).json()["status"]), QString("Initiated"));

    const LoopbackReply refused = send("POST", "/payment-intents", Call::Write, intentBody());
    QCOMPARE(refused.status, 400);
    QCOMPARE_JSON(refused.json()["errors"], Json({{"amount", {"a", "b"}}}));
    // That one is from the set-up; the refused POST made none.
    QCOMPARE(m_dojo->intentIds().size(), 1);
}

void TestFakeDojo::lostReplyStillCreates()
{
    // The request is carried out and only its answer is dropped, so the client sees status 0 and
    // an error although the intent exists.
    m_dojo->server().injectFault("/payment-intents", FakeFault::replyLost());

    const LoopbackReply reply = send("POST", "/payment-intents", Call::Write, intentBody());

    QCOMPARE(reply.status, 0);
    QVERIFY(reply.error != QNetworkReply::NoError);
    // The client sends the request again on a fresh connection; every copy created an intent.
    const qsizetype received = m_dojo->journal().size();
    // The number of intents is compared with the journal and not with a fixed figure, as the
    // number of resends is up to the client's network layer.
    QVERIFY(received >= 1);
    QCOMPARE(m_dojo->intentIds().size(), received);
}

void TestFakeDojo::callCarriedOutWithItsAnswerLost_data()
{
    QTest::addColumn<FakeDojo::Call>("call");

    QTest::newRow("the intent is made") << FakeDojo::Call::CreateIntent;
    QTest::newRow("the session is started") << FakeDojo::Call::CreateSession;
    QTest::newRow("the read takes its step") << FakeDojo::Call::ReadSession;
    QTest::newRow("the session is cancelled") << FakeDojo::Call::CancelSession;
    QTest::newRow("the intent is cancelled") << FakeDojo::Call::CancelIntent;
}

void TestFakeDojo::callCarriedOutWithItsAnswerLost()
{
    QFETCH(FakeDojo::Call, call);
    using C = FakeDojo::Call;
    // Only what the call needs is made beforehand. CreateIntent starts from nothing, so one intent
    // in the fake can only be its own; CreateSession and CancelIntent get an intent but no
    // session.
    const QString intentId = call == C::CreateIntent ? QString() : createIntent();
    const QString sessionId = call == C::ReadSession || call == C::CancelSession ? createSession(intentId) : QString();
    // Set after the preparation, whose own calls must get their answers.
    m_dojo->loseNextReply(call);

    QNetworkReply* pending = nullptr;
    // Asks the fake directly and not over HTTP: for ReadSession a further GET would itself move
    // the session on and spoil the check.
    std::function<bool()> done;
    switch (call) {
    case C::CreateIntent:
        // start() hands back the pending reply at once, whereas send() returns a finished one,
        // which would not come here.
        pending = m_client->start("POST", "/payment-intents", dump(intentBody()), dojoHeaders(Call::Write));
        done = [&] { return m_dojo->intentIds().size() == 1; };
        break;
    case C::CreateSession:
        pending = m_client->start("POST", "/terminal-sessions", dump(sessionBody(intentId)), dojoHeaders(Call::Write));
        done = [&] { return m_dojo->liveSessionIds().size() == 1; };
        break;
    case C::ReadSession:
        pending = m_client->start("GET", "/terminal-sessions/" + sessionId, {}, dojoHeaders(Call::Read));
        done = [&] { return text(m_dojo->session(sessionId)["status"]) == u"Initiated"; };
        break;
    case C::CancelSession:
        pending = m_client->start("PUT", "/terminal-sessions/" + sessionId + "/cancel", "{}", dojoHeaders(Call::Cancel));
        done = [&] { return m_dojo->liveSessionIds().isEmpty(); };
        break;
    case C::CancelIntent:
        pending = m_client->start("DELETE", "/payment-intents/" + intentId, {}, dojoHeaders(Call::Cancel));
        done = [&] { return m_dojo->liveIntentIds().isEmpty(); };
        break;
    // No row uses this value. The case fails at once if one is added without a request and a
    // condition of its own.
    case C::ReadIntent:
        QFAIL("no row");
    }

    // Keeps events running while it polls, which the request needs to get through, and stops as
    // soon as the fake shows the effect.
    QTRY_VERIFY(done());
    // The work is done, yet the client still waits: the answer is held back and not turned into an
    // error, unlike in lostReplyStillCreates().
    QVERIFY(!pending->isFinished());
    // The call would not end by itself, so it is aborted before finish() deals with the reply.
    pending->abort();
    LoopbackClient::finish(pending);
    // Only that one answer was lost.
    QCOMPARE(send("POST", "/payment-intents", Call::Write, intentBody()).status, 200);
}

QTEST_GUILESS_MAIN(TestFakeDojo)
#include "tst_fake_dojo.moc"
