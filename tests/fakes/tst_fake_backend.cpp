/*
 * Plays the kiosk against FakeBackend over real loopback HTTP and checks both the answers and the
 * demo shop's data. The shop is loaded once, while every test and every data row gets a new
 * backend and client, so tokens, faults and edits do not carry over. Calls made directly on the
 * backend set the scene, such as an activated device, a closed store or a fault; requests through
 * LoopbackClient then show what a kiosk would get. Expected values come from m_store where
 * possible, so they follow changes to the demo files. A request waits by running the event loop
 * the server also uses.
 */
#include "backend_envelope.h"
#include "demo_card_providers.h"
#include "fake_backend.h"
#include "fake_menu.h"
#include "loopback_client.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// Lets the rows of faults_data hold a fault; a QTest column needs a type known to Qt's metatype
// system.
Q_DECLARE_METATYPE(FakeFault)

namespace {

// One id for all tests: auto-login only knows a device that was activated under the same id
// before.
const QString kDevice = QStringLiteral("device-0001");

QByteArray body(const Json& json)
{
    return QByteArray::fromStdString(json.dump());
}

Headers bearer(const QString& token)
{
    return {{"Authorization", "Bearer " + token.toLatin1()}};
}

// Anything that is not a string gives an empty QString. A missing field then fails a comparison
// with a readable message, where get<std::string>() would throw and end the whole run.
QString text(const Json& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The order of the keys matters: QCOMPARE_JSON compares text, and ordered_json writes keys in the
// order they were added, so success has to stand before message here as in the answer.
Json failure(const std::string& message)
{
    return {{"success", false}, {"message", message}};
}

}  // namespace

class TestFakeBackend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void activation_data();
    void activation();
    void activationGivesTokenAndConfiguration();
    void bearerToken_data();
    void bearerToken();
    void expiredTokenIsRefusedUntilAutoLogin();
    void autoLoginOfAnUnknownDeviceIsNotFound();
    void inactiveKioskIsForbidden_data();
    void inactiveKioskIsForbidden();
    void closedStoreSwitchesItsHoursOff();
    void configurationEditsReachTheKiosk();
    void faults_data();
    void faults();
    void failNextAnswersWithTheEnvelope();
    void delayedReplyIsOvertakenByALaterOne();
    void droppedConnectionIsANetworkError();
    void stalledReplyNeverComes();
    void journalKeepsWhatTheKioskSent();
    void categoryItemsPageThrough_data();
    void categoryItemsPageThrough();
    void firstPageIsTheFirstCategory();
    void suggestionsAreWholeProducts_data();
    void suggestionsAreWholeProducts();
    void pageSize_data();
    void pageSize();
    void refusedMenuQueries_data();
    void refusedMenuQueries();
    void picturesAreServed_data();
    void picturesAreServed();
    void picturesOutsideTheirFolderAreRefused_data();
    void picturesOutsideTheirFolderAreRefused();
    void demoProductsKeepTheItemTypes();
    void availabilityFollowsTheBackOffice_data();
    void availabilityFollowsTheBackOffice();
    void searchFindsWhatTheMenuShows_data();
    void searchFindsWhatTheMenuShows();
    void demoCouponsCoverTheCategoriesTheyName_data();
    void demoCouponsCoverTheCategoriesTheyName();
    void demoWelcomeSaysHowTheShopTakesPayment_data();
    void demoWelcomeSaysHowTheShopTakesPayment();

private:
    QString activateOverHttp();
    Json menuItem(const QString& token, int orderType, int categoryId, int productId);
    LoopbackReply getConfig(const QString& token);

    // Loaded once and then only read by the tests. Edits such as editConfig go to the backend, so
    // this copy stays the reference they are compared with.
    DemoStore m_store;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<LoopbackClient> m_client;
};

void TestFakeBackend::initTestCase()
{
    m_store = DemoStore::load(KIOSK_DEMO_STORE_DIR);
}

void TestFakeBackend::init()
{
    m_backend = std::make_unique<FakeBackend>(m_store);
    // The client keeps the origin it is built with, so the server must be listening before the
    // next line asks for it. A failed check here also makes QTest skip the test function.
    QVERIFY(m_backend->listen());
    m_client = std::make_unique<LoopbackClient>(m_backend->origin());
}

void TestFakeBackend::cleanup()
{
    // The client goes first: its network manager owns the replies still running, and they end
    // before the server they talk to is gone.
    m_client.reset();
    m_backend.reset();
}

// Activates as the kiosk does, with the shop's code in a request, while m_backend->activate()
// takes the short way. A refusal without data gives an empty token, because the missing keys read
// as null and text() turns that into an empty string.
QString TestFakeBackend::activateOverHttp()
{
    const LoopbackReply reply = m_client->send(
        "POST", FakeBackend::apiPath("kiosk/activate"),
        body({{"activation_code", m_store.activationCode.toStdString()}, {"device_id", kDevice.toStdString()}}));
    return text(reply.json()["data"]["token"]);
}

// Asks for the configuration, the tests' usual probe: it needs a valid token, so its status also
// tells whether the token still counts.
LoopbackReply TestFakeBackend::getConfig(const QString& token)
{
    return m_client->send("GET", FakeBackend::apiPath("kiosk/config"), {}, bearer(token));
}

void TestFakeBackend::activation_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const std::string code = m_store.activationCode.toStdString();
    QTest::newRow("the shop's code") << body({{"activation_code", code}, {"device_id", "d-1"}}) << 200
                                     << "Kiosk activated successfully.";
    QTest::newRow("another code") << body({{"activation_code", "nottheone"}, {"device_id", "d-1"}}) << 422
                                  << "Invalid activation code.";
    QTest::newRow("no device id") << body({{"activation_code", code}}) << 422 << "The device id field is required.";
    // A number is treated like a missing id, with the same status and message; 7 is not turned
    // into "7".
    QTest::newRow("a device id that is not text") << body({{"activation_code", code}, {"device_id", 7}}) << 422
                                                  << "The device id field is required.";
    // Without JSON no field can be read, so the answer names the activation code, the first of the
    // required ones.
    QTest::newRow("a body that is not JSON") << QByteArray("code=x") << 422 << "The activation code field is required.";
}

