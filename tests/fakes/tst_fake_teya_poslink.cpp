/*
 * Drives the POSLink side of FakeTeya over loopback HTTP: stores, terminals, and payment requests
 * that are created, read, cancelled and listed. Per test and data row, init() sets up two stores
 * with one terminal each, starts the server and fetches a bearer token through the device login;
 * call() then sends that token along. A payment request follows a Timeline of steps, and depending
 * on the step it moves when it is read, when the fake's clock advances or when the test moves it
 * on. Tests therefore choose the timeline before they create a request, and count their reads with
 * care. Results are checked twice, in the HTTP answer and in the state the fake holds, since
 * looking at the latter takes no step.
 */
#include "fake_teya.h"
#include "loopback_client.h"

#include <QTest>
#include <QUrl>

#include <memory>

using Json = nlohmann::ordered_json;
using Shape = FakeTeyaPosLink::ListShape;
using namespace std::chrono_literals;

// Allows the enum as a data column; QFETCH takes it back out of a QVariant.
Q_DECLARE_METATYPE(FakeTeyaPosLink::ListShape)

namespace {

// init() writes this id and the secret below literally into a form body, so both must stay free of
// characters that need encoding, and a change here has to be made there too.
const QString kClient = QStringLiteral("kiosk-client");
const QString kSecret = QStringLiteral("secret");
// Ids with characters that must be encoded in a path.
const QString kStore = QStringLiteral("store/1 a+b");
const QString kOtherStore = QStringLiteral("store-2");
const QString kTerminal = QStringLiteral("T-100");

// A value that is not a string becomes an empty QString, so a wrong answer fails a comparison
// instead of throwing.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Makes an id fit for one path segment or query value: "store/1 a+b" becomes store%2F1%20a%2Bb.
QString encoded(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Builds a creation body that is accepted as it stands when store and terminal belong together.
// The amount is passed as a whole object so that the refusal rows can replace its value or its
// currency.
Json saleFor(const QString& store, const QString& terminal, const Json& amount = {{"amount", 1250}, {"currency", "GBP"}})
{
    return {{"store_id", store.toStdString()},
            {"terminal_id", terminal.toStdString()},
            {"transaction_type", "SALE"},
            {"capture_mode", "AUTO"},
            {"auto_capture", true},
            {"integration_type", "KIOSK"},
            {"requested_amount", amount}};
}

// Lists the names of the recorded events in order. These are separate from the request's status:
// the status WAITING_FOR_CARD goes with the event WaitingForCard.
QStringList eventsOf(const Json& request)
{
    QStringList events;
    for (const Json& event : request["statusEvents"])
        events << text(event["status"]);
    return events;
}

}  // namespace

// Tests share nothing but the fixture members, which are rebuilt around each of them, so request
// counts and id lists start from zero.
class TestFakeTeyaPosLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storesInEachShape_data();
    void storesInEachShape();
    void terminalsInEachShape_data();
    void terminalsInEachShape();
    void storeIdMustBeEncodedInThePath();
    void everyCallNeedsAToken_data();
    void everyCallNeedsAToken();
    void paymentRequestFollowsItsTimeline();
    void timedStepsComeWhetherOrNotAnyoneReads();
    void creationAnswerShapes();
    void refusedCreations_data();
    void refusedCreations();
    void cancelMovesToCancelled();
    void cancelAfterTheCaptureIsRefused();
    void cancelAtTheMomentOfCapture();
    void badCancels_data();
    void badCancels();
    void failedCallCreatesNothing();
    void creationSentAgainWithItsKeyIsTheSameRequest();
    void createdRequestWhoseAnswerIsLost();
    void callCarriedOutWithItsAnswerLost_data();
    void callCarriedOutWithItsAnswerLost();
    void listingFiltersAndPages_data();
    void listingFiltersAndPages();
    void badListings_data();
    void badListings();

private:
    // Without a body argument the Json is null, which call() takes to mean that no body is sent.
    LoopbackReply call(const QByteArray& method, const QString& target, const Json& body = Json());
    // Sets the fake's timeline and leaves it set, so a later creation made through call() follows
    // it as well.
    QString create(const FakeTeyaPosLink::Timeline& timeline);

    std::unique_ptr<FakeTeya> m_teya;
    std::unique_ptr<LoopbackClient> m_api;
    // Holds the whole header value, "Bearer " included, ready to be put under Authorization.
    QByteArray m_bearer;
};

