/*
 * Runs the loading steps of SplashScreenState against a ShellBackend built anew for each test. The
 * steps are judged by what they return, what they leave in KioskStorage and KioskConfig, and which
 * requests the backend received. A typical test enrols a device, changes how the backend will
 * answer, then calls loadConfig(). That order matters: a token can expire only once it is issued,
 * and a fault must be queued before the load that should meet it. Storage, configuration,
 * navigator and menu cache are process-wide, so init() and cleanup() frame each test.
 */
#include "await_task.h"
#include "json_compare.h"
#include "core/config/kiosk_config.h"
#include "core/config/kiosk_config_poller.h"
#include "core/session/kiosk_storage.h"
#include "shell/navigator.h"
#include "shell/routes.h"
#include "features/status/splash_screen.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "ordering/menu_cache_service.h"
#include "core/base/clock.h"
#include "payments/worldpay/worldpay_storage.h"

#include "shell_backend.h"

#include "fake_backend.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using QCoro::waitFor;
using Result = SplashScreenState::_ConfigResult;

// Lets a FakeFault travel through a test data table, which keeps its values by meta type. The
// macro specialises a Qt template, so it has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(FakeFault)

namespace {

const QString kDevice = QStringLiteral("SPLASH-DEVICE-1");

// Reads the session back from storage rather than from a result, so the tests see what the next
// start would find. waitFor() runs an event loop until the coroutine ends.
std::optional<Json> storedSession()
{
    return waitFor(KioskStorage::load());
}

// Gives an empty string when there is no session, no data or no token. If data is present it must
// be an object, because value() throws on a list or text.
QString tokenOf(const std::optional<Json>& session)
{
    return session ? QString::fromStdString(session->value("data", Json::object()).value("token", "")) : QString();
}

}  // namespace

// The splash screen's loading against the fake backend: the configuration fetch and what each of
// its answers starts, the auto-login, the crash replay and the first-screen choice.
class TestSplashScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellBackend> backend;

    Json enrol(const QString& deviceId = kDevice) { return backend->enrol(deviceId); }

    // Runs the fetch to its end and returns its outcome. The tests load through here so that
    // background refreshes cannot change the request counts they check afterwards.
    Result loadConfig(bool tryAutoLogin = true)
    {
        Result result = awaitTask(SplashScreenState::_loadConfig(tryAutoLogin));
        // The first tick comes 5 s (250 ms) later: stopped before it can add to the journal.
        KioskConfigPoller::stopBackgroundRefresh();
        return result;
    }

    int requests(const char* endpoint) const { return backend->requests(endpoint); }