void TestFakeBackend::activation()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    QFETCH(QString, message);

    const LoopbackReply reply = m_client->send("POST", FakeBackend::apiPath("kiosk/activate"), request);

    QCOMPARE(reply.status, status);
    QCOMPARE(reply.contentType, QByteArray("application/json"));
    const Json json = reply.json();
    // Success in the envelope must agree with the HTTP status: true for the 200 row and false for
    // the 422 rows.
    QCOMPARE_JSON(json["success"], Json(status == 200));
    QCOMPARE(text(json["message"]), message);
}

void TestFakeBackend::activationGivesTokenAndConfiguration()
{
    const QString token = activateOverHttp();
    // The exact token is not known in advance, so only a minimum length is asked for, which also
    // rules out the empty string of a failed activation.
    QVERIFY(token.size() >= 32);

    const LoopbackReply reply = getConfig(token);

    QCOMPARE(reply.status, 200);
    const Json json = reply.json();
    QCOMPARE_JSON(json["success"], Json(true));
    const Json& data = json["data"];
    // The configuration repeats the token that was used to ask for it, so a kiosk finds it in the
    // same place as after activation.
    QCOMPARE(text(data["token"]), token);
    QCOMPARE_JSON(data["kiosk"], m_store.config["kiosk"]);
    QCOMPARE_JSON(data["branch"], m_store.config["branch"]);
    QCOMPARE_JSON(data["vendor"], m_store.config["vendor"]);
}

void TestFakeBackend::bearerToken_data()
{
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<int>("status");

    // The menu endpoint carries order_type because it is a required field: without it the row with
    // a valid token would get 422 instead of 200.
    for (const QString& endpoint : {QStringLiteral("kiosk/config"), QStringLiteral("menu/category-items?order_type=1")}) {
        // The part before the "?" is enough to name the row: "menu/category-items?order_type=1"
        // becomes "menu/category-items".
        const QByteArray row = endpoint.section(u'?', 0, 0).toLatin1();
        QTest::addRow("%s without a token", row.constData()) << endpoint << QByteArray() << 401;
        QTest::addRow("%s with a wrong token", row.constData()) << endpoint << QByteArray("Bearer 1234") << 401;
        // TOKEN stands for the real token, which exists only once the test runs. This row sends it
        // without "Bearer" in front and must be refused.
        QTest::addRow("%s with the token but no scheme", row.constData()) << endpoint << QByteArray("TOKEN") << 401;
        QTest::addRow("%s with the token", row.constData()) << endpoint << QByteArray("Bearer TOKEN") << 200;
    }
}

void TestFakeBackend::bearerToken()
{
    QFETCH(QString, endpoint);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    const QString token = m_backend->activate(kDevice);
    // Rows without the word TOKEN, such as "Bearer 1234", pass through unchanged.
    authorization.replace("TOKEN", token.toLatin1());

    // An empty value means no Authorization header at all, which is a different case from a header
    // with nothing in it.
    const LoopbackReply reply = m_client->send("GET", FakeBackend::apiPath(endpoint), {},
                                               authorization.isEmpty() ? Headers() : Headers{{"Authorization", authorization}});

    QCOMPARE(reply.status, status);
    const Json json = reply.json();
    if (status == 401)
        QCOMPARE_JSON(json, failure("Unauthenticated."));
    else
        QCOMPARE_JSON(json["success"], Json(true));
}

// Follows one device through its tokens. An expired token gets 401, auto-login with the device id
// alone gives a new one, and the old one stays refused. Only the newest token of the device works
// at any time.
void TestFakeBackend::expiredTokenIsRefusedUntilAutoLogin()
{
    const QString first = activateOverHttp();
    m_backend->expireTokens();
    QCOMPARE(getConfig(first).status, 401);

    const LoopbackReply login =
        m_client->send("POST", FakeBackend::apiPath("kiosk/auto-login"), body({{"device_id", kDevice.toStdString()}}));

    QCOMPARE(login.status, 200);
    const QString second = text(login.json()["data"]["token"]);
    // The new token has to differ from the first, or the expired one would have come back to life.
    QVERIFY(!second.isEmpty() && second != first);
    QCOMPARE_JSON(login.json()["data"]["branch"], m_store.config["branch"]);
    QCOMPARE(getConfig(second).status, 200);
    // Asked again after the login, since a login that merely lifted the expiry would let both
    // tokens through.
    QCOMPARE(getConfig(first).status, 401);

    // A second login ends the token of the first.
    m_client->send("POST", FakeBackend::apiPath("kiosk/auto-login"), body({{"device_id", kDevice.toStdString()}}));
    QCOMPARE(getConfig(second).status, 401);
}

void TestFakeBackend::autoLoginOfAnUnknownDeviceIsNotFound()
{
    // Another device is registered on purpose, so the 404 is about the id sent and not about an
    // empty list of devices.
    m_backend->activate(kDevice);

    const LoopbackReply reply =
        m_client->send("POST", FakeBackend::apiPath("kiosk/auto-login"), body({{"device_id", "someone-else"}}));

    QCOMPARE(reply.status, 404);
    QCOMPARE_JSON(reply.json(), failure("No kiosk is registered for this device."));
}

