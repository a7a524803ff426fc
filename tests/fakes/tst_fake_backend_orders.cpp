/*
 * Drives a fake backend over HTTP and checks how it numbers, refuses, logs and lists kiosk orders.
 * init() builds a new backend, client and token for each test row, so log and order ids start
 * again at 1 and order numbers at 1001 unless a row sets another start. Requests go out through
 * post() or the client, and the tests compare the reply with what the backend object itself
 * reports about its logs and placed orders. The later tests read the same data back through the
 * control-panel lists, where a log's events decide the payment state shown.
 */
#include "fake_backend.h"
#include "loopback_client.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

// Two lines with a total quantity of 3. The orderPlaced signal is expected to report 2, so it
// counts lines and not pieces.
const Json kItems = Json::array({{{"product_id", 101}, {"quantity", 2}}, {{"product_id", 205}, {"quantity", 1}}});

// The smallest body that create-order-log accepts: dropping any one of these five keys is refused.
// It is built anew on each call, so a test can change its copy freely.
Json logBody()
{
    return {{"order_type", 1}, {"total", 12.5}, {"subtotal", 12.5}, {"status", "pending"}, {"items", kItems}};
}

// The smallest body for place-order. It needs payment_method where a log needs status.
Json orderBody()
{
    return {{"order_type", 1}, {"payment_method", 1}, {"total", 12.5}, {"subtotal", 12.5}, {"items", kItems}};
}

// Gives an empty string for anything that is not JSON text. A null therefore matches an expected
// "", while a number 1001 does not match "1001", so comparisons made through this also check the
// type.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for its partner. The helpers stay outside that section because they are called by the tests.
class TestFakeBackendOrders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void orderNumbersCountUp_data();
    void orderNumbersCountUp();
    void orderNumberForms_data();
    void orderNumberForms();
    void incompleteBodiesAreRefused_data();
    void incompleteBodiesAreRefused();
    void ordersNeedTheToken_data();
    void ordersNeedTheToken();
    void orderLogKeepsItsEventsInOrder();
    void unknownOrderLogIsNotFound_data();
    void unknownOrderLogIsNotFound();
    void failedCallsLeaveNoRecord_data();
    void failedCallsLeaveNoRecord();
    void orderLogRecordTellsThePayment_data();
    void orderLogRecordTellsThePayment();
    void orderRecordCarriesItsLogToTheEnd();
    void orderLogsListAsABackendMayServeIt_data();
    void orderLogsListAsABackendMayServeIt();

private:
    // Sends json with the current token. The method can be changed because log updates go out as
    // PUT.
    LoopbackReply post(const QString& endpoint, const Json& json, const QByteArray& method = "POST");
    // The first record of a back-office list ("control-panel/orders" or "control-panel/order-logs").
    Json firstListed(const QString& list);

    // Loaded once for the whole run and used to build the backend of each test row.
    DemoStore m_store;
    // Stays unchanged when a test expires the backend's tokens, so later calls still send the old
    // one.
    QString m_token;
    // Declared before the client, so the client, which is bound to this backend's origin, is
    // destroyed first. cleanup() keeps the same order.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<LoopbackClient> m_client;
};

void TestFakeBackendOrders::initTestCase()
{
    m_store = DemoStore::load(KIOSK_DEMO_STORE_DIR);
}

void TestFakeBackendOrders::init()
{
    m_backend = std::make_unique<FakeBackend>(m_store);
    // Must succeed before the client is built from the backend's origin. If it fails, init()
    // returns here and Qt Test skips the test body for that row.
    QVERIFY(m_backend->listen());
    m_client = std::make_unique<LoopbackClient>(m_backend->origin());
    // Activates on the backend object directly, so no HTTP request is spent on getting a token.
    m_token = m_backend->activate(QStringLiteral("device-0001"));
}

void TestFakeBackendOrders::cleanup()
{
    m_client.reset();
    m_backend.reset();
}

