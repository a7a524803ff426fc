#include "support/card_provider.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"
#include "support/staff_road.h"

#include "escpos_decoder.h"
#include "item_tree.h"
#include "fake_dojo.h"
#include "fake_network_printer.h"
#include "fake_tls.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-STAFF-SETUP-DEVICE");
using Json = nlohmann::ordered_json;

bool typeOnKeys(KioskHarness& kiosk, const QString& keys)
{
    for (const QChar key : keys) {
        if (!kiosk.tap(QStringLiteral("key:") + key))
            return false;
    }
    return true;
}

QString textOf(KioskHarness& kiosk, const QString& objectName)
{
    QQuickItem* item = kiosk.find(objectName);
    return item ? item->property("text").toString() : QString();
}

// A customer pays by card from the payment step; true once the order is confirmed and the kiosk
// is back home.
bool paysByCard(KioskHarness& kiosk)
{
    return sheetShown(kiosk, QStringLiteral("paymentMethodsSheet"))
           && KioskHarness::showsText(kiosk.find(QStringLiteral("paymentOption:0")), QStringLiteral("Pay by Card"))
           && kiosk.tap(QStringLiteral("paymentOption:0")) && kiosk.waitForScreen(QStringLiteral("Order Confirmed"), 60000)
           && kiosk.tap(QStringLiteral("orderSuccessCountdown")) && kiosk.waitForScreen(QStringLiteral("Home Screen"));
}

bool teyaPagesShown(KioskHarness& kiosk)
{
    return kiosk.find(QStringLiteral("teyaSetupPage")) || kiosk.find(QStringLiteral("teyaStoreListPage"))
           || kiosk.find(QStringLiteral("teyaTerminalListPage"));
}

}  // namespace