// Fills the fake, starts it, then logs in. The device is approved before the token is asked for,
// so one poll is enough.
void TestFakeTeyaPosLink::init()
{
    m_teya = std::make_unique<FakeTeya>();
    m_teya->identity().addClient(kClient, kSecret);
    FakeTeyaPosLink& posLink = m_teya->posLink();
    posLink.addStore({{"id", kStore.toStdString()}, {"name", "High Street"}});
    posLink.addStore({{"id", kOtherStore.toStdString()}, {"name", "Station"}});
    // One terminal is described with terminal_id and the other with id. They are listed under the
    // key they were given, and a test reads each of the two forms.
    posLink.addTerminal(kStore, {{"terminal_id", kTerminal.toStdString()}, {"serial_number", "S1"}, {"name", "Till 1"}});
    posLink.addTerminal(kOtherStore, {{"id", "T-200"}, {"name", "Station till"}});
    QVERIFY(m_teya->listen());
    m_api = std::make_unique<LoopbackClient>(m_teya->apiOrigin());

    const std::optional<Json> device = m_teya->identity().startDeviceAuthorization(kClient, kSecret);
    m_teya->identity().approveDevice(text((*device)["user_code"]));
    LoopbackClient identity(m_teya->identityOrigin());
    // A hand-written form: the grant type is already percent-encoded, and just the device code,
    // which differs from run to run, is encoded here.
    const QByteArray form = "grant_type=urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Adevice_code&client_id=kiosk-client"
                            "&client_secret=secret&device_code=" + QUrl::toPercentEncoding(text((*device)["device_code"]));
    const LoopbackReply tokens = identity.send("POST", FakeTeyaIdentity::kTokenPath, form,
                                               {{"Content-Type", "application/x-www-form-urlencoded"}});
    m_bearer = "Bearer " + text(tokens.json()["access_token"]).toLatin1();
    // "Bearer " is seven characters long, so anything longer means that a token was really
    // received.
    QVERIFY(m_bearer.size() > 7);
}

// The client goes first, then the server it is connected to.
void TestFakeTeyaPosLink::cleanup()
{
    m_api.reset();
    m_teya.reset();
}

// Adds the bearer token and sends the body as JSON. Tests that need a missing token, a body that
// is not JSON or extra headers go to m_api directly.
LoopbackReply TestFakeTeyaPosLink::call(const QByteArray& method, const QString& target, const Json& body)
{
    const QByteArray bytes = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
    return m_api->send(method, target, bytes, {{"Authorization", m_bearer}, {"Accept", "application/json"}});
}

// Returns the new request's id, or an empty string if the answer has no payment_request_id, so it
// does not suit timelines that set plainIdKey.
QString TestFakeTeyaPosLink::create(const FakeTeyaPosLink::Timeline& timeline)
{
    m_teya->posLink().setTimeline(timeline);
    return text(call("POST", "/poslink/v1/payment-requests", saleFor(kStore, kTerminal)).json()["payment_request_id"]);
}

// The expected values are complete response bodies. They match byte for byte because ordered_json
// keeps keys in insertion order and the fake writes no spaces between them.
void TestFakeTeyaPosLink::storesInEachShape_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QString>("expected");

    const QString stores = R"([{"id":"store/1 a+b","name":"High Street"},{"id":"store-2","name":"Station"}])";
    QTest::newRow("a bare list") << Shape::Bare << stores;
    QTest::newRow("under stores") << Shape::Named << R"({"stores":)" + stores + "}";
    // An empty "data" array comes before the real list under "items", so a reader that simply
    // takes the first array it finds would end up with no stores.
    QTest::newRow("under another key") << Shape::Elsewhere << R"({"total":2,"data":[],"items":)" + stores + "}";
}

void TestFakeTeyaPosLink::storesInEachShape()
{
    QFETCH(Shape, shape);
    QFETCH(QString, expected);
    // The shape belongs to the fake and not to the request, so it must be set before the call.
    m_teya->posLink().setListShape(shape);

    const LoopbackReply reply = call("GET", "/poslink/v1/stores");

    QCOMPARE(reply.status, 200);
    QCOMPARE(QString::fromUtf8(reply.body), expected);
}