LoopbackReply TestFakeBackendOrders::post(const QString& endpoint, const Json& json, const QByteArray& method)
{
    // The token goes along even after it has expired; ordersNeedTheToken() relies on that to
    // provoke a 401.
    return m_client->send(method, FakeBackend::apiPath(endpoint), QByteArray::fromStdString(json.dump()),
                          {{"Authorization", "Bearer " + m_token.toLatin1()}});
}

void TestFakeBackendOrders::orderNumbersCountUp_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("numbers");

    // A start of 0 means the setter is not called, which leaves the backend's own default in
    // force.
    QTest::newRow("from 1001 by default") << 0 << QStringList{"1001", "1002", "1003"};
    QTest::newRow("from the start a test set") << 7 << QStringList{"7", "8", "9"};
}

void TestFakeBackendOrders::orderNumbersCountUp()
{
    QFETCH(int, start);
    QFETCH(QStringList, numbers);
    if (start > 0)
        m_backend->setOrderNumberStart(start);
    // Must be attached before the first order, since a spy records only signals emitted after it
    // is created.
    QSignalSpy placed(m_backend.get(), &FakeBackend::orderPlaced);

    QList<Json> sent;
    for (int i = 0; i < numbers.size(); ++i) {
        Json order = orderBody();
        // Gives each order its own total (10, 11, 12), so a mix-up in the stored order of the
        // bodies would show below.
        order["total"] = 10 + i;
        const LoopbackReply reply = post("kiosk/place-order", order);
        QCOMPARE(reply.status, 200);
        // The id counts from 1 whatever the number starts at: with a start of 7 the first reply
        // holds order_id 1 and order_number "7".
        QCOMPARE_JSON(reply.json()["data"], Json({{"order_id", i + 1}, {"order_number", numbers[i].toStdString()}}));
        sent.append(order);
    }

    QCOMPARE(m_backend->placedOrders().size(), sent.size());
    // The backend must keep each body just as it was sent, in the order of arrival.
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE_JSON(m_backend->placedOrders()[i], sent[i]);
    QCOMPARE(placed.size(), numbers.size());
    // The last signal carries the last number, the count of item lines and the total. With three
    // orders that total is 10.0 + 3 - 1 = 12, the value the loop gave at i = 2.
    QCOMPARE(placed.last(), QVariantList({numbers.last(), int(kItems.size()), 10.0 + numbers.size() - 1}));
}

void TestFakeBackendOrders::orderNumberForms_data()
{
    QTest::addColumn<bool>("omitted");
    QTest::addColumn<bool>("asNumber");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("text by default") << false << false << QByteArray(R"({"order_id":1,"order_number":"1001"})");
    QTest::newRow("a JSON number") << false << true << QByteArray(R"({"order_id":1,"order_number":1001})");
    // The whole data object is compared, so the key has to be absent; a null order_number would
    // fail.
    QTest::newRow("left out") << true << false << QByteArray(R"({"order_id":1})");
}

void TestFakeBackendOrders::orderNumberForms()
{
    QFETCH(bool, omitted);
    QFETCH(bool, asNumber);
    QFETCH(QByteArray, data);
    m_backend->omitOrderNumber(omitted);
    m_backend->orderNumberAsNumber(asNumber);

    const LoopbackReply reply = post("kiosk/place-order", orderBody());

    QCOMPARE(reply.status, 200);
    QCOMPARE_JSON(reply.json()["success"], Json(true));
    QCOMPARE_JSON(reply.json()["data"], Json::parse(data.toStdString()));
    QCOMPARE(m_backend->placedOrders().size(), 1);

    // A number left out is not used up.
    m_backend->omitOrderNumber(false);
    m_backend->orderNumberAsNumber(false);
    // After a first order without a number the second gets "1001", otherwise "1002". Expecting
    // text here also shows that turning the number form off takes effect on the next order.
    QCOMPARE_JSON(post("kiosk/place-order", orderBody()).json()["data"]["order_number"], Json(omitted ? "1001" : "1002"));
}