// A shop that takes cards, on a kiosk where nothing is set up yet: staff unlock the panel with the
// PIN, set up the kitchen printer and the Dojo terminal and leave; the next customer pays by card
// and the kitchen gets its ticket.
class TestStaffSetup : public QObject
{
    Q_OBJECT

private slots:
    void staffSetUpThenACardOrder()
    {
        FakeDojo dojo;
        QVERIFY(dojo.listen(0, FakeTls::signedByAuthority()));
        qputenv("KIOSK_DOJO_URL", dojo.origin().toString().toUtf8());
        qputenv("KIOSK_EXTRA_CA", FakeTls::authorityPath().toUtf8());
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        E2eBackend backend;
        const std::string dojoKey = dojo.account().apiKey.toStdString();
        backend->editConfig([&dojoKey](Json& config) {
            config["kiosk"]["payment_methods"].push_back({{"id", 2}, {"name", "Online"}, {"methods", {"dojo"}}});
            config["kiosk"]["integration"]["dojo_api_key"] = dojoKey;
        });
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice)));
        QVERIFY(kiosk.start());

        // No provider yet: the kiosk asks for staff before it sells.
        QVERIFY(kiosk.waitFor(QStringLiteral("controlPanelPinSheet")));
        QVERIFY(typeOnKeys(kiosk, QStringLiteral("1234")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));
        QVERIFY(kiosk.waitFor(QStringLiteral("providerRow_dojo")));
        kiosk.screenshot(QStringLiteral("staff_setup_panel"));

        // Leaving is refused until a provider is set up.
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentRequiredSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("paymentRequiredGotIt"), [&] { return !kiosk.find(QStringLiteral("paymentRequiredSheet")); }));

        // The kitchen printer: switched on, the fake's address and port, "Connect".
        QVERIFY(kiosk.tap(QStringLiteral("controlPanelCard_printer")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("kitchenPrinterSetupSheet")));
        QVERIFY(kiosk.tap(QStringLiteral("printerEnableSwitch")));
        QVERIFY(kiosk.tap(QStringLiteral("printerField:ip")));
        QVERIFY(kiosk.waitFor(QStringLiteral("virtualKeyboard")));
        if (kiosk.find(QStringLiteral("key:123")))
            QVERIFY(kiosk.tap(QStringLiteral("key:123")));
        QVERIFY(typeOnKeys(kiosk, QStringLiteral("127.0.0.1")));
        QVERIFY(kiosk.tap(QStringLiteral("printerField:port")));
        for (int i = 0; i < 4; ++i)
            QVERIFY(kiosk.tap(QStringLiteral("key:BACKSPACE")));
        if (kiosk.find(QStringLiteral("key:123")))
            QVERIFY(kiosk.tap(QStringLiteral("key:123")));
        QVERIFY(typeOnKeys(kiosk, QString::number(kitchen.port())));
        QVERIFY(kiosk.tap(QStringLiteral("printerConnectButton")));
        QVERIFY(kiosk.waitUntil([&] { return textOf(kiosk, QStringLiteral("printerStatusText")) == QStringLiteral("Printer connected and settings saved."); }));
        QVERIFY(tapThen(kiosk, QStringLiteral("printerSetupClose"), [&] { return !kiosk.find(QStringLiteral("kitchenPrinterSetupSheet")); }));
        QVERIFY(kiosk.waitUntil([&] {
            QQuickItem* knob = kiosk.find(QStringLiteral("printerSwitchKnob"));
            return knob && knob->x() > 10;
        }));

        // The Dojo terminal: the first of the account's list.
        QVERIFY(kiosk.tap(QStringLiteral("providerRow_dojo")));
        QVERIFY(kiosk.waitFor(QStringLiteral("dojoTerminal:0")));
        kiosk.screenshot(QStringLiteral("staff_setup_dojo_terminals"));
        // The page under the staff bar stores the choice, says so and stays until staff leave it.
        QVERIFY(item_tree::visibleItem(kiosk.find(QStringLiteral("dojoTerminalPage")), QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.tap(QStringLiteral("dojoTerminal:0")));
        QVERIFY(kiosk.waitFor(QStringLiteral("dojoTerminalSelected")));
        QCOMPARE(textOf(kiosk, QStringLiteral("dojoTerminalSelectedText")), QStringLiteral("Terminal selected successfully"));
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/update-payment-status")).size(), 1);
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/update-payment-status")).first().json.value("gateway", ""), std::string("Dojo"));
        QVERIFY(kiosk.waitFor(QStringLiteral("providerBanner")));
        kiosk.screenshot(QStringLiteral("staff_setup_dojo_selected"));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("dojoTerminalSelected")); }));
        QVERIFY(kiosk.find(QStringLiteral("dojoTerminalPage")));
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));
        QVERIFY(kiosk.waitUntil([&] { return textOf(kiosk, QStringLiteral("providerSubtitle_dojo")).startsWith(QLatin1String("TID: ")); }));
        kiosk.screenshot(QStringLiteral("staff_setup_done"));

        // Set up: back goes on to the home screen.
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));

        // The next customer pays by card.
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentMethodsSheet")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("paymentOption:0")), QStringLiteral("Pay by Card")));
        QVERIFY(kiosk.tap(QStringLiteral("paymentOption:0")));
        QVERIFY(kiosk.waitUntil([&] { return backend->placedOrders().size() == 1; }, 60000));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed")));
        kiosk.screenshot(QStringLiteral("staff_setup_card_order_confirmed"));

        QVERIFY(backend->placedOrders().first().value("payment_method", 0) != 1);
        // The set-up's "Connect" reached the printer first; the ticket comes after it.
        QVERIFY(kiosk.waitUntil([&] {
            return !kitchen.received().isEmpty() && decodeEscPosToText(kitchen.received().last()).contains(QStringLiteral("KITCHEN ORDER"));
        }));
        const QString ticket = decodeEscPosToText(kitchen.received().last());
        QVERIFY2(ticket.contains(QStringLiteral("Margherita")), qPrintable(ticket));
    }

    // A kiosk set up on Teya, whose session Teya ends early (a restart of Teya's side, a revoked
    // token): the first payment renews the token and goes through. When Teya will not renew it
    // either, the customer is told the Teya session expired, and the panel asks for the set-up;
    // staff set Teya up again, the terminal list waiting while the choice is stored, and the next
    // customer pays.
    void teyaSessionEndedThenSetUpAgain()
    {
        CardProvider card;
        QVERIFY(card.listen(QStringLiteral("teya")));
        card.teya->posLink().addTerminal(CardProvider::kTeyaStore, {{"terminal_id", "T-200"}, {"name", "Till 2"}});
        E2eBackend backend;
        const Json session = card.enrolledSession(backend, QStringLiteral("teya"), kDevice);
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(session));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));

        // Teya forgot the kiosk's access token: the creation is refused once, the token renewed.
        card.teya->identity().expireAccessTokens();
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(paysByCard(kiosk));
        QCOMPARE(card.charges(), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(card.teya->identity().tokenRequests().size(), 1);

        // Teya ended the sign-in for good: the customer hears so on the cart, nothing is charged.
        card.teya->identity().expireAccessTokens();
        card.teya->identity().revokeRefreshTokens();
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentMethodsSheet")));
        QVERIFY(kiosk.tap(QStringLiteral("paymentOption:0")));
        QVERIFY(kiosk.waitUntil([&] {
            return textOf(kiosk, QStringLiteral("cartSnackBarText"))
                   == QStringLiteral("Teya session expired. Please re-configure Teya in Control Panel.");
        }, 30000));
        QVERIFY(kiosk.find(QStringLiteral("cartScreen")));
        kiosk.screenshot(QStringLiteral("staff_setup_teya_session_expired_cart"));
        QCOMPARE(card.charges(), 1);
        QCOMPARE(card.teya->posLink().paymentRequestIds().size(), 1);
        QCOMPARE(backend->placedOrders().size(), 1);

        // The panel shows Teya as needing the set-up.
        QVERIFY(kiosk.tap(QStringLiteral("cartBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Menu Screen")));
        kiosk.longPress(kiosk.waitFor(QStringLiteral("menuLogo")), 1500);
        QVERIFY(kiosk.waitFor(QStringLiteral("controlPanelPinSheet")));
        QVERIFY(typeOnKeys(kiosk, QStringLiteral("1234")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));
        QVERIFY(kiosk.waitUntil([&] {
            return textOf(kiosk, QStringLiteral("providerSubtitle_teya")) == QStringLiteral("Session expired \u2014 tap to set up again");
        }));
        QCOMPARE(textOf(kiosk, QStringLiteral("providerBadgeText_teya")), QStringLiteral("Expired"));
        kiosk.screenshot(QStringLiteral("staff_setup_teya_signed_out"));

        // Staff set Teya up again. The backend takes its time over the report of the choice: the
        // terminal list waits for it, and takes no second choice meanwhile.
        const QString statusPath = FakeBackend::apiPath(QStringLiteral("kiosk/update-payment-status"));
        backend->server().injectFault(statusPath, FakeFault::delayed(std::chrono::seconds(10)), 1);
        bool reportAnswered = false;
        QObject::connect(&backend->server(), &FakeHttpServer::answered, &backend->server(),
                         [&](const FakeHttpRequest& request) { reportAnswered = reportAnswered || request.path == statusPath; });
        QVERIFY(kiosk.tap(QStringLiteral("providerRow_teya")));
        QVERIFY(kiosk.waitFor(QStringLiteral("teyaStore:0")));
        QVERIFY(kiosk.tap(QStringLiteral("teyaStore:0")));
        QVERIFY(kiosk.waitFor(QStringLiteral("teyaTerminal:1")));
        QVERIFY(kiosk.waitForFrame());
        QVERIFY(kiosk.tap(QStringLiteral("teyaTerminal:0")));
        QVERIFY(kiosk.waitUntil([&] { return !backend->requestsTo(QStringLiteral("kiosk/update-payment-status")).isEmpty(); }));
        QVERIFY(!reportAnswered);
        QVERIFY(kiosk.find(QStringLiteral("teyaTerminalConnecting")));
        QVERIFY(kiosk.find(QStringLiteral("teyaTerminalListPage")));
        QQuickItem* secondTerminal = kiosk.find(QStringLiteral("teyaTerminal:1"));
        QVERIFY(secondTerminal);
        kiosk.tap(secondTerminal);
        kiosk.screenshot(QStringLiteral("staff_setup_teya_terminal_connecting"));

        // Once stored and reported, the three pages close together, back to the panel.
        bool closedTooEarly = false;
        QVERIFY(kiosk.waitUntil([&] {
            const bool shown = teyaPagesShown(kiosk);
            closedTooEarly = closedTooEarly || (!shown && !reportAnswered);
            return !shown;
        }, 60000));
        QVERIFY(!closedTooEarly);
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));
        QVERIFY(kiosk.waitUntil([&] { return textOf(kiosk, QStringLiteral("providerSubtitle_teya")) == QStringLiteral("Terminal: T-100"); }));
        QCOMPARE(textOf(kiosk, QStringLiteral("providerBadgeText_teya")), QStringLiteral("Active"));
        const QList<FakeHttpRequest> reports = backend->requestsTo(QStringLiteral("kiosk/update-payment-status"));
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().json.value("terminal_id", std::string()), std::string("T-100"));
        kiosk.screenshot(QStringLiteral("staff_setup_teya_set_up_again"));

        // The customer, still at the menu with the pizza, pays on Teya.
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Menu Screen")));
        QVERIFY(openCart(backend, kiosk));
        QVERIFY(tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return kiosk.find(QStringLiteral("allergiesSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("allergiesSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return !kiosk.find(QStringLiteral("allergiesSheet")); }));
        QVERIFY(paysByCard(kiosk));
        QCOMPARE(card.charges(), 2);
        QCOMPARE(backend->placedOrders().size(), 2);
    }
};

KIOSK_E2E_MAIN(TestStaffSetup)
#include "tst_e2e_staff_setup.moc"
