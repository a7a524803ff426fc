/*
 * Drives the control panel's payment provider set-up, covering Dojo, Teya and Worldpay, and checks
 * three places that must agree: the stored session, the panel's provider state and the status
 * reports sent to the backend. Each test first stores its starting state, then opens the panel,
 * taps a provider or starts a flow, and answers the sheets and pages that appear. Dojo and Teya
 * pages are answered by calling the action found in the page's properties; Worldpay goes through a
 * fake server whose replies are scripted as a timeline. Credentials, the fake server and its
 * address are renewed before each test.
 */
#include "console_capture.h"
#include "control_panel_fixture.h"

#include "features/staff/control_panel_pin_dialog.h"
#include "features/staff/providers/dojo_terminal_page.h"
#include "features/staff/providers/teya_setup_page.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/payment_status_update.h"
#include "payments/teya/teya_storage.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"

#include "fake_tls.h"
#include "fake_worldpay.h"


using Step = FakeWorldpayStep;

// Lets a whole timeline be a column of a QTest data table, as
// aFailedRegistrationStoresNothing_data() needs.
Q_DECLARE_METATYPE(FakeWorldpayTimeline)

class TestPaymentIntegrations : public QObject
{
    Q_OBJECT

    ControlPanelFixture fixture;
    // Made anew for each test. A test may reset it early to play a lost network, as refresh()
    // does.
    std::unique_ptr<FakeWorldpay> worldpay;

    // Looks for the raw key in the stored session, so a key left behind with a false or null value
    // still counts as stored. Without a session the answer is false.
    bool stored(const char* key) const
    {
        const std::optional<Json> session = fixture.session();
        return session && session->contains(key);
    }

    // The page's map crosses the QML boundary, which keeps its members but not their order.
    static bool sameMembers(const std::optional<Json>& actual, const Json& expected)
    {
        // Parsing both sides again as plain nlohmann::json sorts their keys, so {"store_id","id"}
        // equals {"id","store_id"}. A missing value never matches.
        return actual && nlohmann::json::parse(actual->dump()) == nlohmann::json::parse(expected.dump());
    }

    // A tap on a terminal of the Dojo page on top: the page hands it to the panel's select action,
    // waits until it is stored, and stays open.
    void chooseOnTheDojoPage(const Json& terminal)
    {
        // A failed check in this helper leaves only the helper; the calling test runs on and fails
        // at its own later checks.
        QCOMPARE(fixture.topView(), QStringLiteral("DojoTerminalPage.qml"));
        const DojoTerminalSelected selected =
            fixture.topProperties().value(QStringLiteral("selectAction")).value<DojoTerminalSelected>();
        // value() gives an empty callable when the property is absent or of another type, so it
        // has to be tested before it is called.
        QVERIFY(selected);
        awaitTask(selected(terminal));
    }

    // A tap on a terminal of the Teya terminal list, above the set-up page on top: the list hands
    // it to the set-up's connect action and waits for it before the pages close.
    void chooseOnTheTeyaPages(const Json& terminal)
    {
        QCOMPARE(fixture.topView(), QStringLiteral("TeyaSetupPage.qml"));
        const TeyaTerminalConnected connected =
            fixture.topProperties().value(QStringLiteral("connectAction")).value<TeyaTerminalConnected>();
        // The Teya action is a struct around its callable, so the member is what has to be tested
        // for emptiness.
        QVERIFY(connected.run);
        awaitTask(connected.run(terminal));
    }

    // Runs a flow to its end in the background; the test answers its sheets and pages.
    static QCoro::Task<> run(QCoro::Task<> flow, bool& done)
    {
        // The flow is moved into the coroutine's frame, but done stays a reference to the caller's
        // local. Callers therefore keep the returned task and the flag in the same scope and wait
        // for the flag before they leave.
        co_await std::move(flow);
        done = true;
    }

private slots:
    void initTestCase()
    {
        // Set once before the first test, so the fake authority is known before a connection to a
        // fake TLS server is made.
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
    }

