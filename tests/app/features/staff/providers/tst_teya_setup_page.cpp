/*
 * Awaits the page state's `_authenticate()` and then looks at where it ended: the step and error
 * text, the route on top, the stored login and whether the page closed. `setUp(false)` makes the
 * fake refuse the client's own grant, which sends the page on to the device login and its polling.
 * Tests bend that path by injecting faults at the fake servers or by changing the backend's login
 * reply. Each test sets up the kiosk first, then its faults, and opens the page before signing in;
 * faults meant for a poll go in after the grant has been answered.
 */
#include "provider_pages_fixture.h"

#include "core/session/kiosk_storage.h"
#include "features/staff/providers/teya_setup_page.h"
#include "payments/teya/teya_storage.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A missing key and a value that is not a string both give an empty string, so a badly stored
// login fails a comparison where `get<std::string>()` would throw.
QString text(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

}  // namespace

// The Teya set-up page's sign-in against the fake Teya and backend: the client's own grant, the
// device login and its failures, and what is stored and what the page closes with.
class TestTeyaSetupPage : public QObject
{
    Q_OBJECT

    ProviderPagesKiosk kiosk;
    Navigator* nav = Navigator::instance();
    // Made anew by `openPage()`. It outlives the page state, so a test can still ask how the route
    // closed after the state is destroyed.
    std::shared_ptr<RouteWatch> watch;
    QCoro::Task<> watching;

    // The page's route as the control panel pushes it, and its state as the view makes it.
    std::unique_ptr<TeyaSetupPageState> openPage()
    {
        watch = std::make_shared<RouteWatch>();
        watching = watchRoute(watch, pageRoute(QStringLiteral("TeyaSetupPage.qml"),
                                               {{"clientId", ProviderPagesKiosk::kClientId},
                                                {"clientSecret", ProviderPagesKiosk::kClientSecret}}));
        auto state = std::make_unique<TeyaSetupPageState>();
        state->setProperty("routeId", nav->topRouteId());
        // The credentials are on the route already, but there is no view here to copy them over,
        // so the state is given the same values by hand.
        state->setProperty("clientId", ProviderPagesKiosk::kClientId);
        state->setProperty("clientSecret", ProviderPagesKiosk::kClientSecret);
        state->setProperty("accentColor", QColor(Qt::darkCyan));
        return state;
    }

    // Looks at the top route only, and is false when there is none or when another page lies above
    // the store list.
    bool storeListOpened() const
    {
        return nav->top() && nav->top()->source.toString().endsWith(QLatin1String("TeyaStoreListPage.qml"));
    }

    // Reads the login back through the storage and not from the page state; an empty optional
    // means that nothing was stored.
    std::optional<Json> storedAuth() { return awaitTask(TeyaStorage::loadTeyaAuth(false)); }

    // The client's own grant and the device polls go to the same token path, so only the form's
    // `grant_type` tells them apart. The ending is enough: "client_credentials" does not match,
    // the device grant's longer name does.
    static bool isDevicePoll(const FakeHttpRequest& request)
    {
        for (const auto& [name, value] : FakeTeyaIdentity::form(request)) {
            if (name == QLatin1String("grant_type") && value.endsWith(QLatin1String("device_code")))
                return true;
        }
        return false;
    }

    // Counts over all token requests the fake has recorded, so a test that asks whether polling
    // goes on has to compare two counts.
    int devicePolls() const
    {
        const QList<FakeHttpRequest> requests = kiosk.teya->identity().tokenRequests();
        return int(std::count_if(requests.begin(), requests.end(), isDevicePoll));
    }

    // The kiosk time at which each device poll reached Teya, from now on: a gap between two is
    // the kiosk's own wait, however slowly a loaded machine runs the test.
    std::shared_ptr<QList<qint64>> watchPolls()
    {
        auto times = std::make_shared<QList<qint64>>();
        // The connection lasts beyond the calling test function, as its context is the test
        // object. The lambda therefore shares ownership of the list, and a late poll still writes
        // to a living one.
        connect(&kiosk.teya->identityServer(), &FakeHttpServer::requestReceived, this, [times](const FakeHttpRequest& request) {
            if (isDevicePoll(request))
                times->append(Clock::monotonicMs());
        });
        return times;
    }

    // The device login the backend hands out, changed by the test.
    void shapeDeviceLogin(std::function<void(Json&)> change)
    {
        // The login is really started at the fake Teya and only then changed, so the codes left in
        // it are ones the fake knows. If the fake starts none, the empty answer is passed on as it
        // is. Call this after `setUp()` and before `_authenticate()`.
        kiosk.kiosk.backend->setTeyaDeviceAuth([this, change](const QString& id, const QString& secret) {
            std::optional<Json> login = kiosk.teya->identity().startDeviceAuthorization(id, secret);
            if (login)
                change(*login);
            return login;
        });
    }