void TestFakeBackend::inactiveKioskIsForbidden_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("configuration") << QByteArray("GET") << "kiosk/config" << true << QByteArray();
    // Auto-login and activation are the calls a kiosk makes without a token, so these rows send
    // none and name the device in the body instead.
    QTest::newRow("auto-login") << QByteArray("POST") << "kiosk/auto-login" << false
                                << body({{"device_id", kDevice.toStdString()}});
    QTest::newRow("activation") << QByteArray("POST") << "kiosk/activate" << false
                                << body({{"activation_code", m_store.activationCode.toStdString()},
                                         {"device_id", kDevice.toStdString()}});
}

void TestFakeBackend::inactiveKioskIsForbidden()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, endpoint);
    QFETCH(bool, withToken);
    QFETCH(QByteArray, request);
    // The device is activated before the kiosk is switched off, so it is known and its token is
    // good. The 403 can then only come from the kiosk being inactive.
    const QString token = m_backend->activate(kDevice);
    m_backend->setKioskActive(false);

    const LoopbackReply refused =
        m_client->send(method, FakeBackend::apiPath(endpoint), request, withToken ? bearer(token) : Headers());

    QCOMPARE(refused.status, 403);
    QCOMPARE_JSON(refused.json()["success"], Json(false));
    // The flag under errors is what sets this refusal apart for a client that looks beyond the
    // status.
    QCOMPARE_JSON(refused.json()["errors"]["kiosk_inactive"], Json(true));

    // The same request with the same token must work again, so switching the kiosk off neither
    // ends the token nor forgets the device.
    m_backend->setKioskActive(true);
    QCOMPARE(m_client->send(method, FakeBackend::apiPath(endpoint), request, withToken ? bearer(token) : Headers()).status,
             200);
}

// Closing the store changes two things in the branch: is_open, and the status of each day's
// opening hours. Opening it again must bring back the branch exactly as the shop's files have it.
void TestFakeBackend::closedStoreSwitchesItsHoursOff()
{
    const QString token = m_backend->activate(kDevice);

    m_backend->setStoreOpen(false);
    Json branch = getConfig(token).json()["data"]["branch"];
    QCOMPARE_JSON(branch["is_open"], Json(false));
    // One entry for each day of the week. Without this check an empty list would pass the loop
    // below unnoticed.
    QCOMPARE(branch["shop_opening_hours"].size(), size_t(7));
    for (const Json& hours : branch["shop_opening_hours"])
        QCOMPARE_JSON(hours["status"], Json(false));

    m_backend->setStoreOpen(true);
    branch = getConfig(token).json()["data"]["branch"];
    QCOMPARE_JSON(branch, m_store.config["branch"]);
}

// The edit is made after activation and read with the token from before it, so a change reaches a
// running kiosk without a new login.
void TestFakeBackend::configurationEditsReachTheKiosk()
{
    const QString token = m_backend->activate(kDevice);

    m_backend->editConfig([](Json& config) {
        config["kiosk"]["status"] = 0;
        config["kiosk"]["brand_color"] = "#1E88E5";
    });

    const Json kiosk = getConfig(token).json()["data"]["kiosk"];
    QCOMPARE_JSON(kiosk["status"], Json(0));
    QCOMPARE_JSON(kiosk["brand_color"], Json("#1E88E5"));
    // A key the edit did not touch keeps the shop's value, which shows that the configuration was
    // changed in place and not replaced.
    QCOMPARE_JSON(kiosk["name"], m_store.config["kiosk"]["name"]);
}

void TestFakeBackend::faults_data()
{
    QTest::addColumn<FakeFault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("envelope");

    QTest::newRow("a failure status with the backend's message")
        << FakeFault::answer(BackendEnvelope::failure(503, "The service is down for maintenance.")) << 503
        << QByteArray(R"({"success":false,"message":"The service is down for maintenance."})");
    // An empty envelope tells the test to expect a body that cannot be parsed.
    QTest::newRow("a body that is not JSON") << FakeFault::malformed(500) << 500 << QByteArray();
}

void TestFakeBackend::faults()
{
    QFETCH(FakeFault, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, envelope);
    const QString token = m_backend->activate(kDevice);
    // The count of 1 uses the fault up with the first request, which lets the second one below
    // show that the endpoint recovers by itself.
    m_backend->server().injectFault(FakeBackend::apiPath("kiosk/config"), fault, 1);

    const LoopbackReply failed = getConfig(token);

    QCOMPARE(failed.status, status);
    if (envelope.isEmpty())
        QVERIFY(failed.json().is_discarded());
    else
        QCOMPARE_JSON(failed.json(), Json::parse(envelope.toStdString()));
    const LoopbackReply next = getConfig(token);
    QCOMPARE(next.status, 200);
    QCOMPARE_JSON(next.json()["success"], Json(true));
}

// The count is 2, and each getConfig call uses up one. The first failure is checked for its body,
// the second for its status, and the third request must succeed.
void TestFakeBackend::failNextAnswersWithTheEnvelope()
{
    const QString token = m_backend->activate(kDevice);
    m_backend->failNext("kiosk/config", 500, "Database unavailable", 2);

    QCOMPARE_JSON(getConfig(token).json(), failure("Database unavailable"));
    QCOMPARE(getConfig(token).status, 500);
    QCOMPARE(getConfig(token).status, 200);
}

// Shows that answers can arrive in another order than the requests. A client that simply takes the
// last answer as the newest state would be wrong here.
void TestFakeBackend::delayedReplyIsOvertakenByALaterOne()
{
    const QString token = m_backend->activate(kDevice);
    m_backend->server().injectFault(FakeBackend::apiPath("kiosk/config"), FakeFault::delayed(1s), 1);

    QNetworkReply* slow = m_client->start("GET", FakeBackend::apiPath("kiosk/config"), {}, bearer(token));
    // The fault belongs to whichever request arrives first. Waiting until the server has logged
    // the slow one keeps the later request from taking the delay.
    QTRY_COMPARE(m_backend->requestsTo("kiosk/config").size(), 1);
    // The later request goes over another connection and comes back first.
    QCOMPARE(getConfig(token).status, 200);
    // Still open after the second answer, so the order really was reversed and the slow request
    // was not just answered first.
    QVERIFY(!slow->isFinished());
    const LoopbackReply reply = LoopbackClient::finish(slow);

    // The delay holds the answer back but does not change it: it is a normal configuration with
    // the same token.
    QCOMPARE(reply.status, 200);
    QCOMPARE_JSON(reply.json()["data"]["token"], Json(token.toStdString()));
}

