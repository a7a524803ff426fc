/*
 * Drives the service's six POSLink calls against a fake API server and checks the requests they
 * send, the replies they accept and the texts of their errors. Before each test a device login
 * supplies the access token and the request journal is emptied, so a test finds its own traffic
 * there. The Call enum, run and pathOf tie a table row to the call it makes and to the path where
 * a fault is injected or requests are looked up. Cancelling differs from the rest: its failures
 * are logged and not thrown, so its rows expect no error.
 */
#include "json_compare.h"
#include "payments/teya/teya_service.h"
#include "teya_test_kiosk.h"
#include "core/base/transport_error.h"

#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <optional>

// List shapes are table cells too, so they need a meta type just as the faults do.
Q_DECLARE_METATYPE(FakeFault)
Q_DECLARE_METATYPE(std::optional<FakeFault>)
Q_DECLARE_METATYPE(FakeTeyaPosLink::ListShape)

namespace {

using Kiosk = TeyaTestKiosk;
using Shape = FakeTeyaPosLink::ListShape;

// Body first and content type last, so that only the plain text reply has to name its type.
FakeFault reply(int status, const QByteArray& body, const QByteArray& contentType = "application/json")
{
    return FakeFault::answer({status, contentType, body});
}

// Keeps the order of the list, so comparisons also check the sorting. An element without the key
// adds an empty string rather than being skipped, which makes a wrong key visible.
QStringList idsOf(const Json& list, const char* key = "id")
{
    QStringList ids;
    for (const Json& item : list)
        ids << QString::fromStdString(item.value(key, std::string()));
    return ids;
}

// A missing key gives an empty string, so a comparison with an expected value fails with a
// readable message.
QString text(const Json& object, const char* key)
{
    return QString::fromStdString(object.value(key, std::string()));
}

// The POSLink calls by name, for tables that cover them all.
enum class Call { Stores, Terminals, Create, Status, Cancel, List };

}  // namespace

// Kept outside the unnamed namespace because the macro specialises a Qt template at global scope,
// and after the enum because it needs the type.
Q_DECLARE_METATYPE(Call)

class TestTeyaServicePosLink : public QObject
{
    Q_OBJECT

    TeyaTestKiosk t;
    // Renewed by init for each test, so a test that expires it does not affect the next.
    QString m_token;

    // Drops the reply and lets only exceptions through, for tests that look at errors or at the
    // request itself. The id is used by Status and Cancel alone. It is held by reference while the
    // coroutine is suspended, so await the task in the expression that creates it, as
    // awaitTask(run(call, id)) does.
    QCoro::Task<> run(Call call, const QString& id = QStringLiteral("anything"))
    {
        switch (call) {
        case Call::Stores:
            co_await TeyaService::getStores(m_token);
            break;
        case Call::Terminals:
            co_await TeyaService::getTerminals(m_token, Kiosk::kStoreId);
            break;
        case Call::Create:
            co_await TeyaService::createPaymentRequest(m_token, 1250, QStringLiteral("GBP"), Kiosk::kStoreId, Kiosk::kTerminalId,
                                                       QStringLiteral("checkout-1"));
            break;
        case Call::Status:
            co_await TeyaService::getPaymentStatus(m_token, id);
            break;
        case Call::Cancel:
            co_await TeyaService::cancelSession(m_token, id);
            break;
        case Call::List:
            co_await TeyaService::listPaymentRequests(m_token, Kiosk::kStoreId, Kiosk::kTerminalId);
            break;
        }
    }

    // Gives the path for injecting faults and for finding recorded requests. A trailing slash
    // marks a path that goes on with an id: the terminals of a store are read from
    // "/poslink/v1/stores/", the encoded id and "/terminals". Listing and cancelling use v2, the
    // other calls v1.
    static QString pathOf(Call call)
    {
        switch (call) {
        case Call::Stores:
            return QStringLiteral("/poslink/v1/stores");
        case Call::Terminals:
            return QStringLiteral("/poslink/v1/stores/");
        case Call::Create:
            return QStringLiteral("/poslink/v1/payment-requests");
        case Call::Status:
            return QStringLiteral("/poslink/v1/payment-requests/");
        case Call::List:
            return QStringLiteral("/poslink/v2/payment-requests");
        // Cancel leaves the switch for the return at the end, which also gives the function a
        // value on every path. Without a default label, compilers can warn when a new Call is not
        // handled.
        case Call::Cancel:
            break;
        }
        return QStringLiteral("/poslink/v2/payment-requests/");
    }