    void init()
    {
        fixture.start();
        KioskConfig::setPermissions(control_panel_pin_dialog::defaultPermissions(QStringLiteral("admin")));
        // Supplies the live credentials that switchRule() later expects in the pages, such as
        // "dojo-key" and "teya-client".
        fixture.configureCardPayments();
        worldpay = std::make_unique<FakeWorldpay>();
        QVERIFY(worldpay->listen());
        // The address can be read only once the server listens, and it belongs to this test's
        // server, so the variable is written again each time.
        qputenv("KIOSK_WORLDPAY_URL", worldpay->url().toString().toUtf8());
    }

    void cleanup()
    {
        // Also fine after a test that has already dropped the server, since resetting an empty
        // pointer does nothing.
        worldpay.reset();
        fixture.finish();
    }

    // Connecting one provider clears the others before the backend hears of it.
    void switchRule_data()
    {
        QTest::addColumn<QString>("before");  // the provider set up when the panel opens
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("confirmTitle");  // empty: no confirmation asked
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("statusBody");

        // The Dojo rows fix which member becomes the reported terminal id: tid comes before id,
        // and id before terminalId. Here "D-2" wins over "TM-2"; the next row has only "TM-3"; the
        // third has both "TID-9" and "D-9" and reports "TID-9".
        QTest::newRow("Dojo over Teya") << "teya" << "dojo" << "Configure Dojo?" << R"({"id":"D-2","terminalId":"TM-2"})"
                                        << R"({"gateway":"Dojo","status":"Connected","terminal_id":"D-2"})";
        QTest::newRow("Dojo with terminalId only") << "" << "dojo" << "" << R"({"terminalId":"TM-3"})"
                                                   << R"({"gateway":"Dojo","status":"Connected","terminal_id":"TM-3"})";
        QTest::newRow("Dojo again: no confirmation") << "dojo" << "dojo" << "" << R"({"tid":"TID-9","id":"D-9"})"
                                                     << R"({"gateway":"Dojo","status":"Connected","terminal_id":"TID-9"})";
        // For Teya, terminal_id comes before id, so "T-5" is reported and "X" is not. The two rows
        // after it show tid and id each being used when it is the sole candidate.
        QTest::newRow("Teya over Dojo") << "dojo" << "teya" << "Configure Teya?"
                                        << R"({"terminal_id":"T-5","id":"X","store_id":"S-5"})"
                                        << R"({"gateway":"Teya","status":"Connected","terminal_id":"T-5"})";
        QTest::newRow("Teya over Worldpay") << "worldpay" << "teya" << "Configure Teya?" << R"({"tid":"TT-1","store_id":"S-1"})"
                                            << R"({"gateway":"Teya","status":"Connected","terminal_id":"TT-1"})";
        QTest::newRow("Teya again: no confirmation") << "teya" << "teya" << "" << R"({"id":"T-8","store_id":"S-8"})"
                                                     << R"({"gateway":"Teya","status":"Connected","terminal_id":"T-8"})";
    }