void TestFakeBackend::droppedConnectionIsANetworkError()
{
    const QString token = m_backend->activate(kDevice);
    // No count is given here, unlike in the other fault tests; clearFaults() ends the fault before
    // the last request.
    m_backend->server().injectFault(FakeBackend::apiPath("kiosk/config"), FakeFault::dropped());

    const LoopbackReply reply = getConfig(token);

    // 0 means that no HTTP status line ever arrived.
    QCOMPARE(reply.status, 0);
    QVERIFY(reply.error != QNetworkReply::NoError);
    QVERIFY(reply.error < QNetworkReply::ContentAccessDenied);  // a transport error, not an HTTP one
    // The request did reach the server, so the error is a connection cut afterwards and not one
    // that was never made. QNetworkAccessManager may repeat a request whose connection was closed,
    // so the number is left open.
    QVERIFY(!m_backend->requestsTo("kiosk/config").isEmpty());

    m_backend->server().clearFaults();
    QCOMPARE(getConfig(token).status, 200);
}

// A missing answer can only be shown within some span of time. The second request, delayed by 300
// ms, provides that span: once it is back, the stalled one must still be waiting.
void TestFakeBackend::stalledReplyNeverComes()
{
    const QString token = m_backend->activate(kDevice);
    m_backend->server().injectFault(FakeBackend::apiPath("kiosk/config"), FakeFault::stalled(), 1);
    m_backend->server().injectFault(FakeBackend::apiPath("menu/category-items"), FakeFault::delayed(300ms), 1);

    QNetworkReply* stalled = m_client->start("GET", FakeBackend::apiPath("kiosk/config"), {}, bearer(token));
    // The stalled request has to be with the server first, or the 300 ms would partly measure its
    // own way there.
    QTRY_COMPARE(m_backend->requestsTo("kiosk/config").size(), 1);
    // The test window: a later request that itself takes a while.
    const LoopbackReply later =
        m_client->send("GET", FakeBackend::apiPath("menu/category-items?order_type=1"), {}, bearer(token));

    QCOMPARE(later.status, 200);
    QVERIFY(!stalled->isFinished());
    // Aborting finishes the reply on the client's side, so finish() returns at once instead of
    // waiting ten seconds for an answer that does not come.
    stalled->abort();
    QCOMPARE(LoopbackClient::finish(stalled).error, QNetworkReply::OperationCanceledError);
}

void TestFakeBackend::journalKeepsWhatTheKioskSent()
{
    const QString token = activateOverHttp();
    // The answer is not looked at; the request is made for the entry it leaves in the journal.
    m_client->send("GET", FakeBackend::apiPath("menu/category-items?order_type=2&category_id=13&page=1&per_page=100"), {},
                   bearer(token));

    const QList<FakeHttpRequest> activations = m_backend->requestsTo("kiosk/activate");
    // The journal is kept per endpoint, so the menu request does not show up among the
    // activations.
    QCOMPARE(activations.size(), 1);
    QCOMPARE(activations.first().method, QByteArray("POST"));
    QCOMPARE_JSON(activations.first().json["device_id"], Json(kDevice.toStdString()));
    // Activation is sent without a token, and the journal gives an empty value for a header that
    // was not there.
    QCOMPARE(activations.first().header("Authorization"), QByteArray());

    const QList<FakeHttpRequest> pages = m_backend->requestsTo("menu/category-items");
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.first().method, QByteArray("GET"));
    QCOMPARE(pages.first().header("Authorization"), "Bearer " + token.toLatin1());
    // A list of pairs and not a map: the journal keeps the parameters in the order they were sent,
    // and the comparison includes that order.
    const QList<std::pair<QString, QString>> query = {
        {"order_type", "2"}, {"category_id", "13"}, {"page", "1"}, {"per_page", "100"}};
    QCOMPARE(pages.first().query, query);
}

void TestFakeBackend::categoryItemsPageThrough_data()
{
    QTest::addColumn<int>("orderType");
    QTest::addColumn<int>("categoryId");
    QTest::addColumn<int>("perPage");

    QTest::newRow("takeaway pizzas, 3 a page") << 1 << 11 << 3;
    QTest::newRow("dine-in burgers, 5 a page") << 2 << 12 << 5;
    // The category fills one page exactly. has_more must be false on it already, or the kiosk
    // would fetch an empty second page.
    QTest::newRow("dine-in sides, exactly one full page") << 2 << 16 << 6;
    // This category has no plain items, so the page count comes out as 0 and is raised to 1: the
    // combos still need one page to travel on.
    QTest::newRow("takeaway meal deals: combos only") << 1 << 14 << 30;
}