void TestFakeTeyaPosLink::terminalsInEachShape_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QString>("expected");

    // Just the terminal of the first store; T-200 belongs to the other one and must not turn up in
    // any shape.
    const QString terminals = R"([{"terminal_id":"T-100","serial_number":"S1","name":"Till 1"}])";
    QTest::newRow("a bare list") << Shape::Bare << terminals;
    QTest::newRow("under terminals") << Shape::Named << R"({"terminals":)" + terminals + "}";
    QTest::newRow("under another key") << Shape::Elsewhere << R"({"total":1,"data":[],"items":)" + terminals + "}";
}

void TestFakeTeyaPosLink::terminalsInEachShape()
{
    QFETCH(Shape, shape);
    QFETCH(QString, expected);
    m_teya->posLink().setListShape(shape);

    // The store id contains a slash, so the path leads to the store only when the id is encoded.
    const LoopbackReply reply = call("GET", "/poslink/v1/stores/" + encoded(kStore) + "/terminals");

    QCOMPARE(reply.status, 200);
    QCOMPARE(QString::fromUtf8(reply.body), expected);
}

// Sent raw, the slash splits the id into two segments, "store" and "1%20a+b", and the answer is
// the same 404 as for a store that does not exist.
void TestFakeTeyaPosLink::storeIdMustBeEncodedInThePath()
{
    QCOMPARE(call("GET", "/poslink/v1/stores/store/1%20a+b/terminals").status, 404);
    QCOMPARE(call("GET", "/poslink/v1/stores/nowhere/terminals").status, 404);
    // Indexing with [0] relies on the bare list, the shape the fake uses when none has been set.
    QCOMPARE(text(call("GET", "/poslink/v1/stores/" + encoded(kOtherStore) + "/terminals").json()[0]["id"]), QString("T-200"));
}

// The id "any" belongs to no request, yet the rows expect 401 and not 404: a caller without a
// valid token does not learn whether a request exists.
void TestFakeTeyaPosLink::everyCallNeedsAToken_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("target");

    QTest::newRow("stores") << QByteArray("GET") << "/poslink/v1/stores";
    QTest::newRow("terminals") << QByteArray("GET") << "/poslink/v1/stores/store-2/terminals";
    QTest::newRow("create") << QByteArray("POST") << "/poslink/v1/payment-requests";
    QTest::newRow("read") << QByteArray("GET") << "/poslink/v1/payment-requests/any";
    QTest::newRow("cancel") << QByteArray("PATCH") << "/poslink/v2/payment-requests/any";
    QTest::newRow("list") << QByteArray("GET") << "/poslink/v2/payment-requests?store_id=store-2";
}

void TestFakeTeyaPosLink::everyCallNeedsAToken()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, target);
    // The writing calls send an empty object, which would not do as a creation or a cancel. The
    // token has to be judged before the body for 401 to come back.
    const QByteArray body = method == "GET" ? QByteArray() : QByteArray("{}");

    QCOMPARE(m_api->send(method, target, body).status, 401);
    // A header that is present but holds an unknown token is refused like a missing one, with a
    // problem document as its body.
    const LoopbackReply wrong = m_api->send(method, target, body, {{"Authorization", "Bearer not-a-token"}});
    QCOMPARE(wrong.status, 401);
    QCOMPARE(wrong.contentType, QByteArray("application/problem+json"));
}

// Sets no timeline and so runs the fake's default one. Creation answers NEW, and each read then
// takes one step and reports the state it arrived at.
void TestFakeTeyaPosLink::paymentRequestFollowsItsTimeline()
{
    const LoopbackReply created = call("POST", "/poslink/v1/payment-requests", saleFor(kStore, kTerminal));
    QCOMPARE(created.status, 201);
    const Json answer = created.json();
    const QString id = text(answer["payment_request_id"]);
    QCOMPARE(text(answer["status"]), QString("NEW"));
    QCOMPARE_JSON(answer["requested_amount"], Json({{"amount", 1250}, {"currency", "GBP"}}));
    QCOMPARE(m_teya->posLink().paymentRequestIds(), QStringList{id});

    QStringList statuses;
    // Five reads use up the five steps; the sixth and seventh show that the final status stays as
    // it is.
    for (int read = 0; read < 7; ++read) {
        // The _t parameter changes nothing about which request is found.
        const LoopbackReply reply = call("GET", "/poslink/v1/payment-requests/" + id + "?_t=1700000000000");
        QCOMPARE(reply.status, 200);
        statuses << text(reply.json()["status"]);
    }
    QCOMPARE(statuses, QStringList({"INITIATE_REQUESTED", "WAITING_FOR_CARD", "IN_PROGRESS", "AUTHORIZED", "SUCCESSFUL",
                                    "SUCCESSFUL", "SUCCESSFUL"}));
    // Five events for seven reads: creation records none, and reading a finished request adds
    // none.
    QCOMPARE(eventsOf(m_teya->posLink().paymentRequest(id)),
             QStringList({"InitiateRequested", "WaitingForCard", "CardPresented", "Authorized", "Captured"}));
    QCOMPARE(m_teya->posLink().readCount(id), 7);
    // The trailing slash in the prefix leaves out the creation, which was posted to the path
    // without it, so the seven reads remain.
    QCOMPARE(m_teya->posLink().requestsTo("/poslink/v1/payment-requests/").size(), 7);
}