void TestFakeBackendOrders::incompleteBodiesAreRefused_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");

    // Takes the body by value, so erasing the key touches only this copy.
    const auto without = [](Json body, const char* key) {
        body.erase(key);
        return QByteArray::fromStdString(body.dump());
    };
    const auto with = [](Json body, const char* key, const Json& value) {
        body[key] = value;
        return QByteArray::fromStdString(body.dump());
    };

    // The expected message shows the key with spaces for underscores: order_type becomes "The
    // order type field is required."
    for (const char* key : {"order_type", "total", "subtotal", "status", "items"}) {
        QTest::addRow("order log without %s", key)
            << "kiosk/create-order-log" << without(logBody(), key)
            << QStringLiteral("The %1 field is required.").arg(QString::fromLatin1(key).replace(u'_', u' '));
    }
    for (const char* key : {"order_type", "payment_method", "total", "subtotal", "items"}) {
        QTest::addRow("order without %s", key)
            << "kiosk/place-order" << without(orderBody(), key)
            << QStringLiteral("The %1 field is required.").arg(QString::fromLatin1(key).replace(u'_', u' '));
    }
    // A key that is present but null, an empty string or an empty list is refused with the same
    // message as a missing one.
    QTest::newRow("order log with a null total")
        << "kiosk/create-order-log" << with(logBody(), "total", nullptr) << "The total field is required.";
    QTest::newRow("order log with an empty status")
        << "kiosk/create-order-log" << with(logBody(), "status", "") << "The status field is required.";
    QTest::newRow("order with no items")
        << "kiosk/place-order" << with(orderBody(), "items", Json::array()) << "The items field is required.";
    // A value that is filled but of the wrong type gets past the required check and is refused
    // with a message of its own.
    QTest::newRow("order with items that are not a list")
        << "kiosk/place-order" << with(orderBody(), "items", "2 pizzas") << "The items field must be an array.";
    // A body that cannot be parsed is treated as one with no fields, so the message names
    // order_type, the first required field.
    QTest::newRow("order that is not JSON") << "kiosk/place-order" << QByteArray("order_type=1")
                                            << "The order type field is required.";
}

void TestFakeBackendOrders::incompleteBodiesAreRefused()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);

    // Goes to the client directly because post() takes JSON and could not send the row whose body
    // is not JSON.
    const LoopbackReply reply = m_client->send("POST", FakeBackend::apiPath(endpoint), body,
                                               {{"Authorization", "Bearer " + m_token.toLatin1()}});

    QCOMPARE(reply.status, 422);
    QCOMPARE_JSON(reply.json()["success"], Json(false));
    QCOMPARE(text(reply.json()["message"]), message);
    // A refusal must leave nothing behind, neither a log nor an order.
    QCOMPARE(m_backend->orderLogCount(), 0);
    QVERIFY(m_backend->placedOrders().isEmpty());
}

void TestFakeBackendOrders::ordersNeedTheToken_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("endpoint");

    QTest::newRow("order log creation") << QByteArray("POST") << "kiosk/create-order-log";
    QTest::newRow("order log update") << QByteArray("PUT") << "kiosk/update-order-log/1";
    QTest::newRow("order") << QByteArray("POST") << "kiosk/place-order";
}

void TestFakeBackendOrders::ordersNeedTheToken()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, endpoint);
    // Creates log 1 while the token still works. The update row then has a real target, so its
    // refusal can only come from the token and not from an unknown id.
    QCOMPARE(post("kiosk/create-order-log", logBody()).status, 200);
    m_backend->expireTokens();

    const Json body = endpoint == "kiosk/place-order" ? orderBody() : logBody();
    const LoopbackReply reply = post(endpoint, body, method);

    QCOMPARE(reply.status, 401);
    QCOMPARE_JSON(reply.json(), Json({{"success", false}, {"message", "Unauthenticated."}}));
    // The one log is the one created before the tokens expired; the refused call added neither a
    // log nor an event to it.
    QCOMPARE(m_backend->orderLogCount(), 1);
    QCOMPARE_JSON(m_backend->orderLog(1)["events"], Json::array());
    QVERIFY(m_backend->placedOrders().isEmpty());
}