// Fetches one category page by page and compares the joined result with the shop's own products,
// in the shop's order. That shows at once that no product is missing, doubled or moved at a page
// boundary.
void TestFakeBackend::categoryItemsPageThrough()
{
    QFETCH(int, orderType);
    QFETCH(int, categoryId);
    QFETCH(int, perPage);
    const QString token = m_backend->activate(kDevice);
    Json expectedItems = Json::array();
    Json expectedCombos = Json::array();
    for (const Json& product : m_store.products) {
        // Filters by category alone, so a row's category must offer all its products for the row's
        // order type. One that is not on sale there would be expected but never served.
        if (product["category_id"] == categoryId)
            (product["is_combo"] == 1 ? expectedCombos : expectedItems).push_back(product);
    }

    Json items = Json::array();
    Json combos = Json::array();
    bool hasMore = true;
    int page = 0;
    // Twenty pages are more than any row needs. The limit stops the loop if has_more never turns
    // false, and the check after it then fails.
    while (hasMore && page < 20) {
        ++page;
        const LoopbackReply reply = m_client->send(
            "GET",
            FakeBackend::apiPath(QStringLiteral("menu/category-items?category_id=%1&order_type=%2&page=%3&per_page=%4")
                                     .arg(categoryId)
                                     .arg(orderType)
                                     .arg(page)
                                     .arg(perPage)),
            {}, bearer(token));
        QCOMPARE(reply.status, 200);
        const Json data = reply.json()["data"];
        QCOMPARE_JSON(data["id"], Json(categoryId));
        QCOMPARE_JSON(data["pagination"]["current_page"], Json(page));
        QCOMPARE_JSON(data["pagination"]["per_page"], Json(perPage));
        // The page size limits the items only; the combos are not counted against it.
        QVERIFY(data["items"].size() <= size_t(perPage));
        for (const Json& item : data["items"])
            items.push_back(item);
        // Combos are gathered from every page, so one sent again on a second page would appear
        // twice and fail the comparison at the end.
        for (const Json& combo : data["combos"])
            combos.push_back(combo);
        hasMore = data["pagination"]["has_more"].get<bool>();
    }

    QVERIFY(!hasMore);
    // Rounds the number of pages up: 7 items at 3 a page give (7 + 2) / 3 = 3 pages, and 6 items
    // at 6 a page give 11 / 6 = 1.
    QCOMPARE(page, std::max(1, int((expectedItems.size() + perPage - 1) / perPage)));
    // The shop names suggestions by id; the page carries them whole.
    for (Json& item : items) {
        // Brings the served items back to the form of the shop's files by reducing each suggestion
        // to its id, so that both sides can be compared as text.
        Json ids = Json::array();
        for (const Json& suggestion : item["suggestions"])
            ids.push_back(suggestion["id"]);
        item["suggestions"] = ids;
    }
    QCOMPARE_JSON(items, expectedItems);
    QCOMPARE_JSON(combos, expectedCombos);
}

// Without a category_id the backend chooses the shop's first category. The same answer lists all
// categories, which is how a kiosk can build its menu from a single first request.
void TestFakeBackend::firstPageIsTheFirstCategory()
{
    const QString token = m_backend->activate(kDevice);

    const Json data =
        m_client->send("GET", FakeBackend::apiPath("menu/category-items?order_type=1&per_page=30"), {}, bearer(token))
            .json()["data"];

    const Json& first = m_store.categories.front();
    QCOMPARE_JSON(data["id"], first["id"]);
    QCOMPARE_JSON(data["name"], first["name"]);
    QCOMPARE(data["available_categories"].size(), m_store.categories.size());
    for (size_t i = 0; i < m_store.categories.size(); ++i) {
        const Json& category = m_store.categories[i];
        // The list is compared by position and with exactly these three keys, so the order of the
        // shop is kept and no further category data is sent along.
        QCOMPARE_JSON(data["available_categories"][i],
                 Json({{"id", category["id"]}, {"name", category["name"]}, {"image", category["image"]}}));
    }
}

// The product of that id on its category's first page; null when the page does not hold it.
Json TestFakeBackend::menuItem(const QString& token, int orderType, int categoryId, int productId)
{
    // Asks for 100 a page, the largest size the backend grants, so that one request is enough for
    // a category of up to 100 items.
    const Json data = m_client->send("GET",
                                     FakeBackend::apiPath(QStringLiteral("menu/category-items?category_id=%1&order_type=%2&per_page=100")
                                                              .arg(categoryId)
                                                              .arg(orderType)),
                                     {}, bearer(token))
                          .json()["data"];
    for (const Json& item : data["items"]) {
        // Only items are searched; a combo of that id would not be found.
        if (item["id"] == productId)
            return item;
    }
    return nullptr;
}

void TestFakeBackend::suggestionsAreWholeProducts_data()
{
    QTest::addColumn<int>("orderType");
    QTest::addColumn<int>("productId");
    QTest::addColumn<int>("categoryId");
    QTest::addColumn<int>("suggestionId");
    QTest::addColumn<int>("suggestionCategoryId");
    QTest::addColumn<bool>("switchedOff");

    QTest::newRow("takeaway Margherita suggests Cola with its sizes") << 1 << 101 << 11 << 801 << 18 << false;
    QTest::newRow("dine-in burger suggests Milkshake with its flavours") << 2 << 201 << 12 << 803 << 18 << false;
    // Same product and suggestion as the first row, with the suggestion switched off before the
    // menu is read.
    QTest::newRow("a suggestion switched off is not suggested") << 1 << 101 << 11 << 801 << 18 << true;
}

// A suggestion is served as the menu serves the product itself, options and all.
void TestFakeBackend::suggestionsAreWholeProducts()
{
    QFETCH(int, orderType);
    QFETCH(int, productId);
    QFETCH(int, categoryId);
    QFETCH(int, suggestionId);
    QFETCH(int, suggestionCategoryId);
    QFETCH(bool, switchedOff);
    const QString token = m_backend->activate(kDevice);
    // Switched off through the HTTP endpoint staff would use, not by a call on the backend, so the
    // test covers the way from the toggle to the menu.
    if (switchedOff) {
        QCOMPARE(m_client->send("POST", FakeBackend::apiPath("control-panel/item-toggle"),
                                body({{"item_id", suggestionId}, {"enabled", false}}), bearer(token))
                     .status,
                 200);
    }

    const Json suggestions = menuItem(token, orderType, categoryId, productId)["suggestions"];
    // Must hold in the switched-off row too. The product keeps its other suggestions, so the
    // missing one was left out by itself and not with the entire list.
    QVERIFY(suggestions.is_array() && !suggestions.empty());
    const auto suggested = std::find_if(suggestions.begin(), suggestions.end(),
                                        [suggestionId](const Json& entry) { return entry["id"] == suggestionId; });
    if (switchedOff) {
        QVERIFY(suggested == suggestions.end());
        return;
    }
    QVERIFY(suggested != suggestions.end());
    Json product = menuItem(token, orderType, suggestionCategoryId, suggestionId);
    // Makes sure the comparison below has options to compare; a product without sizes could not
    // show that they are carried along.
    QVERIFY(!product["sizes"].empty());
    // A suggested product comes with an empty suggestions list of its own, which keeps products
    // that suggest each other from nesting without end. The menu's copy is emptied to match;
    // everything else has to be equal.
    product["suggestions"] = Json::array();
    QCOMPARE_JSON(*suggested, product);
}