    // Plays the person who confirms the code. Only the fake changes here; the page learns of it
    // from its next poll.
    QString approveShownCode(const TeyaSetupPageState& state)
    {
        kiosk.teya->identity().approveDevice(state.userCode());
        return state.userCode();
    }

private slots:
    void initTestCase()
    {
        kiosk.initTestCase();
        nav->attach();
    }

    // Resets the routes only. The kiosk is left to each test, which chooses through `setUp()`
    // whether the client's own grant is accepted.
    void init() { nav->replaceAll({Navigator::initialRouteName, QUrl(QStringLiteral("qrc:/x.qml"))}); }

    void cleanup()
    {
        nav->popToFirst();
        // Lets work queued by the closing routes finish before the fakes are taken down.
        QTestEventLoop::instance().enterLoopMSecs(20);
        kiosk.tearDown();
    }

    void theClientsOwnGrantStoresItsTokenAndOpensTheStores()
    {
        QVERIFY(kiosk.setUp());
        auto state = openPage();
        awaitTask(state->_authenticate());

        QVERIFY(storeListOpened());
        const QString token = nav->top()->properties.value("accessToken").toString();
        QVERIFY(!token.isEmpty());
        // Asks the fake itself whether it would take the token, which a mere check for text would
        // not show.
        QVERIFY(kiosk.teya->identity().acceptsAccessToken(token.toUtf8()));
        // The store list is told which route is the set-up's, so that the pages above can refer to
        // this one.
        QCOMPARE(nav->top()->properties.value("setupRouteId").toInt(), state->property("routeId").toInt());
        // Stored, so the first payment finds a token; the same grant renews it later.
        const std::optional<Json> auth = storedAuth();
        QVERIFY(auth);
        QCOMPARE(text(*auth, "access_token"), token);
        QCOMPARE(text(*auth, "token_type"), QStringLiteral("client_credentials"));
        // Beneath the lists the page still shows its connecting view, and stays open.
        QCOMPARE(state->step(), TeyaSetupPageState::authStep);
        QVERIFY(state->loading());
        QVERIFY(!watch->closed);
    }

