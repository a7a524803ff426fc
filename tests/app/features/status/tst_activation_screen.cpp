/*
 * Tests activation from the typed code to the stored session and the screen that opens, and the
 * PIN gate before the system settings. Each test works on the screen's state object directly,
 * without QML, while a fake backend records requests and can be told what to reply. Most tests run
 * the coroutine to its end with awaitTask and then compare error text, storage, navigator and
 * poller. The two tests about something still in progress start the work and poll instead.
 */
#include "shell2_fixture.h"

#include "json_compare.h"
#include "features/status/activation_screen.h"
#include "shell/routes.h"

#include <QRegularExpression>
#include <QSignalSpy>

class TestActivationScreen : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;

    // Not a coroutine itself: it sets the text, then hands on the task of _activate(). The task
    // works on the caller's state, so that object must live until the task is done.
    QCoro::Task<> activateWith(ActivationScreenState& state, const QString& code)
    {
        state.codeController()->setText(code);
        return state._activate();
    }

private slots:
    // Starts every test on the activation screen as the single entry, so a later depth of 1 means
    // nothing was opened on top.
    void init()
    {
        kiosk.start();
        kiosk.nav->replaceAll(Routes::activation());
    }

    // The state objects are locals of the tests, so they are already destroyed when the kiosk is
    // shut down here.
    void cleanup() { kiosk.finish(); }

    // Three spaces count as no code: the text is trimmed before the check, and the user gets a
    // prompt without any request being made.
    void aBlankCodeSendsNothing()
    {
        ActivationScreenState state;
        awaitTask(activateWith(state, QStringLiteral("   ")));
        QCOMPARE(state.errorText(), QStringLiteral("Please enter your activation code."));
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("kiosk/activate")).isEmpty());
    }

    // Follows one activation through request, storage and navigation. The stored session is the
    // backend's reply with the activation code and device id added at its top level, beside
    // "data".
    void successStoresTheWholeReplyAndOpensHomeWithThePanel()
    {
        ActivationScreenState state;
        awaitTask(activateWith(state, QStringLiteral("  demokitchen ")));

        const QList<FakeHttpRequest> sent = kiosk.backend->requestsTo(QStringLiteral("kiosk/activate"));
        QCOMPARE(sent.size(), 1);
        // The typed "  demokitchen " goes out trimmed, and the trimmed form is also what is
        // stored.
        COMPARE_JSON(sent.first().json.value("activation_code", Json()), Json("demokitchen"));
        // There is no token before enrolment, so this request must go out without one.
        QVERIFY(sent.first().header("Authorization").isEmpty());
        const Json deviceId = sent.first().json.value("device_id", Json());

        const std::optional<Json> session = awaitTask(KioskStorage::load());
        QVERIFY(session);
        COMPARE_JSON(session->value("success", Json()), Json(true));
        COMPARE_JSON(session->value("activation_code", Json()), Json("demokitchen"));
        COMPARE_JSON(session->value("device_id", Json()), deviceId);
        QVERIFY(!session->at("data").value("token", std::string()).empty());

        // Two entries: home at index 0 with the control panel on top, so closing the panel leads
        // to home.
        QCOMPARE(kiosk.nav->depth(), 2);
        QCOMPARE(kiosk.nav->currentScreenName(), Routes::controlPanelName);
        QCOMPARE(kiosk.nav->data(kiosk.nav->index(0), Navigator::NameRole).toString(), Routes::homeName);
        QVERIFY(KioskConfigPoller::isRunning());
        QVERIFY(!state.requestRunning());
    }

    // The PINs of the reply are kept as the configuration poller keeps them, so staff can open the
    // panel offline right after enrolment; no clear PIN is stored or handed to a screen.
    void enrolmentKeepsThePinsForAnOfflineCheck()
    {
        kiosk.backend->editConfig([](Json& config) {
            config["kiosk"]["admin_pin"] = "4321";
            // The spaces are deliberate input: the PIN must be trimmed before it is hashed, or the
            // check with "1234" below would fail.
            config["kiosk"]["staff_pin"] = " 1234 ";
        });
        ActivationScreenState state;
        awaitTask(activateWith(state, QStringLiteral("demokitchen")));
        QCOMPARE(kiosk.nav->currentScreenName(), Routes::controlPanelName);

        QVERIFY(awaitTask(KioskStorage::checkAdminPin(QStringLiteral("4321"))));
        QVERIFY(awaitTask(KioskStorage::checkStaffPin(QStringLiteral("1234"))));
        // The admin PIN must not pass as the staff PIN; the two are checked separately.
        QVERIFY(!awaitTask(KioskStorage::checkStaffPin(QStringLiteral("4321"))));
        const std::optional<Json> staff = awaitTask(KioskStorage::loadStaffPermissions());
        QVERIFY(staff);
        COMPARE_JSON(staff->value("reports", Json()), Json(false));
        COMPARE_JSON(staff->value("orders", Json()), Json(true));

        const std::optional<Json> session = awaitTask(KioskStorage::load());
        // The clear PINs are gone from the kiosk object, while the admin PIN sits at the top level
        // of the session as an Argon2id hash.
        QVERIFY(!session->at("data").at("kiosk").contains("admin_pin"));
        QVERIFY(!session->at("data").at("kiosk").contains("staff_pin"));
        QVERIFY(QString::fromStdString(session->value("admin_pin", "")).startsWith(QLatin1String("$argon2id$")));
        const QVariantMap home = kiosk.nav->data(kiosk.nav->index(0), Navigator::PropertiesRole).toMap();
        const QVariantMap homeKiosk = home.value(QStringLiteral("config")).toMap().value(QStringLiteral("data")).toMap()
                                          .value(QStringLiteral("kiosk")).toMap();
        // Guards the two checks below, which would also pass on an empty map if the path to the
        // kiosk object were wrong.
        QVERIFY(!homeKiosk.isEmpty());
        QVERIFY(!homeKiosk.contains(QStringLiteral("admin_pin")));
        QVERIFY(!homeKiosk.contains(QStringLiteral("staff_pin")));
    }

    // The reply is marked as a success and its data is an object, which is enough to store it and
    // open the panel. The poller is the one part that depends on a token, so it stays off.
    void aSuccessWithoutTokenStartsNoPoller()
    {
        kiosk.answerNext(QStringLiteral("kiosk/activate"), 200, R"({"status":"success","data":{"kiosk":{"name":"Front"}}})");
        ActivationScreenState state;
        awaitTask(activateWith(state, QStringLiteral("demokitchen")));
        QCOMPARE(kiosk.nav->currentScreenName(), Routes::controlPanelName);
        QVERIFY(!KioskConfigPoller::isRunning());
        COMPARE_JSON(awaitTask(KioskStorage::load())->value("status", Json()), Json("success"));
    }

    // An inactive kiosk is no ordinary refusal: it leaves the activation screen for the out of
    // order screen, sets the flag in KioskConfig and stores no session.
    void anInactiveKioskShowsOutOfOrder()
    {
        kiosk.backend->setKioskActive(false);
        ActivationScreenState state;
        awaitTask(activateWith(state, QStringLiteral("demokitchen")));
        QVERIFY(KioskConfig::kioskInactive());
        QCOMPARE(kiosk.nav->currentScreenName(), Routes::outOfOrderName);
        QVERIFY(!awaitTask(KioskStorage::load()));
    }

    // Each row is one reply and the text the user must see. A usable message, error or msg from
    // the backend is shown as it is. A reply that is not JSON, or is marked as a success but has
    // no data object, gives the connection text. A 422 with nothing to show has its own default.
    void refusalsShowTheirText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QString>("error");
        QTest::newRow("422 with a message") << 422 << QByteArray(R"({"success":false,"message":"Invalid activation code."})")
                                            << QByteArray("application/json") << "Invalid activation code.";
        QTest::newRow("422 with an empty object") << 422 << QByteArray("{}") << QByteArray("application/json")
                                                  << "Invalid activation code. Please try again.";
        // A null message counts as missing, so the text is taken from "error".
        QTest::newRow("an error without a message") << 400 << QByteArray(R"({"message":null,"error":"Code used"})")
                                                    << QByteArray("application/json") << "Code used";
        QTest::newRow("msg as the last resort") << 409 << QByteArray(R"({"msg":"Already enrolled"})")
                                                << QByteArray("application/json") << "Already enrolled";
        QTest::newRow("403 without the inactive flag") << 403 << QByteArray(R"({"message":"Forbidden device","errors":{}})")
                                                       << QByteArray("application/json") << "Forbidden device";
        // Status 200 alone is not enough: without a success mark in the body the reply is handled
        // as a refusal.
        QTest::newRow("200 without a success mark") << 200 << QByteArray(R"({"success":false,"message":"Try later"})")
                                                    << QByteArray("application/json") << "Try later";
        QTest::newRow("an HTML error page") << 502 << QByteArray("<html><body>Bad Gateway</body></html>")
                                            << QByteArray("text/html") << "Connection failed. Please check your network.";
        // A session that could never be read back is not stored.
        QTest::newRow("a success whose data is a list") << 200 << QByteArray(R"({"success":true,"data":[]})")
                                                        << QByteArray("application/json")
                                                        << "Connection failed. Please check your network.";
        QTest::newRow("a success without data") << 200 << QByteArray(R"({"status":"success"})")
                                                << QByteArray("application/json")
                                                << "Connection failed. Please check your network.";
    }

    // Besides the text, a refusal must leave no trace: the request flag is cleared so that the
    // user can try again, no session is stored and the activation screen stays.
    void refusalsShowTheirText()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, type);
        QFETCH(QString, error);
        kiosk.answerNext(QStringLiteral("kiosk/activate"), status, body, type);
        ActivationScreenState state;
        awaitTask(activateWith(state, QStringLiteral("demokitchen")));
        QCOMPARE(state.errorText(), error);
        QVERIFY(!state.requestRunning());
        QVERIFY(!awaitTask(KioskStorage::load()));
        QCOMPARE(kiosk.nav->currentScreenName(), Routes::activationName);
    }

    // The marks are compared by type as well as value: true as a boolean, "success" as text, 200
    // as a number. The last two rows have the right words in the wrong type and must not count.
    void successMarksOfTheBackend_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::newRow("success true") << QByteArray(R"({"success":true})") << true;
        QTest::newRow("status text") << QByteArray(R"({"status":"success"})") << true;
        QTest::newRow("status number") << QByteArray(R"({"status":200})") << true;
        QTest::newRow("error_type number") << QByteArray(R"({"error_type":200})") << true;
        QTest::newRow("success as text") << QByteArray(R"({"success":"true"})") << false;
        QTest::newRow("status 200 as text") << QByteArray(R"({"status":"200"})") << false;
    }

    void successMarksOfTheBackend()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QCOMPARE(ActivationScreenState::isSuccessReply(200, Json::parse(body.toStdString())), success);
        // The HTTP status has to be exactly 200; with 201 even the bodies that carry a valid mark
        // are refused.
        QVERIFY(!ActivationScreenState::isSuccessReply(201, Json::parse(body.toStdString())));
    }

    // A dropped connection brings no reply at all, and the user sees the same text as for an
    // unreadable one.
    void noNetworkShowsTheConnectionText()
    {
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("kiosk/activate")), FakeFault::dropped(), 1);
        ActivationScreenState state;
        awaitTask(activateWith(state, QStringLiteral("demokitchen")));
        QCOMPARE(state.errorText(), QStringLiteral("Connection failed. Please check your network."));
    }

    // Uses activate(), which returns without waiting, so that further starts can fall into a
    // running request. The delayed answer holds the first request open for them.
    void aSecondStartWhileOneRunsSendsNothing()
    {
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("kiosk/activate")),
                                            FakeFault::delayed(std::chrono::milliseconds(50)), 1);
        ActivationScreenState state;
        state.codeController()->setText(QStringLiteral("demokitchen"));
        state.activate();
        // The second start must come while the flag is set. Without this wait the test would not
        // show that the flag is what stops it.
        QTRY_VERIFY(state.requestRunning());
        state.activate();
        state.activate();
        QTRY_VERIFY(!state.requestRunning());
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("kiosk/activate")).size(), 1);
    }

    // With a PIN stored, the settings wait behind the PIN sheet. The sheet has to check offline,
    // since a kiosk that is not yet activated has no session to ask the backend with.
    void theSettingsGateAsksForAStoredPin()
    {
        ActivationScreenState state;
        awaitTask(KioskStorage::saveStaffPin(QStringLiteral("4321")));
        bool done = false;
        // The coroutine reaches its captures through the lambda object, so the lambda is a named
        // variable that lives to the end of the test; a temporary would leave them dangling.
        const auto open = [&]() -> QCoro::Task<> {
            co_await state._openSystemSettings();
            done = true;
        };
        // A QCoro task starts at once and runs to its first suspension. It is kept unawaited here
        // because it cannot finish until the sheet closes.
        QCoro::Task<> running = open();
        QTRY_VERIFY(kiosk.nav->depth() == 2);
        QVERIFY(kiosk.nav->top()->source.toString().endsWith(QStringLiteral("ControlPanelPinSheet.qml")));
        QCOMPARE(kiosk.nav->top()->properties.value(QStringLiteral("verifyOnline")).toBool(), false);
        // Closing the sheet without a PIN must let the waiting coroutine finish, and no further
        // screen may be opened.
        kiosk.nav->pop();
        QTRY_VERIFY(done);
        QCOMPARE(kiosk.nav->depth(), 1);
    }

    void aKioskWithoutPinOpensTheSettingsAtOnce()
    {
        ActivationScreenState state;
        // Must be registered before the call. Qt Test fails a test whose expected message never
        // arrives, so this also proves that the settings were really asked for, on a platform
        // where opening them fails.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to open Windows settings: ")));
        awaitTask(state._openSystemSettings());
        QCOMPARE(kiosk.nav->depth(), 1);
    }
};

QTEST_MAIN(TestActivationScreen)
#include "tst_activation_screen.moc"