void TestFakeBackendOrders::orderLogKeepsItsEventsInOrder()
{
    Json secondBody = logBody();
    // Makes the two bodies differ, so the check on what each log was created with can tell them
    // apart.
    secondBody["coupon_code"] = "SAVE10";
    QCOMPARE_JSON(post("kiosk/create-order-log", logBody()).json()["data"], Json({{"log_id", 1}}));
    QCOMPARE_JSON(post("kiosk/create-order-log", secondBody).json()["data"], Json({{"log_id", 2}}));

    const Json initiated = {{"payment_method", 1}, {"payment_type", "cod"}, {"event", "payment_initiated"}};
    const Json placed = {{"status", "success"},
                         {"order_number", "1001"},
                         {"order_id", 1},
                         {"event", "order_placed"},
                         {"event_data", {{"order_number", "1001"}}}};
    const Json failed = {{"status", "failed"}, {"error_message", "Sold out"}, {"event", "order_failed"}};
    // Updates logs 1, 2 and 1 in turn, so an event filed under the wrong log, or out of order,
    // would show.
    for (const auto& [id, event] : {std::pair{1, initiated}, std::pair{2, failed}, std::pair{1, placed}}) {
        const LoopbackReply reply = post(QStringLiteral("kiosk/update-order-log/%1").arg(id), event, "PUT");
        QCOMPARE(reply.status, 200);
        QCOMPARE_JSON(reply.json()["data"], Json({{"log_id", id}}));
    }

    QCOMPARE(m_backend->orderLogCount(), 2);
    QCOMPARE_JSON(m_backend->orderLog(1), Json({{"created", logBody()}, {"events", {initiated, placed}}}));
    QCOMPARE_JSON(m_backend->orderLog(2), Json({{"created", secondBody}, {"events", {failed}}}));
    // Asking the backend for an id it never gave yields a null JSON value.
    QVERIFY(m_backend->orderLog(3).is_null());
}

void TestFakeBackendOrders::unknownOrderLogIsNotFound_data()
{
    QTest::addColumn<QString>("id");

    QTest::newRow("an id never given") << "2";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-1";
    QTest::newRow("not a number") << "abc";
    // Begins with the id of a log that does exist. The whole rest of the path has to be the id, so
    // this must not be read as log 1.
    QTest::newRow("a path below a log") << "1/events";
    QTest::newRow("no id") << "";
}

void TestFakeBackendOrders::unknownOrderLogIsNotFound()
{
    QFETCH(QString, id);
    // Gives the backend log 1, so that an id wrongly resolved to it would leave an event there for
    // the last check to find.
    QCOMPARE(post("kiosk/create-order-log", logBody()).status, 200);

    const LoopbackReply reply = post("kiosk/update-order-log/" + id, {{"event", "payment_initiated"}}, "PUT");

    QCOMPARE(reply.status, 404);
    QCOMPARE_JSON(reply.json(), Json({{"success", false}, {"message", "Order log not found."}}));
    QCOMPARE_JSON(m_backend->orderLog(1)["events"], Json::array());
}

void TestFakeBackendOrders::failedCallsLeaveNoRecord_data()
{
    // "failing" is the path the failure is set for and "endpoint" the one called. They differ only
    // where a path ending in a slash stands for the updates of every log.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("endpoint");

    QTest::newRow("order log creation") << QByteArray("POST") << "kiosk/create-order-log" << "kiosk/create-order-log";
    QTest::newRow("updates of every log") << QByteArray("PUT") << "kiosk/update-order-log/" << "kiosk/update-order-log/1";
    QTest::newRow("updates of one log") << QByteArray("PUT") << "kiosk/update-order-log/1" << "kiosk/update-order-log/1";
    QTest::newRow("order") << QByteArray("POST") << "kiosk/place-order" << "kiosk/place-order";
}

