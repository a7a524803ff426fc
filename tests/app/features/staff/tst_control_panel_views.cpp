/*
 * Opens the control panel through the navigator in a real root view and reads the result from the
 * item tree. A case first writes configuration and provider storage, then calls openPanel(), which
 * pushes the route and waits for the refresh and the fade. After that it finds items by name with
 * item(), shown() and text(), and acts on them with tap(). Storage is filled before the panel
 * opens, so the first form it shows already reflects it.
 */
#include "control_panel_fixture.h"

#include "core/base/clock.h"
#include "core/config/app_version.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/teya/teya_storage.h"
#include "payments/worldpay/worldpay_storage.h"
#include "shell/qml_registration.h"

#include "fake_worldpay.h"
#include "touch_view.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>

// The control panel in the root view, offscreen: its online, offline and setup forms, each provider
// section, the taps that reach the back rule and the printer switch, and a screenshot of each.
class TestControlPanelViews : public QObject
{
    Q_OBJECT

    ControlPanelFixture fixture;
    // Null outside init() and cleanup(); the helpers below use it unchecked, so they work only
    // within a case.
    std::unique_ptr<QQuickView> view;

    // Gives null for an item that is hidden as well as for one that does not exist, so a negative
    // check covers both.
    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }

    // Waits for the item, and if it has a "progress" property also until that reaches 1.0, so that
    // an opening animation is over before anything is tapped or photographed. Items without the
    // property count as shown once they are visible.
    bool shown(const QString& name)
    {
        if (!QTest::qWaitFor([&] { return item(name) != nullptr; }))
            return false;
        QQuickItem* found = item(name);
        return !found->property("progress").isValid()
               || QTest::qWaitFor([found] { return found->property("progress").toReal() == 1.0; });
    }

    // Does not wait for the item: a case makes sure beforehand that it is there. True means that
    // the touch was sent, not that anything reacted to it.
    bool tap(const QString& name)
    {
        QQuickItem* target = item(name);
        if (!target)
            return false;
        touch_view::tapCentre(view.get(), target);
        return true;
    }

    // The panel as the staff entry opens it, its loaders finished.
    void openPanel(bool setupMode = false)
    {
        const std::optional<Json> config = setupMode ? std::optional<Json>(Json::object()) : std::nullopt;
        // Read before the push. A refresh that ends before the wait below starts has then already
        // raised the count and is not missed.
        const int configs = KioskConfig::configUpdated();
        // The panel refreshes the configuration from the fake backend, which a loaded machine can
        // keep for longer than the request's time limit at twenty times speed: at real speed, and
        // waited for that long.
        Clock::setTimeScale(1);
        // Not awaited, because the task ends only when the panel closes again.
        QCoro::Task<QVariant> panel = fixture.kiosk.nav->push(Routes::controlPanel(setupMode, config));
        QVERIFY(shown(QStringLiteral("controlPanelScreen")));
        QVERIFY(QTest::qWaitFor([&] { return KioskConfig::configUpdated() > configs; }, 20000));
        Clock::setTimeScale(ControlPanelFixture::timeScale);
        // The route fades in over 300 ms and takes no touch before.
        QTest::qWait(400);
    }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), name); }

    // An absent item and an item without text both give an empty string.
    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