private slots:
    void init()
    {
        backend = std::make_unique<ShellBackend>();
        QVERIFY(backend->isListening());
        // Waits run twenty times faster, so the 5 s limit for an unanswered request passes in
        // about 250 ms.
        Clock::setTimeScale(20);
        Navigator::instance()->attach();
        // Gives the tests a known current screen. The crash report without a screen of its own
        // relies on it and expects "Home Screen".
        Navigator::instance()->replaceAll({Routes::homeName, QUrl(QStringLiteral("qrc:/test/home.qml"))});
    }

    // The poller and the menu cache are dealt with first, while the backend still exists, and the
    // backend goes before the clock returns to normal speed. The KioskConfig flags are set back
    // one by one because a test such as the forbidden kiosk leaves them raised.
    void cleanup()
    {
        KioskConfigPoller::stopBackgroundRefresh();
        MenuCacheService::instance()->clearAll();
        waitFor(KioskStorage::clear());
        waitFor(KioskStorage::clearPendingCrash());
        KioskConfig::initialize(Json::object());
        KioskConfig::setKioskInactive(false);
        KioskConfig::setKioskClosed(false);
        KioskConfig::setInternetOffline(false);
        backend.reset();
        Clock::reset();
    }

    // The optional separates a missing session file (no value, nothing saved) from a file with
    // unusable content. The blank token consists of two spaces, so a plain check for an empty
    // string would let it through.
    void withoutASessionNothingIsAsked_data()
    {
        QTest::addColumn<std::optional<Json>>("session");
        QTest::newRow("no session file") << std::optional<Json>();
        QTest::newRow("session without data") << std::optional<Json>(Json{{"device_id", "D"}});
        QTest::newRow("blank token") << std::optional<Json>(Json{{"data", {{"token", "  "}}}});
        QTest::newRow("data is a list") << std::optional<Json>(Json{{"data", Json::array()}, {"device_id", "D"}});
        QTest::newRow("data is text") << std::optional<Json>(Json{{"data", "token"}, {"device_id", "D"}});
    }

    void withoutASessionNothingIsAsked()
    {
        QFETCH(std::optional<Json>, session);
        if (session)
            waitFor(KioskStorage::save(*session));
        const Result result = loadConfig();
        QVERIFY(!result.config);
        QVERIFY(!result.outOfOrder);
        QVERIFY(!result.storeClosed);
        // The empty journal shows that the load gave up before any request, not after a refused
        // one.
        QVERIFY(backend->server().journal().isEmpty());
    }

    // A damaged session never holds the kiosk on the splash screen, at this start or the next.
    void aSessionWhoseDataIsNotAnObjectLeadsToActivation()
    {
        waitFor(KioskStorage::save({{"data", Json::array()}, {"device_id", "D"}}));
        Navigator::instance()->replaceAll(Routes::splash());
        // The id belongs to this one splash route, so comparing it later shows that the route on
        // top was really replaced.
        const int splash = Navigator::instance()->topRouteId();
        SplashScreenState state;
        // The whole path is run here, loading and then navigation, while most other tests call a
        // single step. A load that threw on the list would leave the splash route on top.
        awaitTask(state._loadAndNavigate());
        QVERIFY(Navigator::instance()->topRouteId() != splash);
        QCOMPARE(Navigator::instance()->currentScreenName(), Routes::activationName);
        QVERIFY(backend->server().journal().isEmpty());
    }

    void aFreshConfigurationIsMergedSavedAndApplied()
    {
        backend->editConfig([](Json& config) {
            config["kiosk"]["name"] = "Window Kiosk";
            config["kiosk"]["admin_pin"] = "2468";
        });
        Json session = enrol();
        // The backend knows nothing of this key. It survives only if the answer is merged into the
        // stored data, and would be lost if the answer replaced it.
        session["data"]["kept_from_before"] = "yes";
        waitFor(KioskStorage::save(session));
        // Created before the load, since a spy counts just the signals sent after its
        // construction.
        QSignalSpy applied(KioskConfig::instance(), &KioskConfig::configUpdatedChanged);

        const Result result = loadConfig();
        QVERIFY(result.config);
        QVERIFY(!result.outOfOrder);
        QVERIFY(!result.storeClosed);
        QCOMPARE(applied.count(), 1);
        QCOMPARE(KioskConfig::kioskName(), QStringLiteral("Window Kiosk"));
        QVERIFY(MenuCacheService::instance()->isFetching());

        const std::optional<Json> stored = storedSession();
        // What the load returns and what it saves must be the same, so this start and the next one
        // work from equal data.
        COMPARE_JSON(stored, result.config);
        QCOMPARE(stored->at("data").value("kept_from_before", ""), "yes");
        QCOMPARE(stored->at("data").at("kiosk").value("name", ""), "Window Kiosk");
        // The PIN is kept only as its hash, never in clear in the configuration.
        QVERIFY(!stored->at("data").at("kiosk").contains("admin_pin"));
        QVERIFY(QString::fromStdString(stored->value("admin_pin", "")).startsWith(QLatin1String("$argon2id$")));
        // Checks that the stored hash belongs to the PIN the backend sent: the prefix alone would
        // also fit the hash of another PIN.
        QVERIFY(waitFor(KioskStorage::checkAdminPin(QStringLiteral("2468"))));

        // The version report may arrive after loadConfig() has returned, so the count is polled
        // instead of read once.
        QTRY_COMPARE(requests("kiosk/update-version"), 1);
        const Json report = backend->requestsTo(QStringLiteral("kiosk/update-version")).first().json;
        QCOMPARE(report.value("platform", ""), "windows");
        QVERIFY(!report.value("app_version", "").empty());
    }

    // Each row carries its change to the backend as a function. The lambdas are wrapped in
    // std::function because a table value must have exactly the column's type, and a bare lambda
    // has a type of its own.
    void theBranchStatusesDecideOutOfOrderAndClosed_data()
    {
        QTest::addColumn<std::function<void(FakeBackend&)>>("edit");
        QTest::addColumn<bool>("outOfOrder");
        QTest::addColumn<bool>("storeClosed");
        QTest::newRow("open and active") << std::function<void(FakeBackend&)>([](FakeBackend&) {}) << false << false;
        QTest::newRow("branch closed") << std::function<void(FakeBackend&)>([](FakeBackend& b) { b.setStoreOpen(false); })
                                       << false << true;
        QTest::newRow("vendor status 0") << std::function<void(FakeBackend&)>([](FakeBackend& b) {
            b.editConfig([](Json& config) { config["vendor"]["status"] = 0; });
        }) << true << false;
        // Like 0, status 2 stops the kiosk, so the rule is "equal to 1" and not "other than 0".
        QTest::newRow("vendor status 2") << std::function<void(FakeBackend&)>([](FakeBackend& b) {
            b.editConfig([](Json& config) { config["vendor"]["status"] = 2; });
        }) << true << false;
    }

    void theBranchStatusesDecideOutOfOrderAndClosed()
    {
        QFETCH(std::function<void(FakeBackend&)>, edit);
        QFETCH(bool, outOfOrder);
        QFETCH(bool, storeClosed);
        enrol();
        // Comes after enrol(), so the session already stored cannot contain the change: the flags
        // must come from the fetched configuration.
        edit(*backend);
        const Result result = loadConfig();
        QVERIFY(result.config);
        QCOMPARE(result.outOfOrder, outOfOrder);
        QCOMPARE(result.storeClosed, storeClosed);
    }

    // A refusal differs from a failed request: the kiosk goes out of order without a
    // configuration, and the stored session is not used to carry on.
    void aForbiddenKioskIsInactive()
    {
        enrol();
        backend->setKioskActive(false);
        const Result result = loadConfig();
        QVERIFY(!result.config);
        QVERIFY(result.outOfOrder);
        QVERIFY(KioskConfig::kioskInactive());
        QVERIFY(!MenuCacheService::instance()->isFetching());
        // An absent request cannot be polled for, so a late version report gets 50 ms to show up
        // before the count is read.
        QTest::qWait(50);
        QCOMPARE(requests("kiosk/update-version"), 0);
    }

    // The expected exchange is a rejected fetch, one login by device id, and a second fetch with
    // the new token: two configuration requests and one login.
    void anExpiredTokenIsRenewedByAutoLogin()
    {
        const Json session = enrol();
        backend->expireTokens();
        const Result result = loadConfig();
        QVERIFY(result.config);
        QCOMPARE(requests("kiosk/auto-login"), 1);
        QCOMPARE(requests("kiosk/config"), 2);
        const FakeHttpRequest login = backend->requestsTo(QStringLiteral("kiosk/auto-login")).first();
        QCOMPARE(login.json.value("device_id", ""), kDevice.toStdString());
        // The old token is already rejected, so the login must not send it. The device id in the
        // body identifies the kiosk.
        QVERIFY(login.header("Authorization").isEmpty());

        const std::optional<Json> stored = storedSession();
        QCOMPARE(stored->value("device_id", ""), kDevice.toStdString());
        // The new token has to be saved as well as used: if the old one stayed in storage, the
        // next start would need another login.
        QVERIFY(tokenOf(stored) != tokenOf(session));
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/config")).last().header("Authorization"),
                 "Bearer " + tokenOf(stored).toUtf8());
    }

    void aSecondRejectionGoesOnWithoutAnotherLogin()
    {
        enrol();
        backend->expireTokens();
        // Two 401 answers cover the first fetch and the one after the login, so even the fresh
        // token is refused. Without a limit on logins the load would go round again, and the
        // counts below would rise to two logins and three fetches.
        backend->failNext(QStringLiteral("kiosk/config"), 401, QStringLiteral("Unauthenticated."), 2);
        const Result result = loadConfig();
        QCOMPARE(requests("kiosk/auto-login"), 1);
        QCOMPARE(requests("kiosk/config"), 2);
        COMPARE_JSON(result.config, storedSession());
        // The menu fetch starts although the configuration is the stored one. After a server error
        // or a timeout it does not, as anUnusableAnswerStartsFromTheStoredSession() checks.
        QVERIFY(MenuCacheService::instance()->isFetching());
    }

    void aRefusedDeviceEndsTheSession()
    {
        enrol(QStringLiteral("NEVER-ENROLLED"));
        backend->expireTokens();
        // A 404 from the login says the device is unknown, which is final: the session's data is
        // dropped and its end is signalled once. A 500 at the same point keeps the session, as the
        // next test shows.
        backend->failNext(QStringLiteral("kiosk/auto-login"), 404, QStringLiteral("No kiosk is registered for this device."));
        QSignalSpy expired(KioskConfig::instance(), &KioskConfig::sessionExpiredChanged);
        const Result result = loadConfig();
        QVERIFY(!result.config);
        QCOMPARE(expired.count(), 1);
        const std::optional<Json> stored = storedSession();
        // Either outcome is accepted, a removed file or one without data, because both make the
        // next load start without a session.
        QVERIFY(!stored || !stored->contains("data"));
        QVERIFY(!KioskConfigPoller::isRunning());
    }

    void anAutoLoginServerErrorGoesOnWithTheStoredSession()
    {
        const Json session = enrol();
        backend->expireTokens();
        backend->failNext(QStringLiteral("kiosk/auto-login"), 500, QStringLiteral("Server Error"));
        const Result result = loadConfig();
        COMPARE_JSON(result.config, session);
        // Without a new token a second fetch would be refused again, so the count stays at one.
        QCOMPARE(requests("kiosk/config"), 1);
    }

    // Four answers that hold no usable configuration: silence, an error status, a 200 that reports
    // failure, and a 200 that is not JSON. The last two show that the status code alone does not
    // decide.
    void anUnusableAnswerStartsFromTheStoredSession_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::newRow("no answer within 5 s") << FakeFault::stalled();
        QTest::newRow("server error") << FakeFault::answer(FakeHttpReply::json(500, {{"message", "down"}}));
        QTest::newRow("success false") << FakeFault::answer(FakeHttpReply::json(200, {{"success", false}}));
        QTest::newRow("HTML page") << FakeFault::malformed(200);
    }

    void anUnusableAnswerStartsFromTheStoredSession()
    {
        QFETCH(FakeFault, fault);
        const Json session = enrol();
        // The fault replaces one answer of the configuration endpoint and leaves the others
        // working, so the version report below still gets through.
        backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("kiosk/config")), fault, 1);
        QSignalSpy applied(KioskConfig::instance(), &KioskConfig::configUpdatedChanged);
        const Result result = loadConfig();
        COMPARE_JSON(result.config, session);
        QVERIFY(!result.outOfOrder);
        // The stored configuration is applied just as a fetched one would be, with one signal, so
        // listeners need no separate path for this case.
        QCOMPARE(applied.count(), 1);
        QVERIFY(!MenuCacheService::instance()->isFetching());
        QTRY_COMPARE(requests("kiosk/update-version"), 1);
    }

    void theFirstScreenFollowsTheOutcome_data()
    {
        QTest::addColumn<bool>("outOfOrder");
        QTest::addColumn<bool>("storeClosed");
        QTest::addColumn<bool>("withConfig");
        QTest::addColumn<bool>("onlinePayments");
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("screenName");
        QTest::addColumn<bool>("setupMode");
        // Both flags are set here, which fixes the order of the checks: out of order wins over
        // closed. The next row sets closed together with a configuration, so closed in turn wins
        // over home.
        QTest::newRow("out of order first") << true << true << true << false << "" << Routes::outOfOrderName << false;
        QTest::newRow("store closed") << false << true << true << false << "" << Routes::storeClosedName << false;
        QTest::newRow("no config: activation") << false << false << false << false << "" << Routes::activationName << false;
        QTest::newRow("no online payments: home") << false << false << true << false << "" << Routes::homeName << false;
        QTest::newRow("online, Teya active: home") << false << false << true << true << "teya" << Routes::homeName << false;
        QTest::newRow("online, Worldpay active: home") << false << false << true << true << "worldpay" << Routes::homeName << false;
        QTest::newRow("online, Dojo with key: home") << false << false << true << true << "dojo+key" << Routes::homeName << false;
        // A saved Dojo terminal is not enough without an API key. The route is still home, and the
        // difference shows in setupMode alone.
        QTest::newRow("online, Dojo without key: setup") << false << false << true << true << "dojo" << Routes::homeName << true;
        QTest::newRow("online, nothing set up: setup") << false << false << true << true << "" << Routes::homeName << true;
    }

    void theFirstScreenFollowsTheOutcome()
    {
        QFETCH(bool, outOfOrder);
        QFETCH(bool, storeClosed);
        QFETCH(bool, withConfig);
        QFETCH(bool, onlinePayments);
        QFETCH(QString, terminal);
        QFETCH(QString, screenName);
        QFETCH(bool, setupMode);

        // Cash is there in all rows, and the online method is added on request. Rows without it
        // reach home with no terminal set up, since nothing would use one.
        Json kiosk = {{"payment_methods", Json::array({{{"id", 1}, {"name", "COD"}}})}};
        if (onlinePayments)
            kiosk["payment_methods"].push_back({{"id", 2}, {"name", "Online"}, {"methods", {"dojo", "teya", "worldpay"}}});
        KioskConfig::initialize({{"data", {{"kiosk", kiosk}}}});
        KioskConfig::setDojoApiKey(terminal == QLatin1String("dojo+key") ? QStringLiteral("sk_test_dojo") : QString());
        // The terminal is saved for both "dojo" and "dojo+key", so the key set above is the one
        // difference between those two rows.
        if (terminal.startsWith(QLatin1String("dojo")))
            waitFor(DojoTerminalStore::save({{"terminal_id", "tm_1"}}));
        if (terminal == QLatin1String("teya"))
            waitFor(KioskStorage::saveTeyaActive(true));
        if (terminal == QLatin1String("worldpay"))
            waitFor(WorldpayStorage::saveWorldpayActive());

        // The outcome is built by hand, so the choice is tested apart from the fetch, including
        // combinations the backend would be awkward to bring about.
        Result result;
        result.outOfOrder = outOfOrder;
        result.storeClosed = storeClosed;
        if (withConfig)
            result.config = Json{{"data", {{"token", "t"}}}};
        const SplashScreenState::FirstScreen first = awaitTask(SplashScreenState::_chooseFirstScreen(result));
        QCOMPARE(first.route.name, screenName);
        // The fade is the same for all the outcomes, so a route built without it fails in its own
        // row.
        QCOMPARE(first.route.fadeMs, 500);
        QCOMPARE(first.setupMode, setupMode);
    }

    // The rows show what fills a gap: the type becomes "crash", the message "Unknown error", the
    // trace an empty text and the screen the current one. The message gets its prefix in each
    // case.
    void aPendingCrashIsDeletedThenSentOnce_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<Json>("expected");
        QTest::newRow("whole record")
            << Json{{"error_type", "crash"}, {"error_message", "Bad state"}, {"stack_trace", "#0 f"},
                    {"current_screen", "Menu Screen"}, {"timestamp", "2024-05-01T12:00:00.000"}}
            << Json{{"error_type", "crash"}, {"error_message", "[Previous session crash] Bad state"},
                    {"stack_trace", "#0 f"}, {"current_screen", "Menu Screen"}};
        QTest::newRow("no message, type or trace")
            << Json{{"current_screen", "Cart"}}
            << Json{{"error_type", "crash"}, {"error_message", "[Previous session crash] Unknown error"},
                    {"stack_trace", ""}, {"current_screen", "Cart"}};
        QTest::newRow("no screen: the current one")
            << Json{{"error_type", "printer_error"}, {"error_message", "Paper out"}}
            << Json{{"error_type", "printer_error"}, {"error_message", "[Previous session crash] Paper out"},
                    {"stack_trace", ""}, {"current_screen", "Home Screen"}};
    }

    void aPendingCrashIsDeletedThenSentOnce()
    {
        QFETCH(Json, record);
        QFETCH(Json, expected);
        enrol();
        waitFor(KioskStorage::savePendingCrash(record));
        awaitTask(SplashScreenState::_sendPendingCrash());
        // The record has to be gone once the step ends, or the same crash would be reported again
        // at the next start.
        QVERIFY(!waitFor(KioskStorage::loadPendingCrash()));
        const QList<FakeHttpRequest> reports = backend->requestsTo(QStringLiteral("kiosk/report-error"));
        QCOMPARE(reports.size(), 1);
        // Just the expected fields are compared, so others in the report, such as a timestamp, do
        // not matter. A missing field reads as null and fails against the expected text.
        for (const auto& [key, value] : expected.items())
            QCOMPARE(reports.first().json.value(key, Json()).dump(), value.dump());

        // The second call finds no record, so the count stays at one.
        awaitTask(SplashScreenState::_sendPendingCrash());
        QCOMPARE(requests("kiosk/report-error"), 1);
    }

    // There is no enrolment here, so no token to report with. The record is deleted all the same
    // and does not wait for a later session.
    void aPendingCrashWithoutSessionIsDeletedUnsent()
    {
        waitFor(KioskStorage::savePendingCrash({{"error_type", "crash"}, {"error_message", "unsent"}}));
        awaitTask(SplashScreenState::_sendPendingCrash());
        QVERIFY(!waitFor(KioskStorage::loadPendingCrash()));
        QVERIFY(backend->server().journal().isEmpty());
    }
};

QTEST_MAIN(TestSplashScreen)
#include "tst_splash_screen.moc"