void TestFakeBackendOrders::failedCallsLeaveNoRecord()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, failing);
    QFETCH(QString, endpoint);
    // An update needs a log to act on. The POST rows start from an empty backend, so the count
    // kept below is 1 for updates and 0 otherwise.
    if (method == "PUT")
        QCOMPARE(post("kiosk/create-order-log", logBody()).status, 200);
    const int logs = m_backend->orderLogCount();
    const Json body = endpoint == "kiosk/place-order" ? orderBody() : logBody();
    // Set after the log is created, or that call would use up the failure in the row that makes
    // log creation fail.
    m_backend->failNext(failing, 500, "Server Error");

    const LoopbackReply failed = post(endpoint, body, method);

    QCOMPARE(failed.status, 500);
    QCOMPARE_JSON(failed.json(), Json({{"success", false}, {"message", "Server Error"}}));
    QCOMPARE(m_backend->orderLogCount(), logs);
    QVERIFY(m_backend->placedOrders().isEmpty());
    if (method == "PUT")
        QCOMPARE_JSON(m_backend->orderLog(1)["events"], Json::array());

    // The next call is served, and the failed order used up no number.
    const LoopbackReply next = post(endpoint, body, method);
    QCOMPARE(next.status, 200);
    if (endpoint == "kiosk/place-order")
        QCOMPARE_JSON(next.json()["data"]["order_number"], Json("1001"));
}

// Returns null when the call is refused or the list is empty. The query asks for the first page,
// whose first record is the newest on the order-logs list.
Json TestFakeBackendOrders::firstListed(const QString& list)
{
    const LoopbackReply reply = m_client->send("GET", FakeBackend::apiPath(list) + "?limit=20&page=1&all_kiosks=1", {},
                                               {{"Authorization", "Bearer " + m_token.toLatin1()}});
    // Both lists put their records under "orders", the order-logs list included.
    const Json orders = reply.json()["data"]["orders"];
    return reply.status == 200 && !orders.empty() ? orders[0] : Json();
}

namespace {

// Method 2 goes with the card payments here; the row paid at the counter passes 1 with "cod".
Json initiated(const char* type, int method = 2)
{
    return {{"payment_method", method}, {"payment_type", type}, {"event", "payment_initiated"}};
}

// The reference goes in twice: as transaction_id, and inside event_data under a key that differs
// by payment type.
Json captured(const char* type, const char* idKey, const char* reference)
{
    return {{"event", "payment_captured"},
            {"event_data", {{idKey, reference}}},
            {"transaction_id", reference},
            {"payment_type", type}};
}

const Json kPlaced = {{"status", "success"}, {"order_number", "1001"}, {"event", "order_placed"}};
const Json kOrderFailed = {{"status", "failed"}, {"error_message", "Sold out"}, {"event", "order_failed"}};
// Has the same status as a failed order, so only the event name tells a failed payment from a
// failed order.
const Json kPaymentFailed = {{"status", "failed"}, {"event", "payment_failed"}};

}  // namespace

