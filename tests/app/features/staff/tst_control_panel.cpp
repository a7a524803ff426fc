/*
 * Checks what staff see and can do in the control panel: which cards and sections appear, what the
 * back button does, what the payment provider rows say, and where the cards lead. Most tests first
 * set the permissions, the payment configuration and the saved provider state, and only then open
 * the panel through the fixture, because the panel loads that state on opening. Offline mode and
 * screen width are changed on the open panel, which has to follow. The row texts, terminal ids,
 * token dates and key mask are also tested directly, without a panel.
 */
#include "control_panel_fixture.h"

#include "features/staff/control_panel_cards.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "features/staff/payment_provider_rows.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/teya/teya_storage.h"
#include "payments/worldpay/worldpay_key_mask.h"
#include "payments/worldpay/worldpay_storage.h"
#include "shell/routes.h"

#include "fake_worldpay.h"

#include <QSignalSpy>

namespace {

// Keeps the order of the cards, and a card without a label adds an empty string, so a comparison
// with the expected list also catches wrong order and missing labels.
QStringList labelsOf(const QVariantList& cards)
{
    QStringList labels;
    for (const QVariant& card : cards)
        labels.append(card.toMap().value(QStringLiteral("label")).toString());
    return labels;
}

}  // namespace

// Permissions, connection state and storage are shared by the whole process, not held by the
// panel, so each test sets what it depends on before it opens one.
class TestControlPanel : public QObject
{
    Q_OBJECT

    ControlPanelFixture fixture;