void TestFakeBackend::pageSize_data()
{
    QTest::addColumn<QString>("perPage");
    QTest::addColumn<int>("size");

    QTest::newRow("absent: the default") << "" << 30;
    QTest::newRow("not a number: the default") << "&per_page=many" << 30;
    // Zero counts as no size given. Taken literally, it would leave no room for any item on a
    // page.
    QTest::newRow("zero: the default") << "&per_page=0" << 30;
    // A size above the limit is not refused but lowered: 500 becomes 100.
    QTest::newRow("above the limit: the limit") << "&per_page=500" << 100;
    QTest::newRow("the menu screen's size") << "&per_page=100" << 100;
}

void TestFakeBackend::pageSize()
{
    QFETCH(QString, perPage);
    QFETCH(int, size);
    const QString token = m_backend->activate(kDevice);

    const LoopbackReply reply =
        m_client->send("GET", FakeBackend::apiPath("menu/category-items?order_type=1" + perPage), {}, bearer(token));

    // Checks the size the backend says it used, which does not depend on how many products the
    // category has.
    QCOMPARE_JSON(reply.json()["data"]["pagination"]["per_page"], Json(size));
}

void TestFakeBackend::refusedMenuQueries_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // The category is valid, so the missing order type is the only reason for the refusal.
    QTest::newRow("no order type") << "category_id=11" << 422 << "The order type field is required.";
    QTest::newRow("an order type that does not exist") << "order_type=4" << 422 << "The selected order type is invalid.";
    // Here the field is well-formed but names nothing that exists, which gives 404 where a missing
    // or invalid field gives 422.
    QTest::newRow("an unknown category") << "order_type=1&category_id=999" << 404 << "Category not found.";
}

void TestFakeBackend::refusedMenuQueries()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, message);
    const QString token = m_backend->activate(kDevice);

    const LoopbackReply reply =
        m_client->send("GET", FakeBackend::apiPath("menu/category-items?" + query), {}, bearer(token));

    QCOMPARE(reply.status, status);
    QCOMPARE_JSON(reply.json()["success"], Json(false));
    QCOMPARE(text(reply.json()["message"]), message);
}

void TestFakeBackend::picturesAreServed_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<int>("side");

    // The paths come from the shop's own data, so this also checks that the data and the served
    // pictures fit together. All three pictures are square, so one side is enough.
    QTest::newRow("a product picture") << text(m_store.products.front()["image"]) << QByteArray("image/jpeg") << 600;
    QTest::newRow("a category picture") << text(m_store.categories.back()["image"]) << QByteArray("image/jpeg") << 600;
    QTest::newRow("the logo") << text(m_store.config["kiosk"]["logo"]) << QByteArray("image/png") << 512;
}

void TestFakeBackend::picturesAreServed()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, contentType);
    QFETCH(int, side);

    // As the kiosk resolves a relative media path: the web base "/kiosk", "/", the path.
    const LoopbackReply reply = m_client->send("GET", "/kiosk/" + path);

    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.contentType, contentType);
    const QImage image = QImage::fromData(reply.body);
    // Data that is no image gives a null QImage of size 0 by 0 and fails here, so the bytes must
    // really decode.
    QCOMPARE(image.size(), QSize(side, side));
}

// Each target must end in a plain 404. The first four lead out of the picture folder, while the
// last two stay inside it but name no picture file.
void TestFakeBackend::picturesOutsideTheirFolderAreRefused_data()
{
    QTest::addColumn<QByteArray>("target");

    QTest::newRow("a file beside the pictures") << QByteArray("/kiosk/storage/../activation.json");
    // "%2e" is an encoded dot. A check made before the path is decoded would see no ".." here.
    QTest::newRow("the same, encoded") << QByteArray("/kiosk/storage/%2e%2e/activation.json");
    QTest::newRow("up from a subfolder") << QByteArray("/kiosk/storage/products/../../config.json");
    // After the prefix "/kiosk/storage/" the rest is "/etc/hostname", an absolute path. Joined
    // carelessly, it would replace the folder instead of continuing it.
    QTest::newRow("an absolute path") << QByteArray("/kiosk/storage//etc/hostname");
    QTest::newRow("a folder") << QByteArray("/kiosk/storage/products");
    QTest::newRow("a missing picture") << QByteArray("/kiosk/storage/products/none.jpg");
}