// What the staff screens read of an order log is what the backend keeps of it: the payment's state
// from its events, the provider's reference, and the coupon's discount from its creation.
void TestFakeBackendOrders::orderLogRecordTellsThePayment_data()
{
    QTest::addColumn<Json>("events");
    QTest::addColumn<QString>("paymentStatus");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("transactionId");

    // The second initiated event comes after the capture and must not turn the payment back to
    // pending.
    QTest::newRow("captured by Teya, order placed")
        << Json::array({initiated("teya"), captured("teya", "teya_payment_request_id", "TR-77"), initiated("teya"), kPlaced})
        << "paid" << "success" << "TR-77";
    QTest::newRow("captured by Dojo, order placed")
        << Json::array({initiated("dojo"), captured("dojo", "dojo_session_id", "pi_sandbox_1"), initiated("card"), kPlaced})
        << "paid" << "success" << "pi_sandbox_1";
    QTest::newRow("captured by Worldpay, order placed")
        << Json::array({initiated("worldpay"), captured("worldpay", "worldpay_payment_id", "GW-REF-0001"), initiated("worldpay"), kPlaced})
        << "paid" << "success" << "GW-REF-0001";
    // payment_failed comes last here, yet the earlier capture still decides the payment status.
    // The log's own status does follow the failure.
    QTest::newRow("captured, then the order failed: the money stays taken")
        << Json::array({initiated("dojo"), captured("dojo", "dojo_session_id", "pi_2"), initiated("card"), kOrderFailed, kPaymentFailed})
        << "paid" << "failed" << "pi_2";
    QTest::newRow("the card was declined") << Json::array({initiated("teya"), kPaymentFailed}) << "failed" << "failed" << "";
    // The initiated event has no status of its own, so "pending" is still the one the log was
    // created with.
    QTest::newRow("the terminal still waits for the card") << Json::array({initiated("dojo")}) << "pending" << "pending" << "";
    // order_placed sets the log's status to success but says nothing about money, so the payment
    // stays pending.
    QTest::newRow("paid at the counter: no money taken yet")
        << Json::array({initiated("cod", 1), kPlaced}) << "pending" << "success" << "";
}

void TestFakeBackendOrders::orderLogRecordTellsThePayment()
{
    QFETCH(Json, events);
    QFETCH(QString, paymentStatus);
    QFETCH(QString, status);
    QFETCH(QString, transactionId);
    Json body = logBody();
    // The amounts fit together: subtotal 12.5 less coupon 7.36 gives 5.14. All three differ, so a
    // record that swapped two of them would fail.
    body["total"] = 5.14;
    body["coupon_amount"] = 7.36;
    body["coupon_code"] = "WELCOME10";
    QCOMPARE(post("kiosk/create-order-log", body).status, 200);
    for (const Json& event : events)
        QCOMPARE(post("kiosk/update-order-log/1", event, "PUT").status, 200);

    const Json record = firstListed("control-panel/order-logs");

    QCOMPARE(text(record["payment_status"]), paymentStatus);
    QCOMPARE(text(record["status"]), status);
    // The key may be absent when nothing was captured. The null default then becomes an empty
    // string, as the rows without a reference expect.
    QCOMPARE(text(record.value("transaction_id", Json())), transactionId);
    QCOMPARE_JSON(record["discount_amount"], 7.36);
    QCOMPARE_JSON(record["subtotal"], 12.5);
    QCOMPARE_JSON(record["total"], 5.14);
    // The record keeps each event with the keys of its event_data also copied to the top level.
    // The Teya capture thus shows teya_payment_request_id "TR-77" both inside event_data and
    // beside it.
    for (size_t i = 0; i < events.size(); ++i) {
        Json kept = events[i];
        if (kept.contains("event_data")) {
            // Copied first because update() adds keys to kept while it reads its argument, which
            // must not be a part of kept itself.
            const Json eventData = kept["event_data"];
            kept.update(eventData);
        }
        QCOMPARE_JSON(record["transaction_log"][i], kept);
    }
}

// The orders list shows an order's log as it is now: the events that came after the order went in
// ("order_placed" follows the answer) are there too, and so are the reference and the discount.
void TestFakeBackendOrders::orderRecordCarriesItsLogToTheEnd()
{
    Json log = logBody();
    log["coupon_amount"] = 1.25;
    QCOMPARE(post("kiosk/create-order-log", log).status, 200);
    const Json paid = captured("teya", "teya_payment_request_id", "TR-9");
    QCOMPARE(post("kiosk/update-order-log/1", initiated("teya"), "PUT").status, 200);
    QCOMPARE(post("kiosk/update-order-log/1", paid, "PUT").status, 200);
    Json order = orderBody();
    order["payment_method"] = 2;
    order["coupon_amount"] = 1.25;
    // Ties the order to log 1. The order body has no transaction id or payment status, so the
    // record can get them only through this link.
    order["order_log_id"] = 1;
    QCOMPARE(post("kiosk/place-order", order).status, 200);
    // Sent after the order was placed, so a record that copied the log's events at that moment
    // would lack this one.
    QCOMPARE(post("kiosk/update-order-log/1", kPlaced, "PUT").status, 200);

    const Json record = firstListed("control-panel/orders");

    QCOMPARE(text(record["order_number"]), QStringLiteral("1001"));
    QCOMPARE(text(record["payment_status"]), QStringLiteral("paid"));
    QCOMPARE(text(record["transaction_id"]), QStringLiteral("TR-9"));
    QCOMPARE_JSON(record["discount_amount"], 1.25);
    // The expected capture has its event_data key repeated at the top level. The other two events
    // have no event_data and are expected as sent.
    Json keptCapture = paid;
    keptCapture["teya_payment_request_id"] = "TR-9";
    QCOMPARE_JSON(record["transaction_log"], Json::array({initiated("teya"), keptCapture, kPlaced}));
}