// Steps can also carry a delay. They then follow the fake's clock, and reading neither causes them
// nor hurries them.
void TestFakeTeyaPosLink::timedStepsComeWhetherOrNotAnyoneReads()
{
    FakeTeyaPosLink& posLink = m_teya->posLink();
    // With the scale at zero the test moves the clock itself through advance(), which makes a
    // difference of a single millisecond testable.
    posLink.clock().setScale(0);
    FakeTeyaPosLink::Timeline timeline;
    // Status, event and the wait before the step. Two steps of 500 ms run by the clock, the third
    // waits for moveOn(), and the capture comes one second after that.
    timeline.steps = {{"INITIATE_REQUESTED", "InitiateRequested", 500ms},
                      {"WAITING_FOR_CARD", "WaitingForCard", 500ms},
                      {"IN_PROGRESS", "CardPresented", FakeTeyaPosLink::kWhenMovedOn},
                      {"SUCCESSFUL", "Captured", 1s}};
    const QString id = create(timeline);

    // An hour is far more than the 1000 ms the first two steps need, yet the request stops at
    // WAITING_FOR_CARD because the third step does not depend on time.
    posLink.clock().advance(1h);
    QCOMPARE(text(posLink.paymentRequest(id)["status"]), QString("WAITING_FOR_CARD"));
    // Looking at the request inside the fake is not counted as a read.
    QCOMPARE(posLink.readCount(id), 0);
    QCOMPARE(text(call("GET", "/poslink/v1/payment-requests/" + id).json()["status"]), QString("WAITING_FOR_CARD"));
    QCOMPARE(posLink.liveRequestIds(), QStringList{id});

    // The card comes; the capture follows on the terminal's own time.
    QVERIFY(posLink.moveOn(id));
    // The second counts from moveOn(), not from the creation: after 999 ms the request is still
    // IN_PROGRESS, and one more millisecond brings the capture.
    posLink.clock().advance(999ms);
    QCOMPARE(text(posLink.paymentRequest(id)["status"]), QString("IN_PROGRESS"));
    posLink.clock().advance(1ms);
    QCOMPARE(posLink.successfulRequestCount(), 1);
    QVERIFY(posLink.liveRequestIds().isEmpty());
    QCOMPARE(eventsOf(posLink.paymentRequest(id)),
             QStringList({"InitiateRequested", "WaitingForCard", "CardPresented", "Captured"}));
    // A request that has reached its end cannot be moved on, and the call says so by returning
    // false.
    QVERIFY(!posLink.moveOn(id));
}

// Creation may leave out the status and give the id under "id". The body is posted with call(),
// because create() looks for payment_request_id and would return an empty string.
void TestFakeTeyaPosLink::creationAnswerShapes()
{
    FakeTeyaPosLink::Timeline timeline = FakeTeyaPosLink::waitingTimeline();
    timeline.createdStatus.clear();
    timeline.plainIdKey = true;
    m_teya->posLink().setTimeline(timeline);

    const Json answer = call("POST", "/poslink/v1/payment-requests", saleFor(kStore, kTerminal)).json();

    QVERIFY(!answer.contains("status"));
    QVERIFY(!answer.contains("payment_request_id"));
    const QString id = text(answer["id"]);
    QCOMPARE(m_teya->posLink().paymentRequestIds(), QStringList{id});
    // Just the creation answer is different: the first read takes the first step as usual.
    QCOMPARE(text(call("GET", "/poslink/v1/payment-requests/" + id).json()["status"]), QString("INITIATE_REQUESTED"));
}