void TestFakeBackend::picturesOutsideTheirFolderAreRefused()
{
    QFETCH(QByteArray, target);

    // Sent as raw bytes because a URL class would resolve the dots before sending. "Connection:
    // close" makes the server end the connection, which is what rawExchange waits for.
    const QByteArray answer =
        rawExchange(m_backend->server().port(), "GET " + target + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");

    // The first 200 bytes of the answer are printed on failure, enough to show the status line and
    // the headers.
    QVERIFY2(answer.startsWith("HTTP/1.1 404"), answer.left(200).constData());
}

// Walks every product with all its nested groups and checks the type of each known key. A key that
// is absent is accepted; one that is present must have its type. The path to the current object is
// carried along, so a failure names the place, such as "Margherita.sizes[].price".
void TestFakeBackend::demoProductsKeepTheItemTypes()
{
    // The kiosk refuses a whole item when one of these keys has another type.
    const char* numbers[] = {"price",     "strike_price", "meal_price",  "meal_takeaway_price", "min_qty",
                             "max_qty",   "min_choices",  "max_choices", "min_items",           "max_items",
                             "extra_price", "takeaway_price"};
    const char* lists[] = {"sizes",       "kiosk_spicy_groups", "kiosk_crust_groups", "customize_groups",
                           "additional_ingredients", "choose_groups", "options",
                           "ingredients", "items", "groups"};
    const QDir pictures(m_store.picturesFolder());
    // A std::function and not auto, because the lambda has to call itself for nested objects.
    std::function<void(const Json&, const std::string&)> check = [&](const Json& object, const std::string& where) {
        QVERIFY2(object.is_object(), where.c_str());
        for (const char* key : numbers) {
            // Null is allowed for a number, as a price that does not apply may be left empty, but
            // a number written as text is not.
            if (object.contains(key))
                QVERIFY2(object[key].is_number() || object[key].is_null(), (where + "." + key).c_str());
        }
        // These two hold a single object each, where the keys in lists hold arrays, so they are
        // checked and followed separately.
        for (const char* key : {"sides", "drinks"}) {
            if (object.contains(key)) {
                QVERIFY2(object[key].is_object(), (where + "." + key).c_str());
                check(object[key], where + "." + key);
            }
        }
        for (const char* key : lists) {
            if (!object.contains(key))
                continue;
            QVERIFY2(object[key].is_array(), (where + "." + key).c_str());
            for (const Json& entry : object[key])
                check(entry, where + "." + key + "[]");
        }
        // Image paths start with "storage/", which is no part of the folder on disk:
        // "storage/products/a.jpg" is looked up as "products/a.jpg".
        if (object.contains("image") && object["image"].is_string()) {
            const QString image = text(object["image"]);
            QVERIFY2(image.startsWith("storage/") && pictures.exists(image.section(u'/', 1)), qPrintable(image));
        }
    };

    // Keeps the loop from passing over a shop that was loaded empty or only in part.
    QVERIFY(m_store.products.size() >= 500);
    for (const Json& product : m_store.products) {
        check(product, product["name"].get<std::string>());
        // A failed QVERIFY2 inside the lambda returns from the lambda only. Without this check one
        // bad product would be followed by the errors of all the others.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestFakeBackend::availabilityFollowsTheBackOffice_data()
{
    QTest::addColumn<bool>("switchedOff");
    QTest::addColumn<bool>("madeUnavailable");
    QTest::addColumn<bool>("available");
    // There are two independent ways to take a product off sale, and either one is enough. The
    // rows try each alone against a product that has neither.
    QTest::newRow("on sale") << false << false << true;
    QTest::newRow("switched off in the back office") << true << false << false;
    QTest::newRow("made unavailable by the test") << false << true << false;
}

// The cart's re-check hears what the menu serves: an item staff switched off is not for sale.
void TestFakeBackend::availabilityFollowsTheBackOffice()
{
    QFETCH(bool, switchedOff);
    QFETCH(bool, madeUnavailable);
    QFETCH(bool, available);
    const QString token = m_backend->activate(kDevice);
    if (switchedOff) {
        const LoopbackReply toggled = m_client->send("POST", FakeBackend::apiPath("control-panel/item-toggle"),
                                                     body({{"item_id", 102}, {"enabled", false}}), bearer(token));
        QCOMPARE(toggled.status, 200);
    }
    // Called in every row. In the switched-off row it says the product is available, which must
    // not overrule the toggle.
    m_backend->setProductAvailable(102, !madeUnavailable);

    // Product 101 is never changed and is asked along with 102, so the answer has to tell the two
    // apart. The inner {101, 102} becomes a JSON array.
    const LoopbackReply reply = m_client->send("POST", FakeBackend::apiPath("menu/check-availability?order_type=1"),
                                               body({{"item_ids", {101, 102}}}), bearer(token));
    QCOMPARE(reply.status, 200);
    // The answer keeps the order of the ids asked for. The expected text is put together from two
    // pieces with the row's true or false in between.
    QCOMPARE_JSON(reply.json()["data"], Json::parse(R"([{"id":101,"is_available":true},{"id":102,"is_available":)"
                                                    + std::string(available ? "true" : "false") + "}]"));
}

// Each row names some ids that must be found and some that must not. The lists are samples, so
// other results are allowed and the shop can grow without changes here.
void TestFakeBackend::searchFindsWhatTheMenuShows_data()
{
    QTest::addColumn<int>("orderType");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("found");
    QTest::addColumn<QList<int>>("notFound");

    // 21025: a "Family" bucket and 27001: a family box, both sold for takeaway and delivery only;
    // 19009: a sourdough pizza for dine-in only; 27002: a takeaway family box with a pizza in its name.
    QTest::newRow("takeaway: the family buckets and boxes") << 1 << "family" << QList<int>{21025, 27001} << QList<int>{};
    QTest::newRow("eat in: no takeaway-only family deal") << 2 << "family" << QList<int>{} << QList<int>{21025, 27001};
    QTest::newRow("takeaway pizza: the pizzas by their category, and the deals by name")
        << 1 << "pizza" << QList<int>{101, 108, 19001, 401, 27002} << QList<int>{19009};
    QTest::newRow("eat-in pizza: the dine-in pizza, not the takeaway box")
        << 2 << "pizza" << QList<int>{101, 19001, 19009, 401} << QList<int>{27002};
    // The plural matches the category's name in spite of the capitals. 401 is found by "pizza" in
    // the rows above but not by "pizzas", so it matches by its own name and not by its category.
    QTest::newRow("a category's name in capitals") << 1 << "PIZZAS" << QList<int>{101, 19001} << QList<int>{401};
    // The word is matched anywhere in the category's name, not just at its start.
    QTest::newRow("a category's name matched inside")
        << 1 << "wings" << QList<int>{301, 302, 305, 403} << QList<int>{601};
    // 802 is absent although 801 is found, so a match by product name does not bring in its
    // neighbours.
    QTest::newRow("a product's name alone") << 2 << "cola" << QList<int>{801} << QList<int>{802, 101};
}

// The search finds only what the menu would show for the order type, by the product's name or by
// its category's.
void TestFakeBackend::searchFindsWhatTheMenuShows()
{
    QFETCH(int, orderType);
    QFETCH(QString, query);
    QFETCH(QList<int>, found);
    QFETCH(QList<int>, notFound);
    const QString token = m_backend->activate(kDevice);
    // Asks the menu itself which categories it shows for this order type, so the rule for that is
    // not repeated in the test.
    const Json menu = m_client
                          ->send("GET", FakeBackend::apiPath(QStringLiteral("menu/category-items?order_type=%1").arg(orderType)),
                                 {}, bearer(token))
                          .json()["data"]["available_categories"];
    // Ids are compared as text through FakeMenu::idText on both sides, so they match whichever
    // JSON type they are stored in.
    QSet<QString> menuCategories;
    for (const Json& category : menu)
        menuCategories.insert(FakeMenu::idText(category["id"]));

    const LoopbackReply reply = m_client->send(
        "GET", FakeBackend::apiPath(QStringLiteral("menu/search?order_type=%1&q=%2").arg(orderType).arg(query)), {},
        bearer(token));
    QCOMPARE(reply.status, 200);
    const Json data = reply.json()["data"];
    QSet<int> results;
    // Results come in two lists, as on a menu page. Both are joined here because the rows name
    // products and combos alike.
    for (const char* list : {"items", "combos"}) {
        for (const Json& product : data[list]) {
            results.insert(product["id"].get<int>());
            // Checked for every result, not just the ones a row names: a product from a category
            // hidden for this order type must never be found.
            QVERIFY2(menuCategories.contains(FakeMenu::idText(product["category_id"])),
                     qPrintable(QStringLiteral("%1 is in no category of the menu").arg(text(product["name"]))));
        }
    }
    for (int id : found)
        QVERIFY2(results.contains(id), qPrintable(QStringLiteral("%1 not found").arg(id)));
    for (int id : notFound)
        QVERIFY2(!results.contains(id), qPrintable(QStringLiteral("%1 found").arg(id)));
}

void TestFakeBackend::demoCouponsCoverTheCategoriesTheyName_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("word");

    // key says which field of the coupon lists the categories: the ones it applies to, or the ones
    // it leaves out in the next row.
    QTest::newRow("PIZZA20: every pizza") << "PIZZA20" << "category_ids" << "Pizzas";
    QTest::newRow("NODRINKS15: everything but the drinks") << "NODRINKS15" << "exclude_category_ids" << "Drinks";
}

// The README offers the demo's coupons by what they cover: each lists every category of that kind,
// the grown ones too, and no other.
void TestFakeBackend::demoCouponsCoverTheCategoriesTheyName()
{
    QFETCH(QString, code);
    QFETCH(QString, key);
    QFETCH(QString, word);
    // Found by its code, so the order of the coupons in the shop's file does not matter.
    const auto coupon = std::find_if(m_store.coupons.begin(), m_store.coupons.end(),
                                     [&code](const Json& entry) { return text(entry["coupon_code"]) == code; });
    QVERIFY(coupon != m_store.coupons.end());
    QSet<QString> listed;
    for (const Json& id : (*coupon)[key.toStdString()])
        listed.insert(FakeMenu::idText(id));
    QSet<QString> named;
    for (const Json& category : m_store.categories) {
        // The categories are chosen by a word in their name, with case respected. A new category
        // whose name has that word must be added to the coupon as well, or the comparison fails.
        if (text(category["name"]).contains(word))
            named.insert(FakeMenu::idText(category["id"]));
    }
    // With a single category the comparison would not show that the coupon also covers the further
    // ones of its kind.
    QVERIFY(named.size() > 1);
    // Compared as sets, so the order of the ids in the coupon is free, but both a missing and a
    // surplus category fail.
    QCOMPARE(listed, named);
}

void TestFakeBackend::demoWelcomeSaysHowTheShopTakesPayment_data()
{
    QTest::addColumn<bool>("cards");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("at the counter only") << false << "Order here and pay at the counter";
    QTest::newRow("cards too") << true << "Order here and pay by card or at the counter";
}

void TestFakeBackend::demoWelcomeSaysHowTheShopTakesPayment()
{
    QFETCH(bool, cards);
    QFETCH(QString, lastLine);
    DemoCardProviders providers;
    // Card payment is offered before the configuration is read, since the welcome text and the
    // payment methods are both taken from that one answer.
    if (cards)
        providers.offerTo(*m_backend);
    const QString token = m_backend->activate(kDevice);

    const Json kiosk = getConfig(token).json()["data"]["kiosk"];

    // Only the last line of the welcome text speaks of payment, so the lines above it can change
    // freely.
    QCOMPARE(text(kiosk["home_page_content"]).split(u'\n').last(), lastLine);
    // The list must agree with the text: one method for the counter alone, two once cards are
    // added.
    QCOMPARE(kiosk["payment_methods"].size(), size_t(cards ? 2 : 1));
}

// The network classes need an application object and an event loop but no window, so the tests
// also run without a display.
QTEST_GUILESS_MAIN(TestFakeBackend)
#include "tst_fake_backend.moc"