private slots:
    void initTestCase()
    {
        // The types have to be registered before any QML that imports them is loaded; once for the
        // whole run is enough.
        registerKioskQmlTypes();
        touch_view::loadKioskFonts();
        // A folder set from outside is kept; the one beside the test program is only the default.
        if (qEnvironmentVariableIsEmpty("KIOSK_SCREENSHOT_DIR")) {
            const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/control_panel");
            QDir().mkpath(folder);
            qputenv("KIOSK_SCREENSHOT_DIR", folder.toUtf8());
        }
    }

    void init()
    {
        // Makes a case fail on a warning that names a QML file, such as a broken binding. Qt Test
        // forgets the pattern after each test function, so it is set here each time, and before
        // the view loads so that its start counts too.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:")));
        fixture.start();
        KioskConfig::setPermissions(control_panel_pin_dialog::defaultPermissions(QStringLiteral("admin")));
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        // A quiet first route: the home screen's own requests would bring the kiosk back online.
        fixture.kiosk.nav->replaceAll({QStringLiteral("Stand-in"),
                                       QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                                           + QStringLiteral("/tests/app/features/checkout/FirstRouteStandIn.qml"))});
    }

    void cleanup()
    {
        // Closes the panel while the view and the fixture still exist. The view then goes before
        // the fixture, as its items read the state that the fixture tears down.
        fixture.kiosk.nav->popToFirst();
        view.reset();
        fixture.finish();
    }

    void online()
    {
        fixture.configureCardPayments();
        // The terminal id and the TID differ, so the subtitle checked below shows that the nested
        // "tid" is displayed and not "tmr_0001".
        awaitTask(DojoTerminalStore::save({{"id", "tmr_0001"}, {"terminalId", "tmr_0001"}, {"properties", {{"tid", "TID-4481"}}}}));
        openPanel();
        // The card's name is passed as the failure message, which tells which one of the six is
        // missing.
        for (const char* card : {"controlPanelCard_printer", "controlPanelCard_orderLogs", "controlPanelCard_reports",
                                 "controlPanelCard_updates", "controlPanelCard_itemManagement", "controlPanelCard_orders"})
            QVERIFY2(item(QString::fromLatin1(card)), card);
        QVERIFY(item(QStringLiteral("integrationsSection")));
        QVERIFY(item(QStringLiteral("deactivateKioskButton")));
        QCOMPARE(text(QStringLiteral("providerSubtitle_dojo")), QStringLiteral("TID: TID-4481"));
        QCOMPARE(text(QStringLiteral("staffHeaderName")), QString());
        screenshot(QStringLiteral("control_panel_online"));
    }

    // After an update the updater did not install, the update section below the cards says so, with
    // the version and the updater's reason.
    void lastUpdateNotInstalled()
    {
        // The running version is below the 1.3.0 named in the log, as it is when an update did not
        // go in.
        setAppVersion(QStringLiteral("1.2.0"));
        QTemporaryDir temp;
        QFile log(temp.filePath(QStringLiteral("kiosk_update.log")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        // The second line is a later entry that is not about the outcome. The notice must take
        // version and reason from the first and leave out the time stamps.
        log.write("[2026-03-02 09:14:05] Update to version 1.3.0 not installed: The new version closed before it showed its first "
                  "screen.\n[2026-03-02 09:14:06] Re-launched original app\n");
        log.close();
        const QByteArray temporaryFolder = qgetenv("TMPDIR");
        // Points the temporary folder at the test's own log just while the panel opens, and puts
        // the old value back before the checks.
        qputenv("TMPDIR", temp.path().toUtf8());
        openPanel();
        qputenv("TMPDIR", temporaryFolder);
        QVERIFY(item(QStringLiteral("updateSection")));
        QCOMPARE(text(QStringLiteral("updateNoticeTitle")), QStringLiteral("Last update not installed"));
        QCOMPARE(text(QStringLiteral("updateNoticeText")),
                 QStringLiteral("Version 1.3.0 was not installed. The new version closed before it showed its first screen."));
        screenshot(QStringLiteral("control_panel_update_not_installed"));
    }

    void offline()
    {
        fixture.configureCardPayments();
        // Opened while the backend is still there, since openPanel() waits for a configuration
        // refresh that could not arrive offline.
        openPanel();
        // The network goes: nothing in flight can bring the kiosk back online, not even a reply that
        // a slow machine hands over after the backend went.
        fixture.kiosk.backend.reset();
        const QObject networkDown;
        // Whenever the flag changes, it is set to offline again. The local object is the
        // connection's context, so the connection ends with the case and does not hold the next
        // one offline.
        connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, &networkDown,
                [] { KioskConfig::setInternetOffline(true); });
        KioskConfig::setInternetOffline(true);
        QVERIFY(shown(QStringLiteral("controlPanelCard_wifi")));
        QVERIFY(item(QStringLiteral("controlPanelCard_exit")));
        QVERIFY(!item(QStringLiteral("controlPanelCard_printer")));
        QVERIFY(!item(QStringLiteral("integrationsSection")));
        QVERIFY(!item(QStringLiteral("deactivateKioskButton")));
        // The panel keeps the offline overlay away.
        QVERIFY(!ErrorHandler::offlinePopupShowing());
        screenshot(QStringLiteral("control_panel_offline"));
        // Looked for again after the picture, to show that the panel was still in its offline form
        // when it was taken.
        QVERIFY(item(QStringLiteral("controlPanelCard_wifi")));
    }

    void twoColumnsBelow600()
    {
        // One pixel below the limit, and set before the panel opens so that it is laid out at this
        // width from the start.
        view->resize(599, 1200);
        openPanel();
        QQuickItem* printer = item(QStringLiteral("controlPanelCard_printer"));
        QQuickItem* orderLogs = item(QStringLiteral("controlPanelCard_orderLogs"));
        QQuickItem* reports = item(QStringLiteral("controlPanelCard_reports"));
        QVERIFY(printer && orderLogs && reports);
        QCOMPARE(printer->y(), orderLogs->y());
        // With two columns the third card starts a second row. A card's y is relative to its row,
        // so the rows' own positions are compared here, while the first two cards share a row and
        // compare directly.
        QVERIFY(reports->parentItem()->y() > printer->parentItem()->y());
        QCOMPARE(printer->height(), orderLogs->height());
        screenshot(QStringLiteral("control_panel_599"));
    }

    void setupModeBackShowsThePaymentRequiredSheet()
    {
        // Card payment is configured but no terminal has been set up, which is what makes back
        // show the sheet. Without this call back closes the panel, as the next case shows.
        fixture.configureCardPayments();
        openPanel(true);
        screenshot(QStringLiteral("control_panel_setup_mode"));
        QVERIFY(tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(shown(QStringLiteral("paymentRequiredSheet")));
        screenshot(QStringLiteral("control_panel_payment_required"));
        QVERIFY(tap(QStringLiteral("paymentRequiredGotIt")));
        QTRY_VERIFY(!item(QStringLiteral("paymentRequiredSheet")));
        // The button closes the sheet alone; staff stay in the panel.
        QVERIFY(item(QStringLiteral("controlPanelScreen")));
    }

    void backClosesThePanelWithoutCardPayment()
    {
        openPanel();
        QVERIFY(tap(QStringLiteral("staffHeaderBack")));
        QTRY_VERIFY(!item(QStringLiteral("controlPanelScreen")));
    }

    void theSwitchTurnsThePrinterOff()
    {
        // Stored as enabled, so that the tap turns the switch off rather than on.
        awaitTask(KioskStorage::savePrinterSettings(true, QStringLiteral("192.168.1.50"), QStringLiteral("9100")));
        openPanel();
        QQuickItem* knob = item(QStringLiteral("printerSwitchKnob"));
        QVERIFY(knob);
        QVERIFY(tap(QStringLiteral("printerSwitch")));
        // The knob slides to its off position, so its x is waited for. The saved setting is
        // checked as well, since the knob alone would not show that the change was stored.
        QTRY_COMPARE(knob->x(), 2.0);
        QTRY_COMPARE(jsonText(fixture.session()->value("printer", Json()).value("enabled", Json())), QStringLiteral("false"));
    }

    void providerSections()
    {
        fixture.configure([](Json& k) {
            k["payment_methods"] = ControlPanelFixture::onlinePayments({"dojo", "teya", "worldpay"});
            k["is_test_payment_enabled"] = true;
            k["integration"] = {{"worldpay_paypoint_ref", "PP-0042"}, {"worldpay_pos_id", "POS-7"}};
            k["test_payment_config"] = {{"teya_client_id", "teya-client"}, {"enabled_methods", {"dojo", "teya", "worldpay"}}};
        });
        awaitTask(KioskStorage::saveTeyaActive(true));
        // Teya gets a terminal and a valid sign-in while Dojo gets no terminal, so one screen
        // shows both a finished row and one that still asks for a choice.
        awaitTask(TeyaStorage::saveTeyaTerminal({{"terminal_id", "TT-2207"}, {"store_id", "ST-31"}}));
        awaitTask(TeyaStorage::saveTeyaAuth(true, QStringLiteral("access"), 3600, QStringLiteral("refresh")));
        openPanel();
        QVERIFY(item(QStringLiteral("testModeBanner")));
        QCOMPARE(text(QStringLiteral("providerSubtitle_teya")), QStringLiteral("Terminal: TT-2207"));
        QCOMPARE(text(QStringLiteral("providerSubtitle_dojo")), QStringLiteral("Tap to select a Dojo terminal"));
        screenshot(QStringLiteral("control_panel_teya_test_mode"));
    }

    // Teya ended the kiosk's session and would not renew it: the row asks staff for the set-up.
    void teyaSignedOut()
    {
        fixture.configureCardPayments();
        // Active and with a terminal, but no sign-in is saved, unlike in providerSections(). That
        // difference alone turns the subtitle from the terminal's id into the expired notice.
        awaitTask(KioskStorage::saveTeyaActive(true));
        awaitTask(TeyaStorage::saveTeyaTerminal({{"terminal_id", "TT-2207"}, {"store_id", "ST-31"}}));
        openPanel();
        QCOMPARE(text(QStringLiteral("providerSubtitle_teya")), QStringLiteral("Session expired \u2014 tap to set up again"));
        QCOMPARE(text(QStringLiteral("providerBadgeText_teya")), QStringLiteral("Expired"));
        screenshot(QStringLiteral("control_panel_teya_signed_out"));
    }

    void worldpaySection_data()
    {
        QTest::addColumn<qint64>("validSeconds");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("shot");

        // Three days and ten minutes: 259,200 + 600 = 259,800 seconds, so a slow run still leaves
        // three full days. The other row's key ran out an hour ago.
        QTest::newRow("registered") << qint64(3 * 86'400 + 600) << "Registered & ready" << "control_panel_worldpay";
        QTest::newRow("expired") << qint64(-3600) << "Session expired \u2014 re-register needed" << "control_panel_worldpay_expired";
    }

    void worldpaySection()
    {
        QFETCH(qint64, validSeconds);
        QFETCH(QString, subtitle);
        QFETCH(QString, shot);
        fixture.configureCardPayments();
        awaitTask(WorldpayStorage::saveWorldpayActive());
        // The key's end is counted from the system's time and not from the test clock, which runs
        // at another speed.
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(FakeWorldpay::makeLicenseKey(QDateTime::currentSecsSinceEpoch() + validSeconds)));
        openPanel();
        QCOMPARE(text(QStringLiteral("providerSubtitle_worldpay")), subtitle);
        // Both actions have to be there for the expired key too, since staff need them to register
        // again or to disconnect.
        QVERIFY(item(QStringLiteral("worldpayRefreshToken")));
        QVERIFY(item(QStringLiteral("worldpayDisconnect")));
        // Only checked for being there, as its wording differs between the two rows.
        QVERIFY(!text(QStringLiteral("worldpayTokenLine")).isEmpty());
        QQuickItem* row = item(QStringLiteral("providerRow_worldpay"));
        QVERIFY(row);
        // The row can lie below the visible part of the panel, so it is brought into view for the
        // picture.
        item_tree::scrollIntoView(item(QStringLiteral("controlPanelScroller")), row);
        screenshot(shot);
    }
};

QTEST_MAIN(TestControlPanelViews)
#include "tst_control_panel_views.moc"
