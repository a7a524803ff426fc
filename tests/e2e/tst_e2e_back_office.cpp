#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "escpos_decoder.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-BACK-OFFICE-DEVICE");

}  // namespace

// A customer's order seen from the staff side: staff unlock the control panel with the PIN, find
// the order just placed in the orders list, open it and print it again on the machine's printer.
class TestBackOffice : public QObject
{
    Q_OBJECT

private slots:
    void theOrderJustPlacedIsListedShownAndReprinted()
    {
        kioskTimeAtItsOwnPace();
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice)));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(kiosk.waitUntil([&] { return backend->placedOrders().size() == 1; }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen"), 30000));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.printers().jobs().size() == 1; }));

        kiosk.longPress(kiosk.waitFor(QStringLiteral("homeLogo")), 800);
        QVERIFY(kiosk.waitFor(QStringLiteral("controlPanelPinSheet")));
        for (const QChar key : QStringLiteral("1234"))
            QVERIFY(kiosk.tap(QStringLiteral("key:") + key));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));
        QVERIFY(kiosk.tap(QStringLiteral("controlPanelCard_orders")));
        QVERIFY(kiosk.waitFor(QStringLiteral("orderRow:0")));
        kiosk.screenshot(QStringLiteral("back_office_orders"));
        QVERIFY(kiosk.waitUntil([&] { return KioskHarness::showsText(kiosk.find(QStringLiteral("orderRow:0")), QStringLiteral("#1001")); }));

        QVERIFY(kiosk.tap(QStringLiteral("viewOrder:0")));
        QVERIFY(kiosk.waitFor(QStringLiteral("orderDetailScreen")));
        kiosk.screenshot(QStringLiteral("back_office_order_detail"));
        QVERIFY(tapThen(kiosk, QStringLiteral("staffHeaderBack"), [&] { return !kiosk.find(QStringLiteral("orderDetailScreen")); }));

        QVERIFY(kiosk.tap(QStringLiteral("printOrder:0")));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.printers().jobs().size() == 2; }, 20000));
        const QString reprint = decodeEscPosToText(kiosk.printers().jobs()[1].bytes);
        QVERIFY2(reprint.contains(QStringLiteral("1001")) && reprint.contains(QStringLiteral("Margherita")), qPrintable(reprint));
    }
};

KIOSK_E2E_MAIN(TestBackOffice)
#include "tst_e2e_back_office.moc"