void TestFakeTeyaPosLink::refusedCreations_data()
{
    // The body is kept as text and not as Json, since the last row is not JSON at all.
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");

    const auto dump = [](const Json& json) { return QString::fromStdString(json.dump()); };
    QTest::newRow("unknown store") << dump(saleFor("nowhere", kTerminal)) << 422;
    // T-200 does exist, but under store-2, so what is checked is the pairing and not merely the
    // terminal id.
    QTest::newRow("terminal of another store") << dump(saleFor(kStore, "T-200")) << 422;
    QTest::newRow("amount of zero") << dump(saleFor(kStore, kTerminal, {{"amount", 0}, {"currency", "GBP"}})) << 422;
    // 12.5 is a valid JSON number but not a whole one, and amounts have to be whole.
    QTest::newRow("amount with decimals") << dump(saleFor(kStore, kTerminal, {{"amount", 12.5}, {"currency", "GBP"}})) << 422;
    QTest::newRow("currency in lower case") << dump(saleFor(kStore, kTerminal, {{"amount", 100}, {"currency", "gbp"}})) << 422;
    Json refund = saleFor(kStore, kTerminal);
    refund["transaction_type"] = "REFUND";
    QTest::newRow("not a sale") << dump(refund) << 422;
    QTest::newRow("not JSON") << "store_id=x" << 422;
}

void TestFakeTeyaPosLink::refusedCreations()
{
    QFETCH(QString, body);
    QFETCH(int, status);

    // Sent without call(), which would serialise a Json value and so could not deliver the
    // malformed row.
    const LoopbackReply reply = m_api->send("POST", "/poslink/v1/payment-requests", body.toUtf8(), {{"Authorization", m_bearer}});

    QCOMPARE(reply.status, status);
    QVERIFY(!text(reply.json()["title"]).isEmpty());
    QVERIFY(!text(reply.json()["detail"]).isEmpty());
    // A refusal must leave no trace: no payment request may exist afterwards.
    QVERIFY(m_teya->posLink().paymentRequestIds().isEmpty());
}

// The caller asks for CANCELLING and gets CANCELLED back in the same answer.
void TestFakeTeyaPosLink::cancelMovesToCancelled()
{
    const QString id = create(FakeTeyaPosLink::waitingTimeline());
    // One read takes the request to INITIATE_REQUESTED, which is why InitiateRequested stands
    // before Cancelled in the events below.
    call("GET", "/poslink/v1/payment-requests/" + id);

    const LoopbackReply cancelled = call("PATCH", "/poslink/v2/payment-requests/" + id, {{"status", "CANCELLING"}});

    QCOMPARE(cancelled.status, 200);
    QCOMPARE(text(cancelled.json()["status"]), QString("CANCELLED"));
    QCOMPARE(text(call("GET", "/poslink/v1/payment-requests/" + id).json()["status"]), QString("CANCELLED"));
    // The read after the cancel added no WaitingForCard, so cancelling has ended the timeline. A
    // second cancel then meets a finished request and gets 409.
    QCOMPARE(eventsOf(m_teya->posLink().paymentRequest(id)), QStringList({"InitiateRequested", "Cancelled"}));
    QCOMPARE(call("PATCH", "/poslink/v2/payment-requests/" + id, {{"status", "CANCELLING"}}).status, 409);
}

void TestFakeTeyaPosLink::cancelAfterTheCaptureIsRefused()
{
    const QString id = create(FakeTeyaPosLink::paidTimeline());
    // Five reads take the paid timeline through to SUCCESSFUL, so the cancel arrives after the
    // capture.
    for (int read = 0; read < 5; ++read)
        call("GET", "/poslink/v1/payment-requests/" + id);

    const LoopbackReply refused = call("PATCH", "/poslink/v2/payment-requests/" + id, {{"status", "CANCELLING"}});

    QCOMPARE(refused.status, 409);
    // The refusal names the status that stood in the way, and the request keeps it.
    QVERIFY(text(refused.json()["detail"]).contains("SUCCESSFUL"));
    QCOMPARE(text(m_teya->posLink().paymentRequest(id)["status"]), QString("SUCCESSFUL"));
}