    void aFailedGrantShowsItsTextAndRetryTriesAgain()
    {
        QVERIFY(kiosk.setUp());
        // A 500 is a failure and not a refusal, so the page stops with an error and does not go on
        // to the device login. The HTML body is left out of the text.
        kiosk.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath,
                                                 FakeFault::answer({500, "text/html", "<html>down</html>"}), 1);
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->errorText(), QStringLiteral("HTTP 500"));
        QVERIFY(!state->loading());
        QVERIFY(!storeListOpened());
        QVERIFY(!storedAuth());

        awaitTask(state->_authenticate());
        QVERIFY(storeListOpened());
        QCOMPARE(state->errorText(), QString());
    }

    void aLostNetworkIsShownAsTheFailureItIs()
    {
        QVERIFY(kiosk.setUp());
        // The connection is dropped without any HTTP answer. One such request must neither be
        // reported as a missing internet connection nor mark the kiosk as offline.
        kiosk.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::dropped(), 1);
        auto state = openPage();
        awaitTask(state->_authenticate());
        QVERIFY(!state->errorText().isEmpty());
        QVERIFY(!state->errorText().contains(QLatin1String("No Internet Connection")));
        QVERIFY(!KioskConfig::internetOffline());
    }

    void aRefusedGrantStartsTheDeviceLoginAndAnApprovalStoresIt()
    {
        QVERIFY(kiosk.setUp(false));
        ConsoleCapture console;
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->step(), TeyaSetupPageState::deviceAuthStep);
        QCOMPARE(state->errorText(), QString());
        QVERIFY(!state->loading());
        QVERIFY(!state->userCode().isEmpty());
        // A lifetime of 600 seconds, read before the first tick has taken anything off.
        QCOMPARE(state->countdownText(), QStringLiteral("10:00"));
        QCOMPARE(state->qrImage(), QString());

        approveShownCode(*state);
        // The approval is noticed only at the next poll, so this waits up to 20 s in place of the
        // usual 5.
        QTRY_VERIFY_WITH_TIMEOUT(storeListOpened(), 20000);
        const std::optional<Json> auth = storedAuth();
        QVERIFY(auth);
        QCOMPARE(text(*auth, "token_type"), QStringLiteral("device"));
        // The client's own grant is refused here and cannot renew the token, so the refresh token
        // has to be stored with it.
        QVERIFY(!text(*auth, "refresh_token").isEmpty());
        QCOMPARE(nav->top()->properties.value("accessToken").toString(), text(*auth, "access_token"));
        QVERIFY(!watch->closed);

        // Nothing secret reached the console on the way.
        const QStringList found = ConsoleCapture::linesHolding(
            {ProviderPagesKiosk::kClientSecret, text(*auth, "access_token"), text(*auth, "refresh_token")});
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    }

    void deviceLoginReplies_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("error");
        QTest::newRow("without a device code") << QStringList{"device_code"} << "Invalid device auth response from Teya";
        QTest::newRow("without any verification address")
            << QStringList{"verification_uri", "verification_uri_complete"} << "Invalid device auth response from Teya";
        // Either address is enough to show the login, so losing one is no error; the row before
        // this one removes both. The empty text means that the login must start.
        QTest::newRow("verification_uri alone will do") << QStringList{"verification_uri_complete"} << "";
    }

    void deviceLoginReplies()
    {
        QFETCH(QStringList, removed);
        QFETCH(QString, error);
        QVERIFY(kiosk.setUp(false));
        shapeDeviceLogin([removed](Json& login) {
            for (const QString& key : removed)
                login.erase(key.toStdString());
        });
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->errorText(), error);
        // The error column also decides the step: with no error expected the page must have moved
        // on to the device login, otherwise it stays on the first step.
        QCOMPARE(state->step(), error.isEmpty() ? TeyaSetupPageState::deviceAuthStep : TeyaSetupPageState::authStep);
    }

    void withoutIntervalAndLifetimeItPollsEveryFiveSecondsForFiveMinutes()
    {
        QVERIFY(kiosk.setUp(false));
        shapeDeviceLogin([](Json& login) {
            login.erase("interval");
            login.erase("expires_in");
        });
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->pollInterval(), 5);
        // The default lifetime is 300 seconds, shown as minutes and seconds.
        QCOMPARE(state->countdownText(), QStringLiteral("05:00"));
        // It counts down by the second; a loaded machine may let several seconds pass between two looks.
        QTRY_VERIFY(state->countdownText() != QStringLiteral("05:00"));
        // Anything from 04:59 down to 04:00 passes, which leaves a slow machine almost a minute.
        QVERIFY2(state->countdownText().startsWith(QStringLiteral("04:")), qPrintable(state->countdownText()));
    }

    void aLifetimeOfNothingClosesThePageAtTheFirstTick()
    {
        QVERIFY(kiosk.setUp(false));
        // A lifetime of 0 is taken as it stands; only a missing one is replaced by the five
        // minutes.
        shapeDeviceLogin([](Json& login) { login["expires_in"] = 0; });
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->countdownText(), QStringLiteral("00:00"));
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
    }

    void aBrokenNumberFailsTheStart()
    {
        QVERIFY(kiosk.setUp(false));
        // The key is there but holds text. Unlike a missing interval, which falls back to 5
        // seconds, this makes the whole reply invalid.
        shapeDeviceLogin([](Json& login) { login["interval"] = "soon"; });
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->step(), TeyaSetupPageState::authStep);
        QCOMPARE(state->errorText(), QStringLiteral("Invalid device auth response from Teya"));
    }

    void aBackendWithoutTheDeviceLoginExplainsWhatToEnable()
    {
        QVERIFY(kiosk.setUp(false));
        // The fault sits at the backend's own path, so the grant is still refused by Teya first
        // and the 404 meets only the request for a device login.
        kiosk.kiosk.backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("kiosk/teya-device-auth")),
                                                  FakeFault::answer({404, "text/plain", ""}), 1);
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->errorText(),
                 QStringLiteral("Teya credentials are not configured for automated login.\n\nPlease log in to the Teya "
                                "Developer Portal, open your application, and enable the \"Client Credentials\" grant "
                                "type for your OAuth client. Then retry."));
    }

    void retryAfterAFailedDeviceLoginStartsWithTheGrantAgain()
    {
        QVERIFY(kiosk.setUp(false));
        kiosk.kiosk.backend->setTeyaDeviceAuth(nullptr);
        auto state = openPage();
        awaitTask(state->_authenticate());
        QCOMPARE(state->errorText(), QStringLiteral("Device auth failed: Teya could not be reached."));
        // Counted after the first attempt, so that the difference shows just what the retry sends:
        // one token request, which must be the client's grant and not a poll.
        const qsizetype grants = kiosk.teya->identity().tokenRequests().size();
        awaitTask(state->_authenticate());
        QCOMPARE(kiosk.teya->identity().tokenRequests().size(), grants + 1);
        // Takes the value of the form's first field, so this relies on `grant_type` being sent
        // first.
        QCOMPARE(FakeTeyaIdentity::form(kiosk.teya->identity().tokenRequests().last()).first().second,
                 QStringLiteral("client_credentials"));
    }

    void anExpiredDeviceCodeClosesThePage()
    {
        QVERIFY(kiosk.setUp(false));
        shapeDeviceLogin([](Json& login) { login["interval"] = 1; });
        auto state = openPage();
        awaitTask(state->_authenticate());
        // The codes lapse at Teya while the page's countdown still has minutes left, so it is the
        // poll's answer that closes the page.
        kiosk.teya->identity().expireDeviceCodes();
        QTRY_VERIFY_WITH_TIMEOUT(watch->closed, 20000);
        QVERIFY(watch->result.isNull());
        QVERIFY(!storedAuth());
    }

    void anotherPollFailureReturnsToTheFirstStep()
    {
        QVERIFY(kiosk.setUp(false));
        shapeDeviceLogin([](Json& login) { login["interval"] = 1; });
        auto state = openPage();
        awaitTask(state->_authenticate());
        // Injected after `_authenticate()`, so it meets the next poll and not the grant. Its error
        // code is shown as it came, and the page stays open for another try.
        kiosk.teya->identityServer().injectFault(
            FakeTeyaIdentity::kTokenPath, FakeFault::answer(FakeHttpReply::json(400, {{"error", "access_denied"}})), 1);
        QTRY_COMPARE_WITH_TIMEOUT(state->step(), TeyaSetupPageState::authStep, 20000);
        QCOMPARE(state->errorText(), QStringLiteral("access_denied"));
        QVERIFY(!state->loading());
        // Polling has stopped with the login.
        const int polls = devicePolls();
        // Three intervals of one second: time enough for a poll that was still scheduled to show
        // up in the count.
        waitKioskTime(3s);
        QCOMPARE(devicePolls(), polls);
        QVERIFY(!watch->closed);
    }

    void slowDownWaitsFiveSecondsLonger()
    {
        QVERIFY(kiosk.setUp(false));
        shapeDeviceLogin([](Json& login) { login["interval"] = 1; });
        kiosk.teya->identity().slowDownNextPolls(1);
        // Connected before the login starts, so the first poll cannot be missed.
        const auto polls = watchPolls();
        auto state = openPage();
        awaitTask(state->_authenticate());
        QTRY_COMPARE_WITH_TIMEOUT(polls->size(), 2, 10000);
        // Due 6 s after the first, not 1 s.
        QVERIFY2(polls->at(1) - polls->at(0) >= 5000, qPrintable(QString::number(polls->at(1) - polls->at(0))));
    }

    void pollsNeverOverlap()
    {
        QVERIFY(kiosk.setUp(false));
        shapeDeviceLogin([](Json& login) { login["interval"] = 1; });
        auto state = openPage();
        awaitTask(state->_authenticate());
        // A poll answered only after several intervals: the next goes an interval after its answer.
        kiosk.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::delayed(std::chrono::milliseconds(Clock::realMs(5s))), 1);
        const auto polls = watchPolls();
        QTRY_COMPARE_WITH_TIMEOUT(polls->size(), 2, 10000);
        // Arrival times are compared. The first answer takes 5 s and the interval adds 1 s, so the
        // gap is about 6 s; a poll sent without waiting for the answer would arrive after 1 s.
        QVERIFY2(polls->at(1) - polls->at(0) >= 5000, qPrintable(QString::number(polls->at(1) - polls->at(0))));
    }

    void leavingWhileAPollIsOutstandingStoresNothing()
    {
        QVERIFY(kiosk.setUp(false));
        shapeDeviceLogin([](Json& login) { login["interval"] = 1; });
        auto state = openPage();
        awaitTask(state->_authenticate());
        approveShownCode(*state);
        // The approved poll's answer comes late, and the page is left as the poll reaches Teya:
        // before the answer, however slowly a loaded machine runs.
        kiosk.teya->identityServer().injectFault(FakeTeyaIdentity::kTokenPath, FakeFault::delayed(std::chrono::milliseconds(Clock::realMs(3s))), 1);
        // Context of the connection below, whose lambda refers to the local `state`. Being
        // declared after `state`, it is destroyed first and takes the connection with it.
        QObject leaving;
        connect(&kiosk.teya->identityServer(), &FakeHttpServer::requestReceived, &leaving, [&state](const FakeHttpRequest& request) {
            // `state` is empty after the first device poll, so the test for it keeps any later
            // request from touching a page that is gone.
            if (state && isDevicePoll(request)) {
                state->cancel();
                state.reset();
            }
        });
        // Counts only answers sent from here on, which leaves out the reply to the grant. Waiting
        // for one makes sure the late token was really sent before the checks below.
        QSignalSpy answered(&kiosk.teya->identityServer(), &FakeHttpServer::answered);
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty(), 20000);
        QTRY_VERIFY(watch->closed);
        QVERIFY(watch->result.isNull());
        // Five more kiosk seconds for anything that might still handle the answer; without them
        // the checks could pass merely by being early.
        waitKioskTime(5s);
        QVERIFY(!storedAuth());
        QVERIFY(!storeListOpened());
    }
};

QTEST_MAIN(TestTeyaSetupPage)
#include "tst_teya_setup_page.moc"
