/*
 * Starts the fake backend as a program of its own on a temporary state folder, kills it, starts a
 * second one on the same folder and checks over HTTP what that one still knows. BackendProgram
 * pairs the process with a client, and the client exists only once listening() has returned true,
 * so that call comes before the first send(). The token from the first program is kept in a local
 * variable and used on the second, which makes the token part of what must survive. The last test
 * works the other way round: it writes an unusable state file first and expects the program to end
 * and leave it alone.
 */
#include "fake_backend.h"
#include "fake_backend_program.h"
#include "fake_backend_state_folder.h"
#include "loopback_client.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;

namespace {

const QString kDevice = QStringLiteral("DEMO-DEVICE-1");

// fake-backend as the demo runs it, on a state folder, and a client of its API.
class BackendProgram
{
public:
    // Two objects given the same folder stand for one backend before and after a restart. The
    // folder has to outlive both, so the tests declare it first.
    explicit BackendProgram(const QString& stateFolder)
        : m_program(QStringLiteral(KIOSK_FAKE_BACKEND_PROGRAM), {QStringLiteral("--state"), stateFolder})
    {
    }

    // The client is made here and not in the constructor, because its origin is asked of the
    // program once that is listening. After a false there is no client, so send() must not follow.
    bool listening()
    {
        if (!m_program.listening())
            return false;
        m_client = std::make_unique<LoopbackClient>(m_program.origin());
        return true;
    }
    void kill() { m_program.kill(); }
    std::pair<int, QString> ended() { return m_program.ended(); }

    // A body left at {} is a null value, and the request then goes out with no bytes at all rather
    // than with the text null.
    LoopbackReply send(const QByteArray& method, const QString& endpoint, const Json& body = {}, const QString& token = {})
    {
        Headers headers;
        // Activation and auto-login are called without a token; they then carry no Authorization
        // header, not an empty one.
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token.toLatin1()});
        return m_client->send(method, FakeBackend::apiPath(endpoint), body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()),
                              headers);
    }

private:
    FakeBackendProgram m_program;
    std::unique_ptr<LoopbackClient> m_client;
};

QString text(const Json& value)
{
    // Anything but a string, null included, reads as empty, so a wrong type ends in a failed
    // comparison instead of an exception from get().
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

const Json kItems = Json::array({{{"item_type", 1}, {"item_id", 101}, {"item_name", "Margherita"}, {"quantity", 1}}});

}  // namespace

// The demo's backend keeps what a real backend keeps in its database: killed at once and started
// again on its folder, it knows the kiosk, its token, its orders and order logs and what staff
// changed, and numbers the next order on.
class TestFakeBackendState : public QObject
{
    Q_OBJECT

private slots:
    void theShopOutlivesAKill();
    void ordersKeepTheDayTheyWerePlaced();
    void unreadableStateIsRefused_data();
    void unreadableStateIsRefused();
};

// The first program is killed straight after its last reply, so whatever is asked of the second
// one below must already have been in the folder by then.
void TestFakeBackendState::theShopOutlivesAKill()
{
    QTemporaryDir folder;
    QString token;
    {
        BackendProgram first(folder.path());
        QVERIFY(first.listening());
        const LoopbackReply activated =
            first.send("POST", "kiosk/activate", {{"activation_code", "demokitchen"}, {"device_id", kDevice.toStdString()}});
        QCOMPARE(activated.status, 200);
        token = text(activated.json()["data"]["token"]);
        // The log comes first because the order refers to it by order_log_id 1. The sums fit
        // together: subtotal 10.0 less coupon_amount 1.0 gives total 9.0, and the log is later
        // expected to show that 1.0 as discount_amount.
        QCOMPARE(first.send("POST", "kiosk/create-order-log",
                            {{"order_type", 1}, {"total", 9.0}, {"subtotal", 10.0}, {"coupon_amount", 1.0}, {"status", "pending"}, {"items", kItems}},
                            token)
                     .status,
                 200);
        const LoopbackReply placed = first.send(
            "POST", "kiosk/place-order",
            {{"order_type", 1}, {"payment_method", 1}, {"total", 9.0}, {"subtotal", 10.0}, {"items", kItems}, {"order_log_id", 1}}, token);
        // A fresh folder numbers from 1001, so the 1002 expected of the second program shows that
        // the count went on and did not begin again.
        QCOMPARE_JSON(placed.json()["data"]["order_number"], "1001");
        // Joins the order number to the log and reports the event. After the restart the number is
        // read from the log, and the event from the transaction_log of the order.
        QCOMPARE(first.send("PUT", "kiosk/update-order-log/1", {{"status", "success"}, {"order_number", "1001"}, {"event", "order_placed"}}, token)
                     .status,
                 200);
        // The last order below holds this same item and is still expected to get its number, so
        // the switch shows in check-availability and does not block an order.
        QCOMPARE(first.send("POST", "control-panel/item-toggle", {{"item_id", 101}, {"enabled", false}}, token).status, 200);
        first.kill();
    }

    BackendProgram second(folder.path());
    QVERIFY(second.listening());

    QCOMPARE(second.send("GET", "kiosk/config", {}, token).status, 200);
    const LoopbackReply logs = second.send("GET", "control-panel/order-logs?limit=20&page=1", {}, token);
    // One log and not two: the update must have changed the existing entry instead of adding
    // another.
    QCOMPARE(logs.json()["data"]["orders"].size(), size_t(1));
    const Json log = logs.json()["data"]["orders"][0];
    QCOMPARE(text(log["order_number"]), QStringLiteral("1001"));
    QCOMPARE_JSON(log["discount_amount"], 1.0);
    QVERIFY(!text(log["created_at"]).isEmpty());
    const LoopbackReply orders = second.send("GET", "control-panel/orders?limit=20&page=1&all_kiosks=1", {}, token);
    QCOMPARE(text(orders.json()["data"]["orders"][0]["order_number"]), QStringLiteral("1001"));
    QCOMPARE_JSON(orders.json()["data"]["orders"][0]["transaction_log"][0]["event"], "order_placed");
    const LoopbackReply availability = second.send("POST", "menu/check-availability", {{"item_ids", Json::array({101})}}, token);
    QCOMPARE_JSON(availability.json()["data"][0]["is_available"], false);
    const LoopbackReply next = second.send(
        "POST", "kiosk/place-order", {{"order_type", 1}, {"payment_method", 1}, {"total", 5.0}, {"subtotal", 5.0}, {"items", kItems}}, token);
    QCOMPARE_JSON(next.json()["data"]["order_number"], "1002");
    // Sent without the token: the device id alone must be enough, so the second program has to
    // know the device that was activated on the first.
    QCOMPARE(second.send("POST", "kiosk/auto-login", {{"device_id", kDevice.toStdString()}}).status, 200);
}

