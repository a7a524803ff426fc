#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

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
        kioskTimeAtItsOwnPace();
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
        QVERIFY(kiosk.waitFor(QStringLiteral("controlPanelPinSheet"), 20000));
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
        QVERIFY(kiosk.waitFor(QStringLiteral("dojoTerminal:0"), 20000));
        kiosk.screenshot(QStringLiteral("staff_setup_dojo_terminals"));
        // The page under the staff bar stores the choice, says so and stays until staff leave it.
        QVERIFY(item_tree::visibleItem(kiosk.find(QStringLiteral("dojoTerminalPage")), QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.tap(QStringLiteral("dojoTerminal:0")));
        QVERIFY(kiosk.waitFor(QStringLiteral("dojoTerminalSelected"), 20000));
        QCOMPARE(textOf(kiosk, QStringLiteral("dojoTerminalSelectedText")), QStringLiteral("Terminal selected successfully"));
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/update-payment-status")).size(), 1);
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/update-payment-status")).first().json.value("gateway", ""), std::string("Dojo"));
        QVERIFY(kiosk.waitFor(QStringLiteral("providerBanner")));
        kiosk.screenshot(QStringLiteral("staff_setup_dojo_selected"));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("dojoTerminalSelected")); }));
        QVERIFY(kiosk.find(QStringLiteral("dojoTerminalPage")));
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen"), 20000));
        QVERIFY(kiosk.waitUntil([&] { return textOf(kiosk, QStringLiteral("providerSubtitle_dojo")).startsWith(QLatin1String("TID: ")); }));
        kiosk.screenshot(QStringLiteral("staff_setup_done"));

        // Set up: back goes on to the home screen.
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen"), 20000));

        // The next customer pays by card.
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentMethodsSheet")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("paymentOption:0")), QStringLiteral("Pay by Card")));
        QVERIFY(kiosk.tap(QStringLiteral("paymentOption:0")));
        QVERIFY(kiosk.waitUntil([&] { return backend->placedOrders().size() == 1; }, 60000));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed"), 20000));
        kiosk.screenshot(QStringLiteral("staff_setup_card_order_confirmed"));

        QVERIFY(backend->placedOrders().first().value("payment_method", 0) != 1);
        // The set-up's "Connect" reached the printer first; the ticket comes after it.
        QVERIFY(kiosk.waitUntil([&] {
            return !kitchen.received().isEmpty() && decodeEscPosToText(kitchen.received().last()).contains(QStringLiteral("KITCHEN ORDER"));
        }));
        const QString ticket = decodeEscPosToText(kitchen.received().last());
        QVERIFY2(ticket.contains(QStringLiteral("Margherita")), qPrintable(ticket));
    }
};

KIOSK_E2E_MAIN(TestStaffSetup)
#include "tst_e2e_staff_setup.moc"
