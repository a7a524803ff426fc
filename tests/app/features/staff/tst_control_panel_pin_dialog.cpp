/*
 * Exercises the staff PIN sheet's state object against a fake backend, from the first digit to the
 * result handed back by the navigator. showSheet() pushes a sheet route and builds a state tied to
 * it, type() feeds it digits, and openSheet() waits in the background and stores the result once
 * the route closes. Cases share the session storage, the KioskConfig permissions, the clock and
 * the navigator, so init() sets these up anew before each one. goOffline() takes the backend away,
 * so a case that still needs an online login does that first.
 */
#include "shell2_fixture.h"

#include "json_compare.h"
#include "unreachable_port.h"
#include "shell/routes.h"
#include "shell/inactivity_service.h"
#include "core/session/pin_lockout.h"
#include "features/staff/control_panel_pin_dialog.h"

#include <QDir>
#include <QDirIterator>
#include <QSignalSpy>

using namespace control_panel_pin_dialog;

class TestControlPanelPinDialog : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;
    // A PIN is checked by Argon2id, which a loaded machine can take seconds over.
    static constexpr int kCheckMs = 30000;

    // Stays invalid when a sheet is cancelled, which looks the same as a sheet still open;
    // sheetClosed is what tells the two apart.
    QVariant sheetResult;
    bool sheetClosed = false;
    QCoro::Task<> sheetTask;
    // Counted up by showSheet() for each sheet. The test object lives through all cases, so the
    // number goes on from one case to the next.
    int sheetGeneration = 0;

    // A sheet left open by the previous case closes when the next one starts; its end is not this
    // case's.
    QCoro::Task<> openSheet(bool verifyOnline, int generation)
    {
        const QVariant result = co_await kiosk.nav->push(pinSheetRoute(QStringLiteral("Kiosk"), verifyOnline));
        // If the last case left sheet 1 open and this one opened sheet 2, the first coroutine
        // wakes with 1 against 2 and leaves before it writes. Otherwise sheetClosed would turn
        // true with the current sheet still open.
        if (generation != sheetGeneration)
            co_return;
        sheetResult = result;
        sheetClosed = true;
    }

    // The sheet's state on a route of its own, as the view makes it.
    std::unique_ptr<ControlPanelPinDialogState> showSheet(bool verifyOnline = true)
    {
        // Cleared before the push, so that a second sheet in the same case cannot pass on the
        // first one's result.
        sheetClosed = false;
        sheetResult = {};
        sheetTask = openSheet(verifyOnline, ++sheetGeneration);
        auto state = std::make_unique<ControlPanelPinDialogState>();
        // Read straight after the push, while the new sheet is the top route; anything pushed in
        // between would tie the state to the wrong route.
        state->setProperty("routeId", kiosk.nav->topRouteId());
        state->setProperty("verifyOnline", verifyOnline);
        return state;
    }

    // Appends one key at a time to whatever the field holds by then, as a keypad would. Setting
    // the whole text at once would skip the steps in between, where the fourth digit submits and a
    // further one is dropped.
    static void type(ControlPanelPinDialogState& state, const QString& keys)
    {
        for (const QChar key : keys)
            state.pinController()->setText(state.pinController()->text() + key);
    }

    // Offline: every request fails before it reaches the backend, at a port held closed (the stopped
    // backend's own could go to another test's server meanwhile).
    void goOffline()
    {
        // Taken before the reset, since the origin belongs to the backend object. Only the port
        // changes; scheme and host stay as they were.
        QUrl origin = kiosk.backend->origin();
        kiosk.backend.reset();
        origin.setPort(unreachablePort());
        qputenv("KIOSK_BACKEND_URL", origin.toString().toUtf8());
    }

    // The flag is set when the whole staff entry has returned, after its last screen closed. It is
    // a reference to the case's local variable, so a case waits for it before it ends.
    static QCoro::Task<> startStaffEntry(QObject* caller, bool& done)
    {
        co_await showControlPanelPin(caller);
        done = true;
    }

    // A new process: nothing in memory, the session read back from its file.
    static bool restart()
    {
        // The bytes are set aside before clear() and written back after it, so the next load finds
        // the old session whatever clear() did to the file.
        QFile file(KioskStorage::_filePath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray saved = file.readAll();
        file.close();
        awaitTask(KioskStorage::clear());
        // A short write counts as a failure. The QFile still buffers at this point and flushes
        // when it is destroyed on return, before the caller goes on.
        return file.open(QIODevice::WriteOnly) && file.write(saved) == saved.size();
    }

    // Joins the contents of all readable files under the PUBLIC folder, so a PIN written to some
    // file other than the session's is found too. Latin-1 maps each byte to one character, which
    // keeps digits intact even in binary files.
    static QString sessionFileText()
    {
        QString text;
        QDirIterator files(qEnvironmentVariable("PUBLIC"), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromLatin1(file.readAll());
        }
        return text;
    }

private slots:
    void init()
    {
        kiosk.start();
        // The offline checks wait out a request's retry: twenty times fast, which loopback requests
        // still take in time.
        Clock::setTimeScale(20);
        kiosk.enrol();
        // Leaves a single route on the stack, which is why a dialog on top of it makes a depth of
        // 2.
        kiosk.nav->replaceAll(Routes::home(Json::object()));
        // Starting from the admin map means that a staff login which failed to replace it would
        // show in the permissions.
        KioskConfig::setPermissions(defaultPermissions(QStringLiteral("admin")));
    }

    void cleanup() { kiosk.finish(); }

    void theFourthDigitSubmitsAndAFifthIsDropped()
    {
        auto state = showSheet();
        type(*state, QStringLiteral("12"));
        QCOMPARE(state->pin(), QStringLiteral("12"));
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("control-panel/auth")).isEmpty());
        // On top of "12" this gives "123", then "1234", which submits, and then "12345", which is
        // cut back to "1234". The single request counted below shows that the fifth key did not
        // submit again.
        type(*state, QStringLiteral("345"));
        QCOMPARE(state->pinController()->text(), QStringLiteral("1234"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetClosed, kCheckMs);
        QCOMPARE(sheetResult, QVariant(true));
        const QList<FakeHttpRequest> sent = kiosk.backend->requestsTo(QStringLiteral("control-panel/auth"));
        QCOMPARE(sent.size(), 1);
        // No case code set a role here, so "admin" is the state's own starting role.
        COMPARE_JSON(sent.first().json, Json({{"pin", "1234"}, {"role", "admin"}}));
    }

    void submitWithFewerDigitsAsksForAll()
    {
        auto state = showSheet();
        type(*state, QStringLiteral("12"));
        state->submit();
        QCOMPARE(state->errorText(), QStringLiteral("Please enter all 4 digits"));
        // The digits stay for the user to complete, unlike after a wrong PIN, which empties the
        // field.
        QCOMPARE(state->pin(), QStringLiteral("12"));
    }

    void anOnlineSuccessKeepsOnlyAHashAndWorksOfflineLater()
    {
        auto state = showSheet();
        state->setRole(QStringLiteral("staff"));
        type(*state, QStringLiteral("5678"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetClosed, kCheckMs);
        QCOMPARE(sheetResult, QVariant(true));
        const std::optional<QString> stored = awaitTask(KioskStorage::loadStaffPin());
        // The check that something is stored comes first: with nothing stored, the search for the
        // plain digits would prove nothing.
        QVERIFY(stored && !stored->contains(QStringLiteral("5678")));
        QVERIFY(!sessionFileText().contains(QStringLiteral("5678")));
        // The demo's staff permissions come from the reply.
        COMPARE_JSON(KioskConfig::permissions().value("reports", Json()), Json(false));

        // The backend goes only after the first login has stored its hash, so the second sheet has
        // nothing but that hash to accept 5678 by.
        goOffline();
        auto offline = showSheet();
        offline->setRole(QStringLiteral("staff"));
        type(*offline, QStringLiteral("5678"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetClosed, kCheckMs);
        QCOMPARE(sheetResult, QVariant(true));
    }

    void aRefusalIsFinalEvenWhileFlaggedOffline()
    {
        // The stored hash matches the PIN typed below, so a fall back to the offline check would
        // accept it. The backend is still up and refuses it, and that answer has to win over both
        // the hash and the offline flag.
        awaitTask(KioskStorage::saveAdminPin(QStringLiteral("9999")));
        KioskConfig::setInternetOffline(true);
        auto state = showSheet();
        type(*state, QStringLiteral("9999"));
        // Both conditions are needed: an idle sheet is not submitting either, so the error text is
        // what shows that the check has run.
        QTRY_VERIFY_WITH_TIMEOUT(!state->submitting() && !state->errorText().isEmpty(), kCheckMs);
        QCOMPARE(state->errorText(), QStringLiteral("Invalid PIN. Please try again."));
        QCOMPARE(state->pin(), QString());
        QCOMPARE(state->pinController()->text(), QString());
        QVERIFY(!sheetClosed);
    }

    void offlineChecksTheStoredHashByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("error");
        const QString adminText = QStringLiteral("Incorrect PIN.\nNo internet – use the last Admin PIN\nyou logged in with online.");
        const QString staffText = QStringLiteral("Incorrect PIN.\nNo internet – use the last Staff PIN\nyou logged in with online.");
        QTest::newRow("admin match") << "admin" << "1111" << true << "";
        QTest::newRow("admin mismatch") << "admin" << "1112" << false << adminText;
        // Only an admin PIN is stored by the test, so 1111 is right for one role and wrong for the
        // other.
        QTest::newRow("the other role's PIN fails") << "staff" << "1111" << false << staffText;
    }

    void offlineChecksTheStoredHashByRole()
    {
        QFETCH(QString, role);
        QFETCH(QString, entered);
        QFETCH(bool, accepted);
        QFETCH(QString, error);
        awaitTask(KioskStorage::saveAdminPin(QStringLiteral("1111")));
        goOffline();
        auto state = showSheet();
        state->setRole(role);
        type(*state, entered);
        // For a refused PIN sheetClosed is false from the start and the next comparison would pass
        // at once, so the end of the check is waited for first.
        QTRY_VERIFY_WITH_TIMEOUT(!state->submitting(), kCheckMs);
        QTRY_COMPARE_WITH_TIMEOUT(sheetClosed, accepted, kCheckMs);
        QCOMPARE(state->errorText(), error);
        if (!accepted)
            QCOMPARE(state->pin(), QString());
    }

    // After five wrong PINs in a row the sheet says how long to wait and checks nothing meanwhile,
    // a restart changes nothing, and the right PIN after the wait ends it.
    void offlineTriesWaitAfterFiveWrongPins()
    {
        awaitTask(KioskStorage::saveAdminPin(QStringLiteral("1111")));
        const QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
        // Practically stops the clock: thirty real seconds move it by thirty nanoseconds. The
        // waits below then depend on setNow() alone and not on how long the hashing takes.
        Clock::setTimeScale(1e-9);
        Clock::setNow(start);
        // Stops one short of freeTries: with five, it notes four wrong PINs, and the one typed
        // into the sheet below is the fifth.
        for (int wrong = 1; wrong < PinLockout::freeTries; ++wrong)
            awaitTask(PinLockout::noteWrongPin());
        auto state = showSheet(false);
        // Captures the state by reference, so after the restart it types into the new sheet. A
        // check that runs out of time returns a text that matches no expected message.
        const auto tryPin = [&](const QString& pin) {
            type(*state, pin);
            return QTest::qWaitFor([&] { return !state->submitting(); }, kCheckMs) ? state->errorText() : QStringLiteral("still checking");
        };
        QCOMPARE(tryPin(QStringLiteral("2222")), QStringLiteral("Too many incorrect PINs.\nTry again in 30 seconds."));

        QVERIFY(restart());
        state = showSheet(false);
        // Twenty of the thirty seconds are over, which leaves ten. Even the right PIN is turned
        // away until they have passed.
        Clock::setNow(start.addSecs(20));
        QCOMPARE(tryPin(QStringLiteral("1111")), QStringLiteral("Too many incorrect PINs.\nTry again in 10 seconds."));
        QVERIFY(!sheetClosed);
        // The first wait has just run out, so this PIN is really checked. Being wrong, it starts a
        // wait of a minute, from second 30 to second 90, where the right PIN goes in.
        Clock::setNow(start.addSecs(30));
        QCOMPARE(tryPin(QStringLiteral("2222")), QStringLiteral("Too many incorrect PINs.\nTry again in 1 minute."));
        Clock::setNow(start.addSecs(90));
        type(*state, QStringLiteral("1111"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetClosed, kCheckMs);
        QCOMPARE(sheetResult, QVariant(true));
        QCOMPARE(awaitTask(PinLockout::remaining()), Clock::Duration(0));
    }

    void offlineWithoutStoredPermissionsUsesTheRoleDefaults()
    {
        // Takes the stored staff permissions away, so the login has only the role's defaults to
        // fall back on.
        awaitTask(KioskStorage::update([](std::optional<Json>& session) { session->erase("staff_permissions"); }));
        awaitTask(KioskStorage::saveStaffPin(QStringLiteral("2222")));
        goOffline();
        auto state = showSheet();
        state->setRole(QStringLiteral("staff"));
        type(*state, QStringLiteral("2222"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetClosed, kCheckMs);
        COMPARE_JSON(KioskConfig::permissions(), defaultPermissions(QStringLiteral("staff")));
        COMPARE_JSON(KioskConfig::permissions().value("orders", Json()), Json(true));
        COMPARE_JSON(KioskConfig::permissions().value("printer_setup", Json()), Json(false));
    }

    void aStaffLoginNeverKeepsAdminRights()
    {
        // The reply names the role but no permissions, so the admin map set in init() would
        // survive if the login did not replace it.
        kiosk.answerNext(QStringLiteral("control-panel/auth"), 200, R"({"success":true,"data":{"role":"staff"}})");
        auto state = showSheet();
        state->setRole(QStringLiteral("staff"));
        type(*state, QStringLiteral("5678"));
        QTRY_VERIFY_WITH_TIMEOUT(sheetClosed, kCheckMs);
        COMPARE_JSON(KioskConfig::permissions().value("deactivate_kiosk", Json()), Json(false));
    }

    void theReplyPermissionsReplaceTheMap_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<QByteArray>("map");
        QTest::newRow("an empty list allows everything")
            << QByteArray("[]")
            << QByteArray(R"({"printer_setup":true,"order_logs":true,"orders":true,"reports":true,"updates":true,"item_management":true,"payment_integration":true,"deactivate_kiosk":true})");
        // A list is spread over the eight known names: "orders" becomes true, the other seven
        // false, and "unknown" is dropped.
        QTest::newRow("a list allows only its names")
            << QByteArray(R"(["orders","unknown"])")
            << QByteArray(R"({"printer_setup":false,"order_logs":false,"orders":true,"reports":false,"updates":false,"item_management":false,"payment_integration":false,"deactivate_kiosk":false})");
        // A map is not filled up with missing names. Its values are turned into booleans: "1",
        // "true" and 1.0 give true, 0 gives false.
        QTest::newRow("a map keeps its own names")
            << QByteArray(R"({"reports":"1","orders":0,"updates":"true","item_management":1.0})")
            << QByteArray(R"({"reports":true,"orders":false,"updates":true,"item_management":true})");
    }

    void theReplyPermissionsReplaceTheMap()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(QByteArray, map);
        COMPARE_JSON(parsePermissions(Json::parse(permissions.toStdString())), Json::parse(map.toStdString()));
    }

    void theLoggedReplyHoldsNoSecret()
    {
        // Secrets sit at the top, in a nested object and inside an array, in mixed case and as
        // parts of longer names. Their keys are removed entirely rather than blanked, while plain
        // neighbours such as "name" and "id" stay.
        const Json reply = Json::parse(R"({"role":"admin","access_token":"t","Pin_hash":"h",
            "kiosk":{"apiKey":"k","name":"Front","users":[{"password":"p","id":1}]},"client_secret":"s"})");
        COMPARE_JSON(redacted(reply), Json::parse(R"({"role":"admin","kiosk":{"name":"Front","users":[{"id":1}]}})"));
    }

    void cancelClosesWithoutResultAndChangesNothing()
    {
        auto state = showSheet();
        const Json before = KioskConfig::permissions();
        state->cancel();
        QTRY_VERIFY(sheetClosed);
        QVERIFY(!sheetResult.isValid());
        COMPARE_JSON(KioskConfig::permissions(), before);
    }

    void aKioskWithoutTokenShowsNotActivated()
    {
        // Two spaces instead of an empty token: a blank one has to count as none.
        awaitTask(KioskStorage::update([](std::optional<Json>& session) { (*session)["data"]["token"] = "  "; }));
        QObject caller;
        bool done = false;
        QCoro::Task<> running = startStaffEntry(&caller, done);
        QTRY_COMPARE(kiosk.nav->depth(), 2);
        QVERIFY(kiosk.nav->top()->source.toString().endsWith(QStringLiteral("KioskNotActivatedDialog.qml")));
        QVERIFY(ErrorHandler::bypassingOffline());
        // Stands for the dialog's activate button. The result makes the entry replace the whole
        // stack, hence the depth of 1 afterwards.
        kiosk.nav->pop(QStringLiteral("activate"));
        QTRY_VERIFY(done);
        QCOMPARE(kiosk.nav->currentScreenName(), Routes::activationName);
        QCOMPARE(kiosk.nav->depth(), 1);
        QVERIFY(!ErrorHandler::bypassingOffline());
    }

    void anAcceptedPinOpensThePanelWithTheIdleTimerPaused()
    {
        QObject caller;
        bool done = false;
        QCoro::Task<> running = startStaffEntry(&caller, done);
        QTRY_COMPARE(kiosk.nav->depth(), 2);
        QVERIFY(kiosk.nav->top()->source.toString().endsWith(QStringLiteral("ControlPanelPinSheet.qml")));
        // Hands back the sheet's success result directly, so no PIN is typed or checked in this
        // case.
        kiosk.nav->pop(true);
        QTRY_COMPARE(kiosk.nav->currentScreenName(), Routes::controlPanelName);
        QVERIFY(!InactivityService::instance()->active());
        // The entry returns only when the panel closes, and only then lets the offline overlay
        // back in.
        kiosk.nav->pop();
        QTRY_VERIFY(done);
        QVERIFY(!ErrorHandler::bypassingOffline());
    }
};

QTEST_MAIN(TestControlPanelPinDialog)
#include "tst_control_panel_pin_dialog.moc"