// The reports count an order on the day it was placed, also when the backend started again since.
void TestFakeBackendState::ordersKeepTheDayTheyWerePlaced()
{
    QTemporaryDir folder;
    // The second day's order is a copy that differs in its total alone, so 9.0 marks the older
    // record and 5.0 the newer.
    const Json order = {{"order_type", 1}, {"payment_method", 1}, {"total", 9.0}, {"subtotal", 9.0}, {"items", kItems}};
    QString token;
    {
        BackendProgram first(folder.path());
        QVERIFY(first.listening());
        token = text(first.send("POST", "kiosk/activate", {{"activation_code", "demokitchen"}, {"device_id", kDevice.toStdString()}})
                         .json()["data"]["token"]);
        QCOMPARE(first.send("POST", "kiosk/place-order", order, token).status, 200);
        // The program must be gone before its file is edited, or it could write its own state over
        // the change.
        first.kill();
    }
    // A night passes: the order was yesterday's.
    QFile file(FakeBackendStateFolder::stateFile(folder.path()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    Json state = Json::parse(file.readAll().toStdString());
    file.close();
    const QDate yesterday = QDate::currentDate().addDays(-1);
    // One order was placed, so the list gets one date. The rest of the state stays as the program
    // wrote it, which leaves the token valid for the second program.
    state["placed_days"] = Json::array({yesterday.toString(Qt::ISODate).toStdString()});
    // Truncate drops the old text, so no tail of it can follow a shorter new one. The close below
    // flushes the bytes before the second program reads them.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(state.dump()));
    file.close();

    BackendProgram second(folder.path());
    QVERIFY(second.listening());
    Json today = order;
    today["total"] = 5.0;
    QCOMPARE(second.send("POST", "kiosk/place-order", today, token).status, 200);
    const Json records = second.send("GET", "control-panel/reports?limit=20&page=1", {}, token).json()["data"]["records"];

    // Two records, the newest day first. A single record of 14.0 would mean that both orders were
    // counted on the same day.
    QCOMPARE(records.size(), size_t(2));
    QCOMPARE(text(records[0]["order_date"]), QDate::currentDate().toString(Qt::ISODate));
    QCOMPARE_JSON(records[0]["total_amount"], 5.0);
    QCOMPARE(text(records[1]["order_date"]), yesterday.toString(Qt::ISODate));
    QCOMPARE_JSON(records[1]["total_amount"], 9.0);
}

void TestFakeBackendState::unreadableStateIsRefused_data()
{
    QTest::addColumn<QByteArray>("state");

    // The rows fail at different depths: text that breaks off and cannot be parsed, valid JSON
    // that is no object, and an object that lacks its orders.
    QTest::newRow("not JSON") << QByteArray("{\"tokens\": ");
    QTest::newRow("a list") << QByteArray("[]");
    QTest::newRow("a state without its orders") << QByteArray(R"({"enrolled_devices": [], "tokens": {}})");
}

void TestFakeBackendState::unreadableStateIsRefused()
{
    QFETCH(QByteArray, state);
    QTemporaryDir folder;
    QFile file(FakeBackendStateFolder::stateFile(folder.path()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(state);
    file.close();

    BackendProgram program(folder.path());
    // Here false is the wanted answer. The exit code and the message below then tell a deliberate
    // refusal from a program that failed for some other reason.
    QVERIFY(!program.listening());
    const auto [code, output] = program.ended();

    QCOMPARE(code, 1);
    QVERIFY2(output.contains(QStringLiteral("is not a state it kept")), qPrintable(output));
    // The file must still hold the same bytes: a program that put a fresh state in its place would
    // wipe out what could perhaps be recovered.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), state);
}

QTEST_GUILESS_MAIN(TestFakeBackendState)
#include "tst_fake_backend_state.moc"