    // The key identifies the checkout, so two calls with the default key yield one payment
    // request. A test that needs a second request has to pass another key.
    Json create(const QString& key = QStringLiteral("checkout-1"))
    {
        return awaitTask(TeyaService::createPaymentRequest(m_token, 1250, "GBP", Kiosk::kStoreId, Kiosk::kTerminalId, key));
    }

private slots:
    void initTestCase() { t.initTestCase(); }

    void init()
    {
        // The order matters: the login needs the kiosk that setUp prepares, and the journal is
        // cleared last so that its first entry belongs to the test.
        QVERIFY(t.setUp());
        m_token = t.deviceLogin()["access_token"].get<std::string>().c_str();
        t.teya->apiServer().clearJournal();
    }

    void cleanup() { t.tearDown(); }

    // Stores are read from a bare list or from "stores" and from nowhere else. In rows with a
    // fault the injected body replaces the fake's list, so the shape has no effect there.
    void storesInEachShape_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<std::optional<FakeFault>>("fault");
        QTest::addColumn<QStringList>("ids");

        const std::optional<FakeFault> none;
        QTest::newRow("a bare list") << Shape::Bare << none << QStringList{Kiosk::kStoreId, "store-2"};
        QTest::newRow("under stores") << Shape::Named << none << QStringList{Kiosk::kStoreId, "store-2"};
        QTest::newRow("under another key gives none") << Shape::Elsewhere << none << QStringList{};
        // The number 3 between the two objects is left out, and "a" and "b" keep their order.
        QTest::newRow("elements that are not objects are dropped")
            << Shape::Bare << std::optional(reply(200, R"({"stores":[{"id":"a"},3,{"id":"b"}]})")) << QStringList{"a", "b"};
        QTest::newRow("under data gives none") << Shape::Bare << std::optional(reply(200, R"({"data":[{"id":"a"}]})")) << QStringList{};
    }

    void storesInEachShape()
    {
        QFETCH(Shape, shape);
        QFETCH(std::optional<FakeFault>, fault);
        QFETCH(QStringList, ids);
        // A second store makes the order of the result visible and shows that more than one
        // element is read.
        t.teya->posLink().addStore({{"id", "store-2"}, {"name", "Station"}});
        t.teya->posLink().setListShape(shape);
        if (fault)
            t.teya->apiServer().injectFault(pathOf(Call::Stores), *fault, 1);

        QCOMPARE(idsOf(awaitTask(TeyaService::getStores(m_token))), ids);
    }

    // Terminals are searched for more widely than stores: a "terminals" list is final, and without
    // one any list that holds an object will do.
    void terminalsInEachShape_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<std::optional<FakeFault>>("fault");
        QTest::addColumn<QStringList>("ids");

        const std::optional<FakeFault> none;
        const QStringList both = {Kiosk::kTerminalId, "T-101"};
        QTest::newRow("a bare list") << Shape::Bare << none << both;
        QTest::newRow("under terminals") << Shape::Named << none << both;
        QTest::newRow("under another key after an empty list") << Shape::Elsewhere << none << both;
        // An empty "terminals" list is an answer in itself, so the "x" under "items" must not be
        // picked up.
        QTest::newRow("an empty terminals list ends the search")
            << Shape::Bare << std::optional(reply(200, R"({"terminals":[],"items":[{"terminal_id":"x"}]})")) << QStringList{};
        // "count" is no list, "data" is empty and "rows" holds only the number 7, so the search
        // settles on "items" and returns "x".
        QTest::newRow("the first list holding an object")
            << Shape::Bare << std::optional(reply(200, R"({"count":1,"data":[],"rows":[7],"items":[{"terminal_id":"x"}]})"))
            << QStringList{"x"};
        QTest::newRow("no list at all") << Shape::Bare << std::optional(reply(200, R"({"count":0})")) << QStringList{};
    }

    void terminalsInEachShape()
    {
        QFETCH(Shape, shape);
        QFETCH(std::optional<FakeFault>, fault);
        QFETCH(QStringList, ids);
        t.teya->posLink().addTerminal(Kiosk::kStoreId, {{"terminal_id", "T-101"}, {"name", "Till 2"}});
        t.teya->posLink().setListShape(shape);
        // Set up after the store's second terminal and the shape, and used only by the rows that
        // bring their own body.
        if (fault)
            t.teya->apiServer().injectFault(pathOf(Call::Terminals), *fault, 1);

        QCOMPARE(idsOf(awaitTask(TeyaService::getTerminals(m_token, Kiosk::kStoreId)), "terminal_id"), ids);
        // The store id holds "/", " " and "+": only its encoded form reaches the store.
        QVERIFY(t.teya->apiServer().journal().first().target.startsWith("/poslink/v1/stores/store%2F1%20a%2Bb/terminals"));
    }

    // An empty error means that the call has to complete. Creation reports the reason Teya gives,
    // with "message" ahead of "title", and falls back to the raw body. The other calls name only
    // the action and the status.
    void errorTexts_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<std::optional<FakeFault>>("fault");
        QTest::addColumn<QString>("error");

        const std::optional<FakeFault> none;
        QTest::newRow("stores refused") << Call::Stores << std::optional(reply(500, "{}")) << "Failed to get stores (HTTP 500)";
        // Stores report where parsing stopped, while creation and listing answer the same kind of
        // body with "Invalid response from Teya" and the status.
        QTest::newRow("stores not JSON") << Call::Stores << std::optional(FakeFault::malformed(200))
                                         << "Invalid JSON in Teya's reply at byte 1";
        QTest::newRow("terminals refused") << Call::Terminals << std::optional(reply(404, "{}")) << "Failed to get terminals (HTTP 404)";
        // A plain 200 counts as created, as does a 201.
        QTest::newRow("create answered 200") << Call::Create << std::optional(reply(200, R"({"id":"p1"})")) << "";
        QTest::newRow("create with a title only") << Call::Create << std::optional(reply(422, R"({"title":"Invalid terminal"})"))
                                                  << "Teya payment request failed (422): Invalid terminal";
        QTest::newRow("create: message before title")
            << Call::Create << std::optional(reply(400, R"({"title":"t","message":"Terminal offline"})"))
            << "Teya payment request failed (400): Terminal offline";
        QTest::newRow("create: detail after title")
            << Call::Create << std::optional(reply(409, R"({"detail":"Busy","type":"about:blank"})"))
            << "Teya payment request failed (409): Busy";
        QTest::newRow("create: plain text") << Call::Create << std::optional(reply(500, "upstream down", "text/plain"))
                                            << "Teya payment request failed (500): upstream down";
        // The object is readable but holds none of the known reasons, so its whole text is shown
        // and nothing Teya said is lost.
        QTest::newRow("create: an object without any reason")
            << Call::Create << std::optional(reply(503, R"({"retry":true})")) << R"(Teya payment request failed (503): {"retry":true})";
        QTest::newRow("create: success that is not JSON") << Call::Create << std::optional(FakeFault::malformed(201))
                                                          << "Invalid response from Teya (201)";
        QTest::newRow("status not found") << Call::Status << std::optional(reply(404, "{}")) << "Failed to get payment status (404)";
        QTest::newRow("status that is a list") << Call::Status << std::optional(reply(200, "[]"))
                                               << "Teya's reply is not a JSON object";
        QTest::newRow("list refused") << Call::List << std::optional(reply(503, "{}")) << "Failed to list payment requests (HTTP 503)";
        // A reply without the expected list is an error here, whereas stores and terminals turn it
        // into an empty result.
        QTest::newRow("list without its requests") << Call::List << std::optional(reply(200, R"({"items":[]})"))
                                                   << "Invalid response from Teya (200)";
        QTest::newRow("list not JSON") << Call::List << std::optional(FakeFault::malformed(200)) << "Invalid response from Teya (200)";
        // Neither a refusal nor a lost connection comes out of a cancellation as an exception.
        QTest::newRow("cancel refused") << Call::Cancel << std::optional(reply(409, "{}")) << "";
        QTest::newRow("cancel on a dropped connection") << Call::Cancel << std::optional(FakeFault::dropped()) << "";
    }

    void errorTexts()
    {
        QFETCH(Call, call);
        QFETCH(std::optional<FakeFault>, fault);
        QFETCH(QString, error);
        if (fault)
            t.teya->apiServer().injectFault(pathOf(call), *fault, 1);

        // failureOf gives an empty text when nothing is thrown, so the same comparison serves the
        // rows that succeed.
        QCOMPARE(failureOf(run(call)), error);
    }

    void refusedCreationNamesTeyasReason()
    {
        // "elsewhere" is not a store of the fake, so the 422 is its own refusal and not an
        // injected reply.
        const QString error =
            failureOf(TeyaService::createPaymentRequest(m_token, 1250, "GBP", "elsewhere", Kiosk::kTerminalId, "checkout-1"));

        QCOMPARE(error, QStringLiteral("Teya payment request failed (422): Unprocessable Entity"));
        // A refused creation must leave no payment request behind.
        QVERIFY(t.teya->posLink().paymentRequestIds().isEmpty());
    }

    void paymentRequestIsCreatedReadAndCancelled()
    {
        // This timeline keeps the payment waiting, so it is still open when the cancellation
        // arrives.
        t.teya->posLink().setTimeline(FakeTeyaPosLink::waitingTimeline());

        const Json created = create();
        const QString id = text(created, "payment_request_id");
        QCOMPARE(text(created, "status"), QStringLiteral("NEW"));
        // The first read already moves the payment on from NEW. The test for the list relies on
        // this to get two different statuses.
        QCOMPARE(text(awaitTask(TeyaService::getPaymentStatus(m_token, id)), "status"), QStringLiteral("INITIATE_REQUESTED"));
        // The call asks for "CANCELLING", and the read after it must show that the fake has
        // finished the cancellation.
        awaitTask(TeyaService::cancelSession(m_token, id));
        const Json cancelled = awaitTask(TeyaService::getPaymentStatus(m_token, id));

        QCOMPARE(text(cancelled, "status"), QStringLiteral("CANCELLED"));
        const FakeHttpRequest sent = t.teya->posLink().requestsTo(pathOf(Call::Create)).first();
        // Compares the raw text, so the order of the keys, the spacing and the number format count
        // as well. The amount goes out as the integer 1250, and the store id stands here
        // unencoded, unlike in a path.
        QCOMPARE(QString::fromUtf8(sent.body),
                 QStringLiteral(R"({"store_id":"store/1 a+b","terminal_id":"T-100","transaction_type":"SALE",)"
                                R"("capture_mode":"AUTO","auto_capture":true,"integration_type":"KIOSK",)"
                                R"("requested_amount":{"amount":1250,"currency":"GBP"}})"));
        COMPARE_JSON(t.teya->posLink().requestsTo(pathOf(Call::Cancel)).first().json, Json({{"status", "CANCELLING"}}));
    }

    // POSLink lists the terminal's sales in every status, a page of up to 100, newest first.
    void terminalsRequestsAreListed()
    {
        t.teya->posLink().setTimeline(FakeTeyaPosLink::waitingTimeline());
        const QString waiting = text(create(), "payment_request_id");
        // Reading the first request moves it past NEW while the second stays fresh, so the list
        // has to hold requests in different statuses.
        awaitTask(TeyaService::getPaymentStatus(m_token, waiting));
        const QString fresh = text(create(QStringLiteral("checkout-2")), "payment_request_id");
        // Removes the creations and the read, which leaves the list request as the first entry.
        t.teya->apiServer().clearJournal();

        const Json listed = awaitTask(TeyaService::listPaymentRequests(m_token, Kiosk::kStoreId, Kiosk::kTerminalId));

        QCOMPARE(idsOf(listed, "payment_request_id"), (QStringList{fresh, waiting}));
        const FakeHttpRequest sent = t.teya->apiServer().journal().first();
        QCOMPARE(sent.queryValue(u"store_id"), std::optional(Kiosk::kStoreId));
        QCOMPARE(sent.queryValue(u"terminal_id"), std::optional(Kiosk::kTerminalId));
        // A status filter would hide one of the two requests, so the parameter has to be absent
        // and not merely empty.
        QVERIFY(!sent.queryValue(u"status"));
        QCOMPARE(sent.queryValue(u"transaction_type"), std::optional(QStringLiteral("SALE")));
        QCOMPARE(sent.queryValue(u"limit"), std::optional(QStringLiteral("100")));
    }

    // Only creating and cancelling send a body, and only the status read must get past caches.
    void headersOfEachCall_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<bool>("sendsJson");
        QTest::addColumn<bool>("noCache");

        QTest::newRow("stores") << Call::Stores << false << false;
        QTest::newRow("terminals") << Call::Terminals << false << false;
        QTest::newRow("create") << Call::Create << true << false;
        QTest::newRow("status") << Call::Status << false << true;
        QTest::newRow("cancel") << Call::Cancel << true << false;
        QTest::newRow("list") << Call::List << false << false;
    }

    void headersOfEachCall()
    {
        QFETCH(Call, call);
        QFETCH(bool, sendsJson);
        QFETCH(bool, noCache);
        // Status and Cancel need the id of an existing request. The journal is cleared afterwards
        // so that the first entry is the call under test and not this creation.
        const QString id = text(create(), "payment_request_id");
        t.teya->apiServer().clearJournal();

        awaitTask(run(call, id));

        const FakeHttpRequest sent = t.teya->apiServer().journal().first();
        QCOMPARE(sent.header("Authorization"), "Bearer " + m_token.toLatin1());
        QCOMPARE(sent.header("Accept"), QByteArray("application/json"));
        // An empty array is the expected value for a header that must not be sent. The checks
        // below use it in the same way.
        QCOMPARE(sent.header("Content-Type"), sendsJson ? QByteArray("application/json") : QByteArray());
        QCOMPARE(sent.header("Cache-Control"), noCache ? QByteArray("no-cache, no-store, must-revalidate") : QByteArray());
        QCOMPARE(sent.header("Pragma"), noCache ? QByteArray("no-cache") : QByteArray());
        QCOMPARE(sent.header("Expires"), noCache ? QByteArray("0") : QByteArray());
        // The time stamp in the query goes with the no-cache headers: it makes the address differ
        // between reads, and the calls without those headers must not carry it.
        QCOMPARE(sent.queryValue(u"_t").has_value(), noCache);
        // Only a creation has a key, since it is the call that must not take effect twice.
        QCOMPARE(sent.header("Idempotency-Key"), call == Call::Create ? QByteArray("checkout-1") : QByteArray());
    }

    // Three creations leave two payment requests: the repeated "checkout-1" returns the first id,
    // and "checkout-2" gets one of its own.
    void creationSentAgainIsTheSameRequest()
    {
        const QString first = text(create(), "payment_request_id");

        QCOMPARE(text(create(), "payment_request_id"), first);
        QVERIFY(text(create(QStringLiteral("checkout-2")), "payment_request_id") != first);
        QCOMPARE(t.teya->posLink().paymentRequestIds().size(), 2);
    }

    void statusReadCarriesTheKioskTime()
    {
        const QString id = text(create(), "payment_request_id");
        const QDateTime pinned = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
        // Pins the app's clock, so the expected stamps can only come from Clock and not from the
        // system time.
        Clock::setNow(pinned);
        // Slows the clock so that one of its milliseconds takes about a real second. The first two
        // reads then share the stamp ending in 123, and moving the clock by one millisecond gives
        // 124.
        Clock::setTimeScale(0.001);

        awaitTask(TeyaService::getPaymentStatus(m_token, id));
        awaitTask(TeyaService::getPaymentStatus(m_token, id));
        Clock::setNow(pinned.addMSecs(1));
        awaitTask(TeyaService::getPaymentStatus(m_token, id));

        QStringList stamps;
        // A read without a stamp adds an empty string, so it fails the comparison instead of
        // shortening the list.
        for (const FakeHttpRequest& read : t.teya->posLink().requestsTo(pathOf(Call::Status)))
            stamps << read.queryValue(u"_t").value_or(QString());
        QCOMPARE(stamps, QStringList({"1700000000123", "1700000000123", "1700000000124"}));
    }

    // The id "a/b c+d?&" has to become "a%2Fb%20c%2Bd%3F%26". Left as it is, its slash would add a
    // path segment and its question mark would start the query. The status target ends at "_t="
    // because the stamp after it varies.
    void idsAreEncodedInPaths_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("target");

        QTest::newRow("status") << Call::Status << QByteArray("/poslink/v1/payment-requests/a%2Fb%20c%2Bd%3F%26?_t=");
        QTest::newRow("cancel") << Call::Cancel << QByteArray("/poslink/v2/payment-requests/a%2Fb%20c%2Bd%3F%26");
    }

    void idsAreEncodedInPaths()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, target);

        // The fake has no request with this id, so the result is ignored and only the recorded
        // target counts.
        failureOf(run(call, QStringLiteral("a/b c+d?&")));

        QVERIFY2(t.teya->apiServer().journal().first().target.startsWith(target), t.teya->apiServer().journal().first().target);
    }

    // Cancel is tested separately below, because it completes at its limit instead of throwing.
    void slowAnswersRunPastTheLimit_data()
    {
        QTest::addColumn<Call>("call");

        QTest::newRow("stores") << Call::Stores;
        QTest::newRow("terminals") << Call::Terminals;
        QTest::newRow("create") << Call::Create;
        QTest::newRow("status") << Call::Status;
    }

    void slowAnswersRunPastTheLimit()
    {
        QFETCH(Call, call);
        // Shortens the wait for the limit and therefore has to be set before the call starts.
        Clock::setTimeScale(1000);
        t.teya->apiServer().injectFault(pathOf(call), FakeFault::stalled(), 1);

        try {
            awaitTask(run(call));
            QFAIL("a call that is never answered must fail");
        } catch (const TransportError& e) {
            QCOMPARE(e.kind(), TransportError::Kind::Timeout);
        }
    }

    void cancelPastItsLimitCompletes()
    {
        Clock::setTimeScale(1000);
        t.teya->apiServer().injectFault(pathOf(Call::Cancel), FakeFault::stalled(), 1);
        // Registered before the call. QTest fails the test if this line never appears, which
        // proves that the limit was reached and the error logged, not that the fake simply
        // answered.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^\\[Teya\\] Error cancelling session: Timeout")));

        // An empty text means that no exception left the call, even though it had no answer.
        QCOMPARE(failureOf(TeyaService::cancelSession(m_token, QStringLiteral("p1"))), QString());
    }

    void droppedConnectionIsANetworkFailure()
    {
        t.teya->apiServer().injectFault(pathOf(Call::Create), FakeFault::dropped(), 1);

        try {
            create();
            QFAIL("a dropped creation must fail");
        } catch (const TransportError& e) {
            // A lost connection is told apart from a limit that ran out, which has the kind
            // Timeout.
            QCOMPARE(e.kind(), TransportError::Kind::Network);
        }
        // The dropped request was recorded once, so the service does not send a creation again on
        // its own.
        QCOMPARE(t.teya->posLink().requestsTo(pathOf(Call::Create)).size(), 1);
    }

    // A refused token comes back as each call's usual error with status 401. "p1" does not exist
    // either, yet the answer is 401 and not 404, because the fake checks the token first.
    void expiredTokenIsRefused()
    {
        t.teya->identity().expireAccessTokens();

        QCOMPARE(failureOf(TeyaService::getStores(m_token)), QStringLiteral("Failed to get stores (HTTP 401)"));
        QCOMPARE(failureOf(TeyaService::getPaymentStatus(m_token, QStringLiteral("p1"))),
                 QStringLiteral("Failed to get payment status (401)"));
    }
};

// Starts the tests with an event loop and no GUI, and the moc output has to be included below
// because the test class is declared in this source.
QTEST_GUILESS_MAIN(TestTeyaServicePosLink)
#include "tst_teya_service_poslink.moc"