// Plays the race in which the payment goes through while the cancel is under way. The caller gets
// 409 and learns from the next read that the request is SUCCESSFUL, so a refused cancel has to be
// followed by a read.
void TestFakeTeyaPosLink::cancelAtTheMomentOfCapture()
{
    FakeTeyaPosLink::Timeline timeline = FakeTeyaPosLink::waitingTimeline();
    timeline.capturedAtCancel = true;
    const QString id = create(timeline);
    call("GET", "/poslink/v1/payment-requests/" + id);

    QCOMPARE(call("PATCH", "/poslink/v2/payment-requests/" + id, {{"status", "CANCELLING"}}).status, 409);
    const Json read = call("GET", "/poslink/v1/payment-requests/" + id).json();
    QCOMPARE(text(read["status"]), QString("SUCCESSFUL"));
    QCOMPARE(eventsOf(read).last(), QString("Captured"));
}

void TestFakeTeyaPosLink::badCancels_data()
{
    QTest::addColumn<bool>("knownId");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("unknown request") << false << R"({"status":"CANCELLING"})" << 404;
    // CANCELLED is the state that results from a cancel; the one a caller may ask for is
    // CANCELLING.
    QTest::newRow("another status asked for") << true << R"({"status":"CANCELLED"})" << 422;
    QTest::newRow("no body") << true << "" << 422;
}

void TestFakeTeyaPosLink::badCancels()
{
    QFETCH(bool, knownId);
    QFETCH(QString, body);
    QFETCH(int, status);
    // The unknown row creates nothing and uses an id the fake has not handed out.
    const QString id = knownId ? create(FakeTeyaPosLink::waitingTimeline()) : QStringLiteral("nothing");

    const LoopbackReply reply = m_api->send("PATCH", "/poslink/v2/payment-requests/" + id, body.toUtf8(), {{"Authorization", m_bearer}});

    QCOMPARE(reply.status, status);
    // The request must still be where creation left it. It is looked up inside the fake, as a GET
    // would take a step and spoil the comparison.
    if (knownId)
        QCOMPARE(text(m_teya->posLink().paymentRequest(id)["status"]), QString("NEW"));
}

void TestFakeTeyaPosLink::failedCallCreatesNothing()
{
    // The last argument limits the fault to one call. The prepared 503 takes the place of the
    // normal handling, so nothing is created, and the same POST then succeeds.
    m_teya->apiServer().injectFault("/poslink/v1/payment-requests", FakeFault::answer(FakeHttpReply::json(503, {})), 1);

    QCOMPARE(call("POST", "/poslink/v1/payment-requests", saleFor(kStore, kTerminal)).status, 503);
    QVERIFY(m_teya->posLink().paymentRequestIds().isEmpty());
    QCOMPARE(call("POST", "/poslink/v1/payment-requests", saleFor(kStore, kTerminal)).status, 201);
}

// The idempotency key decides whether a creation is new, not the body: the same body with another
// key makes a second request.
void TestFakeTeyaPosLink::creationSentAgainWithItsKeyIsTheSameRequest()
{
    const QByteArray body = QByteArray::fromStdString(saleFor(kStore, kTerminal).dump());
    const Headers first = {{"Authorization", m_bearer}, {"Idempotency-Key", "checkout-1"}};

    const LoopbackReply created = m_api->send("POST", "/poslink/v1/payment-requests", body, first);
    const QString id = text(created.json()["payment_request_id"]);
    // Moves the request on between the two posts. The repeated creation must then report
    // INITIATE_REQUESTED, its present state, and not a copy of the first answer, which said NEW.
    call("GET", "/poslink/v1/payment-requests/" + id);
    const LoopbackReply again = m_api->send("POST", "/poslink/v1/payment-requests", body, first);

    QCOMPARE(again.status, 201);
    QCOMPARE(text(again.json()["payment_request_id"]), id);
    QCOMPARE(text(again.json()["status"]), QString("INITIATE_REQUESTED"));
    const Headers second = {{"Authorization", m_bearer}, {"Idempotency-Key", "checkout-2"}};
    QVERIFY(text(m_api->send("POST", "/poslink/v1/payment-requests", body, second).json()["payment_request_id"]) != id);
    QCOMPARE(m_teya->posLink().paymentRequestIds().size(), 2);
}