    void switchRule()
    {
        QFETCH(QString, before);
        QFETCH(QString, chosen);
        QFETCH(QString, confirmTitle);
        QFETCH(QString, terminal);
        QFETCH(QString, statusBody);
        // The earlier provider is stored before the panel opens, because the panel reads its
        // provider state from storage.
        if (before == QLatin1String("dojo"))
            awaitTask(DojoTerminalStore::save({{"id", "D-1"}}));
        // Teya is spread over an active flag, a terminal and its tokens. All three are filled so
        // that the checks below can tell whether a switch to Dojo clears each of them.
        if (before == QLatin1String("teya")) {
            awaitTask(KioskStorage::saveTeyaActive(true));
            awaitTask(TeyaStorage::saveTeyaTerminal({{"id", "T-1"}, {"store_id", "S-1"}}));
            awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), 3600, QStringLiteral("refresh")));
        }
        if (before == QLatin1String("worldpay")) {
            awaitTask(WorldpayStorage::saveWorldpayActive());
            awaitTask(WorldpayStorage::saveWorldpayLicenseKey(QStringLiteral("old-key")));
        }
        ControlPanelScreenState& panel = fixture.open();

        panel.tapProvider(chosen);
        // An empty title means the page must come up with no question first; an unexpected sheet
        // would make the wait for the page below time out.
        if (!confirmTitle.isEmpty()) {
            QTRY_COMPARE(fixture.topView(), QStringLiteral("YesNoSheet.qml"));
            QCOMPARE(fixture.topProperties().value(QStringLiteral("title")).toString(), confirmTitle);
            QVERIFY(fixture.closeTop(true));
        }
        const QString page = chosen == QLatin1String("dojo") ? QStringLiteral("DojoTerminalPage.qml") : QStringLiteral("TeyaSetupPage.qml");
        QTRY_COMPARE(fixture.topView(), page);
        // A copy of the page's properties as it opened, taken before the choice below can change
        // anything.
        const QVariantMap handedIn = fixture.topProperties();
        if (chosen == QLatin1String("dojo")) {
            QCOMPARE(handedIn.value(QStringLiteral("apiKey")).toString(), QStringLiteral("dojo-key"));
            // The page is told of a current terminal only when Dojo was the provider before;
            // otherwise the value is null.
            QCOMPARE(handedIn.value(QStringLiteral("currentTerminal")).isNull(), before != QLatin1String("dojo"));
        } else {
            QCOMPARE(handedIn.value(QStringLiteral("clientId")).toString(), QStringLiteral("teya-client"));
            QCOMPARE(handedIn.value(QStringLiteral("clientSecret")).toString(), QStringLiteral("teya-secret"));
        }
        QCOMPARE(handedIn.value(QStringLiteral("accentColor")).value<QColor>(), KioskConfig::brandColor());

        // Both pages hand the terminal over and wait while it is stored and reported; the Teya
        // terminal list then closes the set-up pages itself.
        if (chosen == QLatin1String("dojo"))
            chooseOnTheDojoPage(Json::parse(terminal.toStdString()));
        else
            chooseOnTheTeyaPages(Json::parse(terminal.toStdString()));
        // The panel's action leaves the page open, since closing is the page's own business once
        // the action has finished.
        QCOMPARE(fixture.topView(), page);
        // One report covers the whole switch: dropping the old provider must not send a
        // "Disconnected" of its own.
        QCOMPARE(fixture.statusBodies().size(), 1);
        COMPARE_JSON(fixture.statusBodies().first(), Json::parse(statusBody.toStdString()));

        const Json expectedTerminal = Json::parse(terminal.toStdString());
        if (chosen == QLatin1String("dojo")) {
            QVERIFY(sameMembers(awaitTask(DojoTerminalStore::load()), expectedTerminal));
            QVERIFY(!awaitTask(KioskStorage::loadTeyaActive()));
            QVERIFY(!stored("teya_terminal") && !stored("teya_auth"));
            // Storage is already settled at this point, but the panel reloads its state a little
            // later, so the first look at it has to wait.
            QTRY_VERIFY(panel.providerState().dojoTerminal.has_value());
            QVERIFY(!panel.providerState().teyaActive);
        } else {
            QVERIFY(sameMembers(awaitTask(TeyaStorage::loadTeyaTerminal()), expectedTerminal));
            QVERIFY(awaitTask(KioskStorage::loadTeyaActive()));
            QVERIFY(!stored("dojo_terminal"));
            QTRY_VERIFY(panel.providerState().teyaActive);
            QVERIFY(!panel.providerState().dojoTerminal);
        }
        // Checked in each row, whichever provider was set up before, because at most one provider
        // may remain.
        QVERIFY(!stored("worldpay_active") && !stored("worldpay_license_key"));
        QVERIFY(!panel.providerState().worldpayActive);
        // The backend took the report, so nothing may be left waiting to be sent again.
        QVERIFY(!awaitTask(PaymentStatusUpdate::loadPending()));
    }

    void aDeclinedOrDismissedConfirmationChangesNothing_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::newRow("No") << QVariant(false);
        QTest::newRow("dismissed") << QVariant();
    }

    void aDeclinedOrDismissedConfirmationChangesNothing()
    {
        QFETCH(QVariant, answer);
        // Teya being active is what makes the Dojo flow ask first; without another provider it
        // would go straight to the page.
        awaitTask(KioskStorage::saveTeyaActive(true));
        ControlPanelScreenState& panel = fixture.open();
        bool done = false;
        // The flow runs up to its question within this call, so the sheet can be checked at once
        // without waiting.
        QCoro::Task<> flow = run(panel._openDojoTerminalModal(), done);
        QCOMPARE(fixture.topView(), QStringLiteral("YesNoSheet.qml"));
        QVERIFY(fixture.closeTop(answer));
        QTRY_VERIFY(done);
        // The route id is compared, not the name, to prove that this same panel is on top and not
        // a second one.
        QCOMPARE(fixture.kiosk.nav->topRouteId(), fixture.panelRouteId);
        QVERIFY(awaitTask(KioskStorage::loadTeyaActive()));
        QVERIFY(fixture.statusBodies().isEmpty());
    }

    void backingOutOfAPageChangesNothing()
    {
        ControlPanelScreenState& panel = fixture.open();
        bool done = false;
        // No other provider is set up, so the page opens without a question, and closing it with
        // no answer is the way out being tested.
        QCoro::Task<> flow = run(panel._openTeyaSetup(), done);
        QCOMPARE(fixture.topView(), QStringLiteral("TeyaSetupPage.qml"));
        QVERIFY(fixture.closeTop());
        QTRY_VERIFY(done);
        // The key must be absent altogether, not just false: opening the page may not write
        // anything.
        QVERIFY(!stored("teya_active"));
        QVERIFY(fixture.statusBodies().isEmpty());
    }

    void missingCredentialsShowTheSnack_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("snack");

        QTest::newRow("Teya") << "teya" << "teya_client_id" << "Teya Client ID is not configured in backend.";
        QTest::newRow("Dojo") << "dojo" << "dojo_api_key" << "Dojo API Key is not configured. Contact your administrator.";
        QTest::newRow("Worldpay") << "worldpay" << "worldpay_activation_code"
                                  << "Worldpay credentials are not configured. Please contact your administrator.";
    }

    void missingCredentialsShowTheSnack()
    {
        QFETCH(QString, provider);
        QFETCH(QString, key);
        QFETCH(QString, snack);
        // Leaves out exactly the credential named in the row, so the message can only come from
        // that gap.
        fixture.configureTestPaymentsWithout(key);
        ControlPanelScreenState& panel = fixture.open();
        panel.tapProvider(provider);
        QTRY_COMPARE(panel.snackText(), snack);
        QCOMPARE(fixture.kiosk.nav->topRouteId(), fixture.panelRouteId);
        // The snack has to go away by itself: after 4.1 seconds of kiosk time, with no tap, its
        // text must turn empty.
        waitKioskTime(std::chrono::milliseconds(4100));
        QTRY_COMPARE(panel.snackText(), QString());
    }

    void theDojoKeyFromTheStoredSessionOpensThePage()
    {
        // With the key gone from the configuration, only the stored session written below can
        // provide it.
        fixture.configure([](Json& k) { k["integration"].erase("dojo_api_key"); });
        ControlPanelScreenState& panel = fixture.open();
        // Done after the panel has opened, so the key cannot have been picked up on opening; the
        // tap itself must look into the session.
        KioskConfig::setDojoApiKey(QString());
        awaitTask(KioskStorage::update([](std::optional<Json>& session) {
            (*session)["data"]["kiosk"]["integration"] = {{"dojo_api_key", " stored-key "}, {"dojo_reseller_id", ""}};
        }));
        panel.tapProvider(QStringLiteral("dojo"));
        QTRY_COMPARE(fixture.topView(), QStringLiteral("DojoTerminalPage.qml"));
        // The stored value is " stored-key " with spaces around it; it has to arrive trimmed.
        QCOMPARE(fixture.topProperties().value(QStringLiteral("apiKey")).toString(), QStringLiteral("stored-key"));
        QCOMPARE(fixture.topProperties().value(QStringLiteral("resellerId")).toString(), QString());
        // The key found in the session is also put back into the running configuration, not only
        // handed to the page.
        QCOMPARE(KioskConfig::dojoApiKey(), QStringLiteral("stored-key"));
    }

    void testModeTakesTheTestCredentials()
    {
        // The test configuration holds a Dojo key and nothing for Teya. In test mode Teya must
        // therefore report a missing client id; a live credential may not fill the gap.
        fixture.configure([](Json& k) {
            k["is_test_payment_enabled"] = true;
            k["test_payment_config"] = {{"dojo_api_key", "test-dojo"}};
        });
        ControlPanelScreenState& panel = fixture.open();
        QVERIFY(panel.testMode());
        panel.tapProvider(QStringLiteral("teya"));
        QTRY_COMPARE(panel.snackText(), QStringLiteral("Teya Client ID is not configured in backend."));
        panel.tapProvider(QStringLiteral("dojo"));
        QTRY_COMPARE(fixture.topView(), QStringLiteral("DojoTerminalPage.qml"));
        QCOMPARE(fixture.topProperties().value(QStringLiteral("apiKey")).toString(), QStringLiteral("test-dojo"));
    }

    void aTerminalChosenAfterThePanelClosedIsStillStored_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::newRow("Dojo") << "dojo";
        QTest::newRow("Teya") << "teya";
    }

    // The callback's storage steps and the report run when the panel has gone meanwhile.
    void aTerminalChosenAfterThePanelClosedIsStillStored()
    {
        QFETCH(QString, provider);
        ControlPanelScreenState& panel = fixture.open();
        panel.tapProvider(provider);
        const bool dojo = provider == QLatin1String("dojo");
        QTRY_COMPARE(fixture.topView(), dojo ? QStringLiteral("DojoTerminalPage.qml") : QStringLiteral("TeyaSetupPage.qml"));
        // Copied out while the page still exists, as its properties are gone once the routes are
        // popped.
        const QVariant action = fixture.topProperties().value(dojo ? QStringLiteral("selectAction") : QStringLiteral("connectAction"));
        fixture.kiosk.nav->popRoute(fixture.panelRouteId);
        // Destroys the state behind the panel reference, which must not be used from here on. The
        // action has to work without it.
        fixture.panel.reset();
        // Carries both an id and a store_id, so the same object serves both providers.
        const Json terminal = {{"id", "T-5"}, {"store_id", "S-5"}};
        awaitTask(dojo ? action.value<DojoTerminalSelected>()(terminal) : action.value<TeyaTerminalConnected>().run(terminal));
        QCOMPARE(fixture.statusBodies().size(), 1);
        COMPARE_JSON(awaitTask(dojo ? DojoTerminalStore::load() : TeyaStorage::loadTeyaTerminal()), terminal);
    }

    // The backend's view of the provider must not drift: a report it did not take goes again.
    void aFailedReportIsSentAgainAfterTheNextPoll()
    {
        // Only the first report is made to fail; the one sent again later finds the backend
        // working.
        fixture.kiosk.backend->failNext(QStringLiteral("kiosk/update-payment-status"), 500, QStringLiteral("Server Error"));
        ControlPanelScreenState& panel = fixture.open();
        panel.tapProvider(QStringLiteral("dojo"));
        QTRY_COMPARE(fixture.topView(), QStringLiteral("DojoTerminalPage.qml"));
        chooseOnTheDojoPage({{"id", "D-6"}});
        // The kiosk's switch stands although the backend failed.
        QTRY_VERIFY(panel.providerState().dojoTerminal.has_value());
        // The report is kept with its full body, so it can be sent again without asking the panel
        // or the terminal store.
        const Json body = {{"gateway", "Dojo"}, {"status", "Connected"}, {"terminal_id", "D-6"}};
        COMPARE_JSON(awaitTask(PaymentStatusUpdate::loadPending()), body);

        // Called directly, in place of waiting for the next poll.
        awaitTask(PaymentStatusUpdate::resendPending());
        const QList<Json> sent = fixture.statusBodies();
        // The refused report and its repeat, two in all.
        QCOMPARE(sent.size(), 2);
        COMPARE_JSON(sent.last(), body);
        QVERIFY(!awaitTask(PaymentStatusUpdate::loadPending()));
        // Once accepted, the report is no longer pending, so a further call sends nothing and the
        // count stays at 2.
        awaitTask(PaymentStatusUpdate::resendPending());
        QCOMPARE(fixture.statusBodies().size(), 2);
    }

    void aNewerReportReplacesAKeptOne()
    {
        // Two failures are queued: they meet the Dojo and the None report, and the Teya report
        // gets through.
        fixture.kiosk.backend->failNext(QStringLiteral("kiosk/update-payment-status"), 500, QStringLiteral("Server Error"), 2);
        awaitTask(PaymentStatusUpdate::send({QStringLiteral("Dojo"), QStringLiteral("Connected"), QStringLiteral("D-1")}));
        awaitTask(PaymentStatusUpdate::send({QStringLiteral("None"), QStringLiteral("Disconnected"), QString()}));
        // There is one place for a kept report, not a queue. The newer None replaces Dojo, since
        // sending Dojo later would tell the backend of a provider no longer in use.
        COMPARE_JSON(awaitTask(PaymentStatusUpdate::loadPending()),
                     Json({{"gateway", "None"}, {"status", "Disconnected"}, {"terminal_id", ""}}));
        // A report that succeeds also empties that place, although what was kept there was an
        // older one; otherwise the next resend would undo it.
        awaitTask(PaymentStatusUpdate::send({QStringLiteral("Teya"), QStringLiteral("Connected"), QStringLiteral("T-1")}));
        QVERIFY(!awaitTask(PaymentStatusUpdate::loadPending()));
    }

    // The backend's reply may echo the licence key: the console gets its size only.
    void aReplyEchoingTheKeyStaysOffTheConsole()
    {
        // The argument is the expiry in Unix seconds, here far in the future, so the key counts as
        // a current one.
        const QString key = FakeWorldpay::makeLicenseKey(4'102'444'800);
        const Json echo = {{"success", true}, {"data", {{"gateway", "Worldpay"}, {"terminal_id", key.toStdString()}}}};
        fixture.kiosk.backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("kiosk/update-payment-status")),
                                                    FakeFault::answer(FakeHttpReply::json(200, echo)), 1);
        // Must exist before the report is sent, or the lines written meanwhile would be missed.
        ConsoleCapture console;
        awaitTask(PaymentStatusUpdate::send({QStringLiteral("Worldpay"), QStringLiteral("Connected"), key}));
        QVERIFY(!awaitTask(PaymentStatusUpdate::loadPending()));
        // Besides the whole key, its second dot-separated part is searched for, so a line that
        // shows only a piece of the key is caught too.
        QCOMPARE(ConsoleCapture::linesHolding({key, key.section(u'.', 1, 1)}), QStringList());
        // Guards the check above: if nothing had been captured, the search for the key would find
        // nothing and pass for the wrong reason.
        QVERIFY(!ConsoleCapture::lines().filter(QStringLiteral("SUCCESS Backend Update Response")).isEmpty());
    }

    void worldpayRegistration()
    {
        worldpay->setTimeline(FakeWorldpay::Exchange::registration, {Step::newLicenseKey()});
        // A stored Dojo terminal makes the flow ask before it registers, and gives it something to
        // clear.
        awaitTask(DojoTerminalStore::save({{"id", "D-1"}}));
        ControlPanelScreenState& panel = fixture.open();
        bool done = false;
        QCoro::Task<> flow = run(panel._openWorldpaySetup(), done);
        QCOMPARE(fixture.topProperties().value(QStringLiteral("title")).toString(), QStringLiteral("Configure Worldpay?"));
        QVERIFY(fixture.closeTop(true));
        QTRY_VERIFY(done);
        // One key issued means one registration, which matters as the activation code cannot be
        // used twice.
        QCOMPARE(worldpay->issuedKeys().size(), 1);
        const QString key = worldpay->issuedKeys().first();
        // Worldpay has no terminal id of its own here; the licence key is reported in that field.
        // value(0) gives an empty body if no report was sent, so the comparison fails cleanly
        // instead of reading past the list.
        COMPARE_JSON(fixture.statusBodies().value(0), Json({{"gateway", "Worldpay"}, {"status", "Connected"}, {"terminal_id", key.toStdString()}}));
        QCOMPARE(awaitTask(WorldpayStorage::loadWorldpayLicenseKey()), std::optional<QString>(key));
        QVERIFY(awaitTask(WorldpayStorage::loadWorldpayActive()));
        QVERIFY(!stored("dojo_terminal"));
        // The flow has already ended while the result sheet is still open, so it does not wait for
        // staff to close it.
        QCOMPARE(fixture.topView(), QStringLiteral("WorldpayResultSheet.qml"));
        QCOMPARE(fixture.topProperties().value(QStringLiteral("title")).toString(), QStringLiteral("Registration Successful"));
        const QVariantMap row = panel.providerRows().last().toMap();
        QCOMPARE(row.value(QStringLiteral("subtitle")).toString(), QStringLiteral("Registered & ready"));
        QVERIFY(panel._hasAnyPaymentConfigured());
        // The loading dialogs closed by their own handles: only the sheet lies over the panel.
        QCOMPARE(fixture.kiosk.nav->depth(), 3);
    }

    // The activation code is single-use: a key that arrives after the panel closed is kept.
    void aRegistrationEndingAfterThePanelClosedIsStored()
    {
        // The key comes 400 ms late, which leaves time to close the panel while the registration
        // is under way.
        worldpay->setTimeline(FakeWorldpay::Exchange::registration, {Step::newLicenseKey().after(400)});
        ControlPanelScreenState& panel = fixture.open();
        bool done = false;
        QCoro::Task<> flow = run(panel._openWorldpaySetup(), done);
        // Waiting for this text makes sure the registration has begun; closing the panel earlier
        // would test something else.
        QTRY_COMPARE(fixture.topProperties().value(QStringLiteral("text")).toString(), QStringLiteral("Registering\u2026"));
        fixture.kiosk.nav->popRoute(fixture.panelRouteId);
        fixture.panel.reset();
        // The longer limit leaves room for the connection and the delayed key, which run without a
        // panel to show them.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(worldpay->issuedKeys().size(), 1);
        QCOMPARE(awaitTask(WorldpayStorage::loadWorldpayLicenseKey()), std::optional<QString>(worldpay->issuedKeys().first()));
        QCOMPARE(fixture.statusBodies().size(), 1);
        // Just the base route is left: neither the loading dialog nor a result sheet may appear
        // over a panel that is gone.
        QCOMPARE(fixture.kiosk.nav->depth(), 1);
    }

    void aFailedRegistrationStoresNothing_data()
    {
        QTest::addColumn<FakeWorldpayTimeline>("timeline");
        QTest::addColumn<QString>("message");

        // The server's own error text is shown to staff unchanged, whereas a reply without a key,
        // in the next row, gets a message from the kiosk.
        QTest::newRow("refused") << FakeWorldpayTimeline{Step::errorFrame(QStringLiteral("Invalid activation code"))}
                                 << "Invalid activation code";
        QTest::newRow("no key in the reply") << FakeWorldpayTimeline{Step::reply(QStringLiteral("{}"))}
                                             << "No license key in registration response";
    }

    void aFailedRegistrationStoresNothing()
    {
        QFETCH(FakeWorldpayTimeline, timeline);
        QFETCH(QString, message);
        worldpay->setTimeline(FakeWorldpay::Exchange::registration, timeline);
        ControlPanelScreenState& panel = fixture.open();
        bool done = false;
        QCoro::Task<> flow = run(panel._openWorldpaySetup(), done);
        // The flow ends with the failure sheet still open, so the sheet's texts can be read right
        // after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(fixture.topProperties().value(QStringLiteral("title")).toString(), QStringLiteral("Registration Failed"));
        QCOMPARE(fixture.topProperties().value(QStringLiteral("message")).toString(), message);
        QVERIFY(!stored("worldpay_active") && !stored("worldpay_license_key"));
        // The provider did not change, so the backend has nothing to be told.
        QVERIFY(fixture.statusBodies().isEmpty());
    }

    void refresh_data()
    {
        QTest::addColumn<bool>("keyExpired");
        QTest::addColumn<QString>("reply");  // "key", "denied", "closed", "offline"
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("verdict");  // the session verdict afterwards: "valid", "expired", "none"
        QTest::addColumn<bool>("keyReplaced");

        QTest::newRow("a new key") << false << "key" << "Session Valid" << "valid" << true;
        // A denial is read together with the key's own expiry: an expired key explains it, and the
        // session is called expired. With a key still valid, as in the next row, the terminal is
        // blamed and no verdict is given.
        QTest::newRow("denied, key expired") << true << "denied" << "Session Expired" << "expired" << false;
        QTest::newRow("denied, key still valid") << false << "denied" << "Terminal Unavailable" << "none" << false;
        // The connection was made but closed without a key; this marks the session expired even
        // though the key has a day left.
        QTest::newRow("another failure") << false << "closed" << "Refresh Failed" << "expired" << false;
        // The verdict stays the one the session check gave when the panel opened.
        QTest::newRow("no network: the key is not judged") << false << "offline" << "Network Problem" << "valid" << false;
    }

    void refresh()
    {
        QFETCH(bool, keyExpired);
        QFETCH(QString, reply);
        QFETCH(QString, title);
        QFETCH(QString, verdict);
        QFETCH(bool, keyReplaced);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // One minute past its expiry or a full day before it, both wide enough that the test's own
        // running time cannot change the outcome.
        const QString key = FakeWorldpay::makeLicenseKey(keyExpired ? now - 60 : now + 86'400);
        awaitTask(WorldpayStorage::saveWorldpayActive());
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(key));
        // The reply is scripted before the panel opens. The "offline" case has no branch here,
        // because its server is taken away later.
        if (reply == QLatin1String("key"))
            worldpay->setTimeline(FakeWorldpay::Exchange::refresh, {Step::newLicenseKey()});
        else if (reply == QLatin1String("denied"))
            worldpay->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
        else if (reply == QLatin1String("closed"))
            worldpay->setTimeline(FakeWorldpay::Exchange::refresh, {Step::close()});
        ControlPanelScreenState& panel = fixture.open();
        // Only after the panel has opened, so the verdict reached on opening exists and can be
        // seen to survive the failed refresh.
        if (reply == QLatin1String("offline"))
            worldpay.reset();
        // Gives back nothing to await, so the result sheet is taken as the sign that the refresh
        // has ended.
        panel.refreshWorldpayToken();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.topView(), QStringLiteral("WorldpayResultSheet.qml"), 10000);
        QCOMPARE(fixture.topProperties().value(QStringLiteral("title")).toString(), title);
        // Three outcomes in an optional: true is valid, false is expired, and empty means no
        // verdict.
        const std::optional<bool> valid = panel.providerState().worldpaySessionValid;
        QCOMPARE(valid ? (*valid ? QStringLiteral("valid") : QStringLiteral("expired")) : QStringLiteral("none"), verdict);
        const QString storedKey = awaitTask(WorldpayStorage::loadWorldpayLicenseKey()).value_or(QString());
        // Compares with the key the test stored, so a failed refresh must leave that key in place,
        // even an expired one.
        QCOMPARE(storedKey != key, keyReplaced);
        // A refresh that fails does not disconnect Worldpay: it stays the active provider, and no
        // report is sent.
        QVERIFY(awaitTask(WorldpayStorage::loadWorldpayActive()));
        QVERIFY(fixture.statusBodies().isEmpty());
        QCOMPARE(fixture.kiosk.nav->depth(), 3);
    }

    // Inside this class the name hides QObject::disconnect, so a call to that one would need its
    // class name in front.
    void disconnect()
    {
        awaitTask(WorldpayStorage::saveWorldpayActive());
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(QStringLiteral("some-key")));
        ControlPanelScreenState& panel = fixture.open();
        panel.disconnectWorldpay();
        // The call returns before the work is done, so the report is waited for first and the
        // panel's state after it.
        QTRY_COMPARE(fixture.statusBodies().size(), 1);
        // Disconnecting is reported as gateway "None" with an empty terminal id, not as "Worldpay"
        // with another status.
        COMPARE_JSON(fixture.statusBodies().first(), Json({{"gateway", "None"}, {"status", "Disconnected"}, {"terminal_id", ""}}));
        QTRY_VERIFY(!panel.providerState().worldpayActive);
        QVERIFY(!stored("worldpay_active") && !stored("worldpay_license_key"));
        // Worldpay is the last of the provider rows; its subtitle must offer registration again.
        QCOMPARE(panel.providerRows().last().toMap().value(QStringLiteral("subtitle")).toString(),
                 QStringLiteral("Tap to register with Worldpay"));
    }
};

QTEST_MAIN(TestPaymentIntegrations)
#include "tst_payment_integrations.moc"