    // The saved provider state the loaders read when the panel opens.
    void store(const QString& provider)
    {
        // The string is a list of words matched by substring, so "teyaActive teyaTerminal" does
        // two saves and "" does none. A new word must not contain an existing one, or it would
        // trigger both.
        if (provider.contains(QLatin1String("dojo")))
            awaitTask(DojoTerminalStore::save({{"id", "D-1"}, {"tid", "TID-1"}}));
        if (provider.contains(QLatin1String("teyaActive")))
            awaitTask(KioskStorage::saveTeyaActive(true));
        if (provider.contains(QLatin1String("teyaTerminal")))
            awaitTask(TeyaStorage::saveTeyaTerminal({{"terminal_id", "T-1"}, {"store_id", "S-1"}}));
        // Valid for an hour and renewable by a refresh token. This word and the two "RunOut" words
        // each save the sign-in, so a row uses at most one of them.
        if (provider.contains(QLatin1String("teyaDeviceLogin")))
            awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), 3600, QStringLiteral("refresh")));
        // A lifetime of 0 s makes the token run out as it is saved. What sets this apart from
        // teyaTokenRunOut is the recorded grant, which lets a new token be fetched without staff.
        if (provider.contains(QLatin1String("teyaClientGrantRunOut")))
            awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), 0, std::nullopt, QStringLiteral("client_credentials")));
        if (provider.contains(QLatin1String("teyaTokenRunOut")))
            awaitTask(TeyaStorage::saveTeyaAuth(false, QStringLiteral("access"), 0));
        // The active flag and the licence key are saved separately, which allows for the
        // half-finished state of a provider that is active but has no key.
        if (provider.contains(QLatin1String("worldpayActive")))
            awaitTask(WorldpayStorage::saveWorldpayActive());
        if (provider.contains(QLatin1String("worldpayKey")))
            awaitTask(WorldpayStorage::saveWorldpayLicenseKey(FakeWorldpay::makeLicenseKey(QDateTime::currentSecsSinceEpoch() + 86'400)));
    }

private slots:
    void init()
    {
        fixture.start();
        KioskConfig::setPermissions(control_panel_pin_dialog::defaultPermissions(QStringLiteral("admin")));
    }

    void cleanup()
    {
        // Put back before the fixture finishes, since tests narrow the permissions and the setting
        // would carry over.
        KioskConfig::setPermissions(control_panel_pin_dialog::defaultPermissions(QStringLiteral("admin")));
        fixture.finish();
    }

    void cards_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("change");  // permission=false, or a name to drop from the map
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("labels");

        const QStringList all{"Setup Kitchen\nPrinter", "Order Logs", "Reports", "Check for\nupdates", "Item\nManagement", "Orders"};
        // Only the label at index 4 differs: with two columns the card is wide enough for "Item
        // Management" on one line.
        QStringList twoColumns = all;
        twoColumns[4] = QStringLiteral("Item Management");
        // 600 is the first width with four columns and 599 the last with two, so these two rows
        // pin the boundary from both sides.
        QTest::newRow("admin at 600: four columns") << "admin" << "" << false << 600 << 4 << all;
        QTest::newRow("admin at 599: two columns, one-line item label") << "admin" << "" << false << 599 << 2 << twoColumns;
        QTest::newRow("staff offline defaults: order logs and orders")
            << "staff" << "" << false << 1080 << 4 << QStringList{"Order Logs", "Orders"};
        // Staff defaults hide Reports with an explicit false. Taking the name out of the map makes
        // the card appear, in its usual place between the other two: absent means allowed.
        QTest::newRow("a name missing from the map shows its card") << "staff" << "-reports" << false << 1080 << 4
                                                                    << QStringList{"Order Logs", "Reports", "Orders"};
        // mid(0, 5) is the full list without its last label, "Orders".
        QTest::newRow("a false name hides its card") << "admin" << "orders" << false << 1080 << 4 << all.mid(0, 5);
        // Offline replaces the whole set: Wi-Fi and exit are shown even to a role that may see
        // little else, as both help to get a kiosk back online.
        QTest::newRow("offline: two cards whatever the permissions")
            << "staff" << "" << true << 1080 << 4 << QStringList{"Wi-Fi Settings", "Exit Kiosk"};
        QTest::newRow("offline at 599 too") << "admin" << "" << true << 599 << 2 << QStringList{"Wi-Fi Settings", "Exit Kiosk"};
    }

    void cards()
    {
        QFETCH(QString, role);
        QFETCH(QString, change);
        QFETCH(bool, offline);
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(QStringList, labels);
        Json permissions = control_panel_pin_dialog::defaultPermissions(role);
        // "-reports" erases the name, while "orders" without the dash sets it to false. The two
        // are kept apart because the panel treats a missing name and a false one differently.
        if (change.startsWith(u'-'))
            permissions.erase(change.mid(1).toStdString());
        else if (!change.isEmpty())
            permissions[change.toStdString()] = false;
        KioskConfig::setPermissions(permissions);
        ControlPanelScreenState& panel = fixture.open();
        // Set after opening, so the cards have to change on a panel that is already showing.
        KioskConfig::setInternetOffline(offline);
        panel.setProperty("screenWidth", width);
        QCOMPARE(panel.columns(), columns);
        QCOMPARE(labelsOf(panel.cards()), labels);
    }

    void noCardPermissionLeavesNoCard()
    {
        Json permissions = control_panel_pin_dialog::defaultPermissions(QStringLiteral("admin"));
        // These are the six card permissions only. The names behind the integrations and
        // deactivate sections keep their admin defaults, so both sections must survive an empty
        // card list.
        for (const char* name : {"printer_setup", "order_logs", "orders", "reports", "updates", "item_management"})
            permissions[name] = false;
        KioskConfig::setPermissions(permissions);
        fixture.configureCardPayments();
        ControlPanelScreenState& panel = fixture.open();
        QVERIFY(panel.cards().isEmpty());
        QVERIFY(panel.integrationsShown());
        QVERIFY(panel.deactivateShown());
    }

    void sections_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("onlinePayments");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("integrations");
        QTest::addColumn<bool>("deactivate");

        // Read against the rows below: integrations need the permission, a card payment method and
        // a connection, while deactivate needs just the permission and the connection.
        QTest::newRow("admin online with card payment") << "admin" << true << false << true << true;
        QTest::newRow("admin without card payment") << "admin" << false << false << false << true;
        QTest::newRow("staff defaults") << "staff" << true << false << false << false;
        QTest::newRow("admin offline") << "admin" << true << true << false << false;
    }

    void sections()
    {
        QFETCH(QString, role);
        QFETCH(bool, onlinePayments);
        QFETCH(bool, offline);
        QFETCH(bool, integrations);
        QFETCH(bool, deactivate);
        KioskConfig::setPermissions(control_panel_pin_dialog::defaultPermissions(role));
        if (onlinePayments)
            fixture.configureCardPayments();
        ControlPanelScreenState& panel = fixture.open();
        // Attached after opening, so changes reported during loading are not counted.
        QSignalSpy rebuilt(&panel, &ControlPanelScreenState::changed);
        KioskConfig::setInternetOffline(offline);
        // Going offline must announce a change. Setting the state to online when it already is
        // must announce none, so the spy stays empty in the rows that are not offline.
        QCOMPARE(rebuilt.isEmpty(), !offline);
        QCOMPARE(panel.integrationsShown(), integrations);
        QCOMPARE(panel.deactivateShown(), deactivate);
        QCOMPARE(panel.offline(), offline);
        // The panel keeps the overlay away while it lives, and only then.
        QVERIFY(ErrorHandler::bypassingOffline());
        // Destroys the panel, so the reference above is dead from here on and only the global
        // state may be asked.
        fixture.panel.reset();
        QVERIFY(!ErrorHandler::bypassingOffline());
    }

    void backRule_data()
    {
        QTest::addColumn<bool>("setupMode");
        QTest::addColumn<bool>("onlinePayments");
        QTest::addColumn<bool>("integrationPermission");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("outcome");  // "closed", "home" or "sheet"

        // Leaving is held up only when card payment is offered, the role may set it up, and no
        // provider is ready. The next rows lift one of these conditions at a time and the panel
        // closes.
        QTest::newRow("by PIN, card payment, nothing set up") << false << true << true << "" << "sheet";
        QTest::newRow("by PIN, card payment, Teya set up") << false << true << true << "teyaActive teyaTerminal" << "closed";
        QTest::newRow("by PIN, no card payment") << false << false << true << "" << "closed";
        QTest::newRow("by PIN, no integration permission") << false << true << false << "" << "closed";
        // Half a set-up does not count: an active provider without its key, or without its
        // terminal, still leads to the sheet.
        QTest::newRow("by PIN, Worldpay active without key") << false << true << true << "worldpayActive" << "sheet";
        QTest::newRow("by PIN, Worldpay with key") << false << true << true << "worldpayActive worldpayKey" << "closed";
        QTest::newRow("by PIN, Teya active without terminal") << false << true << true << "teyaActive" << "sheet";
        QTest::newRow("setup, nothing set up") << true << true << true << "" << "sheet";
        // The same missing permission lets staff who came by PIN leave, but not someone in setup
        // mode.
        QTest::newRow("setup, permissions not consulted") << true << true << false << "" << "sheet";
        // In setup mode a ready provider leads on to the home screen, whereas by PIN the panel
        // merely closes over what was there before.
        QTest::newRow("setup, Dojo terminal and key") << true << true << true << "dojo" << "home";
        QTest::newRow("setup, Worldpay active without key") << true << true << true << "worldpayActive" << "sheet";
        QTest::newRow("setup, Worldpay with key") << true << true << true << "worldpayActive worldpayKey" << "home";
    }

    void backRule()
    {
        QFETCH(bool, setupMode);
        QFETCH(bool, onlinePayments);
        QFETCH(bool, integrationPermission);
        QFETCH(QString, stored);
        QFETCH(QString, outcome);
        if (onlinePayments)
            fixture.configureCardPayments();
        Json permissions = control_panel_pin_dialog::defaultPermissions(QStringLiteral("admin"));
        permissions["payment_integration"] = integrationPermission;
        KioskConfig::setPermissions(permissions);
        store(stored);
        ControlPanelScreenState& panel = fixture.open(setupMode);

        bool done = false;
        // The lambda needs a name that lives as long as the task: its captures belong to the
        // lambda object, and the coroutine still uses them after it is resumed.
        const auto back = [&]() -> QCoro::Task<> {
            co_await panel._handleBack();
            done = true;
        };
        QCoro::Task<> running = back();
        if (outcome == QLatin1String("sheet")) {
            // Visible without waiting, because the task runs straight on to the sheet. It is then
            // suspended there, hence done must still be false.
            QCOMPARE(fixture.topView(), QStringLiteral("PaymentRequiredSheet.qml"));
            QVERIFY(!done);
            // Closing the sheet ends the back action but does not leave: the panel has to be there
            // still, or staff could get past the requirement by dismissing the sheet.
            QVERIFY(fixture.closeTop());
            QTRY_VERIFY(done);
            QVERIFY(fixture.kiosk.nav->hasRoute(fixture.panelRouteId));
        } else if (outcome == QLatin1String("closed")) {
            QTRY_VERIFY(done);
            QVERIFY(!fixture.kiosk.nav->hasRoute(fixture.panelRouteId));
        } else {
            // Setup clears the way behind it: home is the only route left, so there is no panel to
            // go back to.
            QTRY_VERIFY(done);
            QCOMPARE(fixture.kiosk.nav->topRouteName(), Routes::homeName);
            QCOMPARE(fixture.kiosk.nav->depth(), 1);
        }
    }

    // Both the terminal and the credentials, in and out of setup mode.
    void providerConfigured_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("credentialGone");  // a test credential left out; none: live credentials
        QTest::addColumn<bool>("configured");

        QTest::newRow("Dojo terminal and key") << "dojo" << "" << true;
        // The terminal remains saved and only the key is missing, which shows that a saved
        // terminal alone is not enough.
        QTest::newRow("Dojo terminal without key") << "dojo" << "dojo_api_key" << false;
        QTest::newRow("Teya active with terminal and client id") << "teyaActive teyaTerminal" << "" << true;
        QTest::newRow("Teya active with terminal, no client id") << "teyaActive teyaTerminal" << "teya_client_id" << false;
        // A saved terminal does not count while its provider is not marked active.
        QTest::newRow("Teya terminal, not active") << "teyaTerminal" << "" << false;
        QTest::newRow("Worldpay with key") << "worldpayActive worldpayKey" << "" << true;
        QTest::newRow("Worldpay without key") << "worldpayActive" << "" << false;
        QTest::newRow("nothing") << "" << "" << false;
    }

    void providerConfigured()
    {
        QFETCH(QString, stored);
        QFETCH(QString, credentialGone);
        QFETCH(bool, configured);
        fixture.configureCardPayments();
        // Comes after the general configuration because it replaces the credentials that one has
        // set.
        if (!credentialGone.isEmpty())
            fixture.configureTestPaymentsWithout(credentialGone);
        store(stored);
        // The answer must be the same in both modes; only what the back button makes of it
        // differs.
        for (const bool setupMode : {false, true}) {
            ControlPanelScreenState& panel = fixture.open(setupMode);
            QCOMPARE(panel._hasAnyPaymentConfigured(), configured);
            // Takes this round's panel off the navigator before the next one is opened from the
            // same saved state.
            fixture.kiosk.nav->popRoute(fixture.panelRouteId);
        }
    }

    void rows_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("subtitles");

        QTest::newRow("nothing set up")
            << "" << QStringList{"Tap to select a Dojo terminal", "Tap to select a Teya terminal", "Tap to register with Worldpay"};
        QTest::newRow("Dojo") << "dojo" << QStringList{"TID: TID-1", "Tap to select a Teya terminal", "Tap to register with Worldpay"};
        // Active alone changes nothing in this row; without a terminal it still invites staff to
        // choose one.
        QTest::newRow("Teya active without terminal")
            << "teyaActive" << QStringList{"Tap to select a Dojo terminal", "Tap to select a Teya terminal", "Tap to register with Worldpay"};
        // The row and _hasAnyPaymentConfigured() answer different questions. This subtitle follows
        // the active flag, while providerConfigured() expects false for the same saved state
        // because the key is missing.
        QTest::newRow("Worldpay active without key")
            << "worldpayActive" << QStringList{"Tap to select a Dojo terminal", "Tap to select a Teya terminal", "Registered & ready"};
        // The terminal is named only when the sign-in is usable or can be renewed; with the same
        // terminal and no such sign-in, the rows further down ask for a new set-up.
        QTest::newRow("Teya signed in") << "teyaActive teyaTerminal teyaDeviceLogin"
                                        << QStringList{"Tap to select a Dojo terminal", "Terminal: T-1", "Tap to register with Worldpay"};
        QTest::newRow("Teya's own grant run out: the grant renews it")
            << "teyaActive teyaTerminal teyaClientGrantRunOut"
            << QStringList{"Tap to select a Dojo terminal", "Terminal: T-1", "Tap to register with Worldpay"};
        // Teya ended the session and would not renew it (the sign-in was forgotten), or the token ran
        // out with nothing to renew it: staff must set Teya up again.
        QTest::newRow("Teya signed out") << "teyaActive teyaTerminal"
                                         << QStringList{"Tap to select a Dojo terminal", "Session expired \u2014 tap to set up again",
                                                        "Tap to register with Worldpay"};
        QTest::newRow("Teya's token run out, nothing to renew it")
            << "teyaActive teyaTerminal teyaTokenRunOut"
            << QStringList{"Tap to select a Dojo terminal", "Session expired \u2014 tap to set up again", "Tap to register with Worldpay"};
    }

    void rows()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, subtitles);
        fixture.configureCardPayments();
        store(stored);
        ControlPanelScreenState& panel = fixture.open();
        QStringList shown;
        for (const QVariant& row : panel.providerRows())
            shown.append(row.toMap().value(QStringLiteral("subtitle")).toString());
        QCOMPARE(shown, subtitles);
    }

    void rowsFollowTheListedProvidersInAFixedOrder()
    {
        // The list is deliberately out of order and holds a method that is no card provider. Cash
        // gets no row, and dojo comes before worldpay whatever the configured order.
        fixture.configure([](Json& k) { k["payment_methods"] = ControlPanelFixture::onlinePayments({"worldpay", "dojo", "cash"}); });
        ControlPanelScreenState& panel = fixture.open();
        QStringList providers;
        for (const QVariant& row : panel.providerRows())
            providers.append(row.toMap().value(QStringLiteral("provider")).toString());
        QCOMPARE(providers, (QStringList{"dojo", "worldpay"}));
    }

    void dojoDetails_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QStringList>("details");

        // The nested tid P-9 wins over the outer X, and terminalId TM-1 wins over id D-1.
        QTest::newRow("properties tid first") << R"({"id":"D-1","terminalId":"TM-1","tid":"X","properties":{"tid":"P-9"}})"
                                              << "TID: P-9" << QStringList{"Terminal ID: TM-1", "TID: P-9"};
        // With no tid the subtitle says "Configured" while the detail line shows a dash. The
        // terminal id falls back to id, and to a dash when that is missing as well.
        QTest::newRow("no tid anywhere") << R"({"id":"D-1"})" << "TID: Configured" << QStringList{"Terminal ID: D-1", "TID: \u2014"};
        QTest::newRow("no id at all") << R"({"name":"Till"})" << "TID: Configured" << QStringList{"Terminal ID: \u2014", "TID: \u2014"};
    }

    void dojoDetails()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, subtitle);
        QFETCH(QStringList, details);
        payment_provider_rows::ProviderState state;
        state.dojoTerminal = Json::parse(terminal.toStdString());
        // Called with a state built by hand, so neither storage nor the panel plays a part.
        // Exactly one provider is listed, which makes first() its row.
        const QVariantMap row = payment_provider_rows::rows(state, {QStringLiteral("dojo")}, QDateTime::currentDateTime()).first().toMap();
        QCOMPARE(row.value(QStringLiteral("subtitle")).toString(), subtitle);
        QCOMPARE(row.value(QStringLiteral("details")).toStringList(), details);
        QCOMPARE(row.value(QStringLiteral("badge")).toString(), QStringLiteral("Active"));
    }

    void reportedTerminalId_data()
    {
        QTest::addColumn<QString>("terminal");
        QTest::addColumn<QString>("reported");

        // Each row drops the name that won before, so together they give the order tid,
        // terminal_id, id.
        QTest::newRow("tid first") << R"({"id":"C","terminal_id":"B","tid":"A"})" << "A";
        QTest::newRow("then terminal_id") << R"({"id":"C","terminal_id":"B"})" << "B";
        // A numeric id has to come out as the text "42" and not be skipped for its type.
        QTest::newRow("then id, as text") << R"({"id":42})" << "42";
        QTest::newRow("a Dojo terminal with terminalId only") << R"({"terminalId":"TM-7"})" << "TM-7";
        // A name is no substitute for an id; the result is empty.
        QTest::newRow("none") << R"({"name":"Till"})" << "";
    }

    void reportedTerminalId()
    {
        QFETCH(QString, terminal);
        QFETCH(QString, reported);
        QCOMPARE(payment_provider_rows::reportedTerminalId(Json::parse(terminal.toStdString())), reported);
    }

    void tokenValidity_data()
    {
        QTest::addColumn<qint64>("remainingSeconds");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("expired");

        // Whole days are counted by cutting off the rest: 47 h is 1.96 days and gives 1, with
        // "day" in the singular.
        QTest::newRow("1 day 23 hours: one more day") << qint64(47 * 3600) << "Token valid for 1 more day (expires " << false;
        // Less than a day left gives 0 and the plural, yet the token still counts as valid.
        QTest::newRow("23 hours: 0 more days") << qint64(23 * 3600) << "Token valid for 0 more days (expires " << false;
        // Three days and a minute, which the same cut brings down to 3.
        QTest::newRow("3 days") << qint64(3 * 86'400 + 60) << "Token valid for 3 more days (expires " << false;
        QTest::newRow("a minute ago") << qint64(-60) << "Token expired " << true;
    }

    void tokenValidity()
    {
        QFETCH(qint64, remainingSeconds);
        QFETCH(QString, start);
        QFETCH(bool, expired);
        const QDateTime now = QDateTime::currentDateTime();
        // Both times come from one reading of the clock, so the day count cannot shift while the
        // test runs.
        const QDateTime expiry = now.addSecs(remainingSeconds);
        const payment_provider_rows::TokenValidity validity = payment_provider_rows::tokenValidity(expiry, now);
        QVERIFY2(validity.text.startsWith(start), qPrintable(validity.text));
        QCOMPARE(validity.expired, expired);
        // A valid token shows the date alone, followed by the closing bracket. An expired one also
        // shows hour and minute, because it may have run out earlier the same day.
        const QString date = expiry.toString(QStringLiteral("yyyy-MM-dd"));
        if (expired)
            QCOMPARE(validity.text, start + expiry.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        else
            QCOMPARE(validity.text, start + date + u')');
    }

    void licenseKeyMask_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");

        // Always eight dots, whatever the length of the key, then its last four characters.
        QTest::newRow("twenty characters") << "ABCDEFGHIJKLMNOPQRST" << QString(8, QChar(0x2022)) + "QRST";
        // With four characters or fewer, showing the last four would show the whole key, so only
        // the dots remain.
        QTest::newRow("four characters") << "ABCD" << QString(8, QChar(0x2022));
        QTest::newRow("empty") << "" << QString(8, QChar(0x2022));
    }

    void licenseKeyMask()
    {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QCOMPARE(maskedLicenseKey(key), shown);
    }

    void worldpayRowShowsTheMaskedKeyAndTheSessionVerdict()
    {
        fixture.configureCardPayments();
        // Ran out a minute ago, so the key is present and well formed and only its date makes the
        // row report an expired session.
        const QString expiredKey = FakeWorldpay::makeLicenseKey(QDateTime::currentSecsSinceEpoch() - 60);
        awaitTask(WorldpayStorage::saveWorldpayActive());
        awaitTask(WorldpayStorage::saveWorldpayLicenseKey(expiredKey));
        ControlPanelScreenState& panel = fixture.open();
        // The providers have a fixed order and this one comes last when all three are listed.
        const QVariantMap row = panel.providerRows().last().toMap();
        QCOMPARE(row.value(QStringLiteral("subtitle")).toString(), QStringLiteral("Session expired \u2014 re-register needed"));
        QCOMPARE(row.value(QStringLiteral("badge")).toString(), QStringLiteral("Expired"));
        QCOMPARE(row.value(QStringLiteral("details")).toStringList(),
                 (QStringList{"POS ID: POS-1", "Terminal Ref: PP-1", "License Key: " + maskedLicenseKey(expiredKey)}));
        QVERIFY(row.value(QStringLiteral("tokenExpired")).toBool());
        // The details above were compared using the mask function itself, which would pass even if
        // it returned the key unchanged. This check does not depend on it.
        QVERIFY(!row.value(QStringLiteral("details")).toStringList().join(u' ').contains(expiredKey));
    }

    void printerSwitch()
    {
        awaitTask(KioskStorage::savePrinterSettings(true, QStringLiteral("192.168.1.50"), QStringLiteral("9101")));
        // Added by a direct edit, as the save call above has no argument for it. It stands for a
        // field the switch knows nothing about and must not lose.
        awaitTask(KioskStorage::update([](std::optional<Json>& session) { (*session)["printer"]["windows_printer_name"] = "EPSON"; }));
        ControlPanelScreenState& panel = fixture.open();
        QVERIFY(panel.printerEnabled());

        // Switching off needs no sheet: the panel shows it at once and storage follows, which is
        // why the stored value is polled for.
        panel.togglePrinter();
        QVERIFY(!panel.printerEnabled());
        QTRY_COMPARE(jsonText(fixture.session()->value("printer", Json()).value("enabled", Json())), QStringLiteral("false"));
        const Json printer = fixture.session()->value("printer", Json());
        // The texts include JSON quotes, so this also proves that the port is still a string and
        // has not become a number.
        QCOMPARE(jsonText(printer.value("ip", Json())), QStringLiteral("\"192.168.1.50\""));
        QCOMPARE(jsonText(printer.value("port", Json())), QStringLiteral("\"9101\""));
        QCOMPARE(jsonText(printer.value("windows_printer_name", Json())), QStringLiteral("\"EPSON\""));

        // Switching on goes through the set-up sheet only: on when it stored a printer switched on.
        panel.togglePrinter();
        QCOMPARE(fixture.topView(), QStringLiteral("KitchenPrinterSetupSheet.qml"));
        QCOMPARE(fixture.topProperties().value(QStringLiteral("printerEnabled")), QVariant(false));
        // Closed without a result, as when staff dismiss the sheet; the printer must stay off.
        QVERIFY(fixture.closeTop());
        // A fixed wait, because nothing is meant to change: a polling check would pass at once,
        // before the panel had handled the closing.
        QTest::qWait(20);
        QVERIFY(!panel.printerEnabled());
        panel.togglePrinter();
        QVERIFY(fixture.closeTop(true));
        QTRY_VERIFY(panel.printerEnabled());
        // The card opens the sheet too; stored switched off there, the switch follows.
        panel.tapCard(QStringLiteral("printer"));
        // The sheet is told the current state, now on, where it was told false when opened from
        // the switch.
        QCOMPARE(fixture.topProperties().value(QStringLiteral("printerEnabled")), QVariant(true));
        QVERIFY(fixture.closeTop(false));
        QTRY_VERIFY(!panel.printerEnabled());
    }

    void cardsOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QVariant>("ordersMode");

        // Both cards lead to the same screen, and ordersMode alone tells them apart, so it must be
        // passed explicitly even when it is false.
        QTest::newRow("order logs") << "orderLogs" << "OrderLogsScreen.qml" << QVariant(false);
        QTest::newRow("orders") << "orders" << "OrderLogsScreen.qml" << QVariant(true);
        // An invalid QVariant stands for a property that is not passed at all, which is different
        // from one passed as false.
        QTest::newRow("reports") << "reports" << "ReportsScreen.qml" << QVariant();
        QTest::newRow("item management") << "itemManagement" << "ItemManagementScreen.qml" << QVariant();
    }

    void cardsOpenTheirScreens()
    {
        QFETCH(QString, card);
        QFETCH(QString, view);
        QFETCH(QVariant, ordersMode);
        ControlPanelScreenState& panel = fixture.open();
        panel.tapCard(card);
        QTRY_COMPARE(fixture.topView(), view);
        // The screens are pushed without a route name, so code that looks for a route by name will
        // not find them.
        QCOMPARE(fixture.kiosk.nav->topRouteName(), Navigator::unknownRouteName);
        QCOMPARE(fixture.topProperties().value(QStringLiteral("accentColor")).value<QColor>(), KioskConfig::brandColor());
        QCOMPARE(fixture.topProperties().value(QStringLiteral("ordersMode")), ordersMode);
    }

    void theUpdateCardStartsTheCheck()
    {
        ControlPanelScreenState& panel = fixture.open();
        panel.tapCard(QStringLiteral("updates"));
        // Only the start is checked here: the card has to reach the checking dialog. What follows
        // from there belongs to the tests of the update itself.
        QTRY_COMPARE(Navigator::instance()->top()->source.fileName(), QStringLiteral("UpdateCheckingDialog.qml"));
    }
};

QTEST_MAIN(TestControlPanel)
#include "tst_control_panel.moc"