// Unlike the 503 fault, this one lets the call take effect and holds back the answer: the request
// exists, but its creator has not been told.
void TestFakeTeyaPosLink::createdRequestWhoseAnswerIsLost()
{
    m_teya->apiServer().injectFault("/poslink/v1/payment-requests", FakeFault::answerLost(), 1);

    // start() hands back the running reply, so the test can look at the fake while the answer is
    // still outstanding.
    QNetworkReply* pending = m_api->start("POST", "/poslink/v1/payment-requests",
                                          QByteArray::fromStdString(saleFor(kStore, kTerminal).dump()),
                                          {{"Authorization", m_bearer}});

    // Keeps the event loop turning until the server has handled the post; a plain comparison could
    // look too early.
    QTRY_COMPARE(m_teya->posLink().paymentRequestIds().size(), 1);
    QVERIFY(!pending->isFinished());
    pending->abort();
    LoopbackClient::finish(pending);
    const QString id = m_teya->posLink().paymentRequestIds().first();
    QCOMPARE(text(call("GET", "/poslink/v1/payment-requests/" + id).json()["status"]), QString("INITIATE_REQUESTED"));
}

// The kind travels as an int because the Call enum is not declared as a metatype here; the test
// casts it back.
void TestFakeTeyaPosLink::callCarriedOutWithItsAnswerLost_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("statusAfter");

    QTest::newRow("the request is made") << int(FakeTeyaPosLink::Call::Create) << "NEW";
    QTest::newRow("the read takes its step") << int(FakeTeyaPosLink::Call::Read) << "INITIATE_REQUESTED";
    QTest::newRow("the request is cancelled") << int(FakeTeyaPosLink::Call::Cancel) << "CANCELLED";
}

void TestFakeTeyaPosLink::callCarriedOutWithItsAnswerLost()
{
    QFETCH(int, kind);
    QFETCH(QString, statusAfter);
    using C = FakeTeyaPosLink::Call;
    FakeTeyaPosLink& posLink = m_teya->posLink();
    // A read or a cancel needs a request to act on, while the creation row has to start with none.
    // Its timeline is set by nobody, so the fake's default applies.
    const QString earlier = C(kind) == C::Create ? QString() : create(FakeTeyaPosLink::paidTimeline());
    // Armed after the setup creation, so the answer to be lost is that of the call under test.
    posLink.loseNextReply(C(kind));

    const Headers headers = {{"Authorization", m_bearer}, {"Accept", "application/json"}};
    QNetworkReply* pending = nullptr;
    if (C(kind) == C::Create)
        pending = m_api->start("POST", "/poslink/v1/payment-requests", QByteArray::fromStdString(saleFor(kStore, kTerminal).dump()),
                               headers);
    else if (C(kind) == C::Read)
        pending = m_api->start("GET", "/poslink/v1/payment-requests/" + earlier, {}, headers);
    else
        pending = m_api->start("PATCH", "/poslink/v2/payment-requests/" + earlier, R"({"status":"CANCELLING"})", headers);

    // Waits until the fake has received the call. The creation row counts 1; the other two count
    // 2, the setup creation and the call itself.
    QTRY_COMPARE(posLink.requestsTo("/poslink/").size(), C(kind) == C::Create ? 1 : 2);
    const QString id = posLink.paymentRequestIds().constFirst();
    // The call has taken its full effect without an answer: a lost read has moved the request one
    // step, and a lost cancel has cancelled it.
    QCOMPARE(text(posLink.paymentRequest(id)["status"]), statusAfter);
    QVERIFY(!pending->isFinished());
    pending->abort();
    LoopbackClient::finish(pending);
    // Only that one answer was lost.
    QCOMPARE(call("GET", "/poslink/v1/payment-requests/" + id).status, 200);
}

// The query is appended to the store id. The total counts the matches before paging, so it can be
// larger than the number of ids listed.
void TestFakeTeyaPosLink::listingFiltersAndPages_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("total");

    // The request called "waiting" stands at WAITING_FOR_CARD but is listed as IN_PROGRESS, the
    // broader status used in listings.
    QTest::newRow("the store's sales, newest first") << "" << QStringList{"new", "waiting", "paid"}
                                                     << QStringList{"NEW", "IN_PROGRESS", "SUCCESSFUL"} << 3;
    QTest::newRow("the terminal's new ones") << "&terminal_id=T-100&status=NEW" << QStringList{"new"} << QStringList{"NEW"} << 1;
    QTest::newRow("a step on the way to an outcome is in progress")
        << "&status=IN_PROGRESS" << QStringList{"waiting"} << QStringList{"IN_PROGRESS"} << 1;
    QTest::newRow("a capture is successful") << "&status=SUCCESSFUL&transaction_type=SALE" << QStringList{"paid"}
                                             << QStringList{"SUCCESSFUL"} << 1;
    // Oldest first the order is paid, waiting, new. Skipping one and taking one leaves waiting,
    // while the total remains 3.
    QTest::newRow("oldest first, a page of one after the first") << "&sort=ASC&limit=1&offset=1" << QStringList{"waiting"}
                                                                 << QStringList{"IN_PROGRESS"} << 3;
    // A request on T-200 is posted by the test, but for the other store, so it must not be found
    // here.
    QTest::newRow("another terminal has none") << "&terminal_id=T-200" << QStringList{} << QStringList{} << 0;
    QTest::newRow("no refunds") << "&transaction_type=REFUND" << QStringList{} << QStringList{} << 0;
}