void TestFakeBackendOrders::orderLogsListAsABackendMayServeIt_data()
{
    QTest::addColumn<int>("pageCap");
    QTest::addColumn<bool>("numbersOff");
    QTest::addColumn<QList<int>>("pageSizes");
    QTest::addColumn<QString>("placedNumber");

    // A cap of 0 means none is set. The closing 0 in each list of sizes asks for one page past the
    // end, which must answer 200 with an empty list.
    QTest::newRow("as asked, numbers on the logs") << 0 << false << QList<int>{5, 0} << "1001";
    // Five logs at two a page give 2, 2 and 1, although the request asks for 100.
    QTest::newRow("pages capped below the limit asked for") << 2 << false << QList<int>{2, 2, 1, 0} << "1001";
    QTest::newRow("no order number on any log") << 0 << true << QList<int>{5, 0} << "";
}

// The order-logs list pages newest first; a backend may give fewer logs a page than asked for, and
// may never write the number of the order placed under a log onto it.
void TestFakeBackendOrders::orderLogsListAsABackendMayServeIt()
{
    QFETCH(int, pageCap);
    QFETCH(bool, numbersOff);
    QFETCH(QList<int>, pageSizes);
    QFETCH(QString, placedNumber);
    if (pageCap > 0)
        m_backend->backOfficeOrders().capPageSize(pageCap);
    m_backend->backOfficeOrders().leaveOrderNumbersOffLogs(numbersOff);
    // Creates logs with ids 1 to 5, the last being the newest.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(post("kiosk/create-order-log", logBody()).status, 200);
    Json order = orderBody();
    // Puts the order under the oldest log, which therefore comes last in the list.
    order["order_log_id"] = 1;
    // The reply carries the number in every row, even when the logs are set to leave it off.
    QCOMPARE(text(post("kiosk/place-order", order).json()["data"]["order_number"]), QStringLiteral("1001"));

    QList<int> ids;
    for (int page = 1; page <= pageSizes.size(); ++page) {
        const LoopbackReply reply = m_client->send("GET", FakeBackend::apiPath(QStringLiteral("control-panel/order-logs"))
                                                              + QStringLiteral("?limit=100&page=%1").arg(page),
                                                   {}, {{"Authorization", "Bearer " + m_token.toLatin1()}});
        QCOMPARE(reply.status, 200);
        const Json orders = reply.json()["data"]["orders"];
        QCOMPARE(int(orders.size()), pageSizes[page - 1]);
        for (const Json& record : orders) {
            ids << record["id"].get<int>();
            // Only log 1 has an order under it, so only its number is checked.
            if (record["id"] == 1)
                QCOMPARE(text(record["order_number"]), placedNumber);
        }
    }
    // The ids gathered over all pages must run from newest to oldest, which also shows that no log
    // is repeated or skipped where one page ends and the next begins.
    QCOMPARE(ids, (QList<int>{5, 4, 3, 2, 1}));
}

// Runs the tests under a QCoreApplication, which gives them an event loop without a display. The
// moc file is included below because a class with Q_OBJECT is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(TestFakeBackendOrders)
#include "tst_fake_backend_orders.moc"