// The requests of the store as POSLink lists them: newest first unless asked otherwise, each under
// one of its own few statuses, filtered and paged by the query.
void TestFakeTeyaPosLink::listingFiltersAndPages()
{
    QFETCH(QString, query);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, statuses);
    QFETCH(int, total);
    const QString paid = create(FakeTeyaPosLink::paidTimeline());
    // Reads bring the three requests to different points: five make the first SUCCESSFUL, two
    // bring the second to WAITING_FOR_CARD, and the third is left unread at NEW.
    for (int read = 0; read < 5; ++read)
        call("GET", "/poslink/v1/payment-requests/" + paid);
    const QString waiting = create(FakeTeyaPosLink::waitingTimeline());
    call("GET", "/poslink/v1/payment-requests/" + waiting);
    call("GET", "/poslink/v1/payment-requests/" + waiting);
    const QString fresh = create(FakeTeyaPosLink::waitingTimeline());
    // Posted with call() because create() is tied to the first store. If the store filter failed,
    // the totals would show it.
    call("POST", "/poslink/v1/payment-requests", saleFor(kOtherStore, "T-200"));
    // Maps the ids of this run to the names used in the rows. An unexpected id becomes an empty
    // string and makes the comparison fail.
    const QHash<QString, QString> names = {{paid, "paid"}, {waiting, "waiting"}, {fresh, "new"}};

    const LoopbackReply reply = call("GET", "/poslink/v2/payment-requests?store_id=" + encoded(kStore) + query);

    QCOMPARE(reply.status, 200);
    const Json body = reply.json();
    QStringList found;
    QStringList shown;
    for (const Json& request : body["payment_requests"]) {
        found << names.value(text(request["payment_request_id"]));
        shown << text(request["status"]);
        QVERIFY(!request.contains("statusEvents"));
        QVERIFY(!text(request["created_at"]).isEmpty());
    }
    QCOMPARE(found, listed);
    QCOMPARE(shown, statuses);
    QCOMPARE(body["pagination"]["total_count"].get<int>(), total);
    // Listing takes no step and changes no status: inside the fake the request is still at
    // WAITING_FOR_CARD.
    QCOMPARE(text(m_teya->posLink().paymentRequest(waiting)["status"]), QString("WAITING_FOR_CARD"));
}

// Each query breaks one rule and is otherwise acceptable, so the 400 can be traced to that
// parameter.
void TestFakeTeyaPosLink::badListings_data()
{
    QTest::addColumn<QString>("query");

    QTest::newRow("no store") << "terminal_id=T-100";
    // A single read can report WAITING_FOR_CARD, but a listing sums such steps up as IN_PROGRESS
    // and does not take the finer name as a filter.
    QTest::newRow("a status POSLink does not list by") << "store_id=store-2&status=WAITING_FOR_CARD";
    QTest::newRow("a page of none") << "store_id=store-2&limit=0";
    QTest::newRow("a page over its largest") << "store_id=store-2&limit=101";
    QTest::newRow("a negative offset") << "store_id=store-2&offset=-1";
    QTest::newRow("an unknown type") << "store_id=store-2&transaction_type=VOID";
    QTest::newRow("an unknown order") << "store_id=store-2&sort=NEWEST";
}

// A bad query is answered with 400, whereas a bad body in a creation or a cancel gets 422. Both
// explain themselves in "detail".
void TestFakeTeyaPosLink::badListings()
{
    QFETCH(QString, query);

    const LoopbackReply reply = call("GET", "/poslink/v2/payment-requests?" + query);

    QCOMPARE(reply.status, 400);
    QVERIFY(!text(reply.json()["detail"]).isEmpty());
}

// Gives the tests an event loop without a GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFakeTeyaPosLink)
#include "tst_fake_teya_poslink.moc"
