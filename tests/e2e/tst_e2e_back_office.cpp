#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "escpos_decoder.h"
#include "item_tree.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-BACK-OFFICE-DEVICE");

// Taps a tile of the options sheet, first scrolling the option list so it is on screen, and waits
// until it shows as chosen.
bool chooseInSheet(KioskHarness& kiosk, const QString& tile)
{
    QQuickItem* target = kiosk.waitFor(tile);
    QQuickItem* list = kiosk.find(QStringLiteral("optionsList"));
    if (!target || !list)
        return false;
    item_tree::scrollIntoView(list, target);
    kiosk.tap(target);
    return kiosk.waitUntil([&] { return target->property("selected").toBool(); });
}

// From the home screen to the placed order: "Order Now", takeaway, a large Margherita on a
// cheese-stuffed crust with a garlic butter glaze as its finish, the cart, "Pay Now" and "Ok".
bool orderAPizzaWithItsCrustAndFinish(E2eBackend& backend, KioskHarness& kiosk)
{
    if (!kiosk.tap(QStringLiteral("homeOrderNow")) || !kiosk.waitForScreen(QStringLiteral("Get Started Screen"))
        || !tapThen(kiosk, QStringLiteral("getStartedCard:takeaway"),
                    [&] { return kiosk.currentScreenName() == QStringLiteral("Menu Screen"); })
        || !kiosk.waitForScreen(QStringLiteral("Menu Screen")))
        return false;
    const int menuDepth = kiosk.routeDepth();
    if (!tapThen(kiosk, QStringLiteral("product:Margherita"), [&] { return kiosk.routeDepth() == menuDepth + 1; })
        || !sheetShown(kiosk, QStringLiteral("productOptionsSheet")))
        return false;
    for (const QString& tile : {QStringLiteral("sizeTile:1"), QStringLiteral("crustTile:0:2"), QStringLiteral("crustTile:1:0")}) {
        if (!chooseInSheet(kiosk, tile))
            return false;
    }
    return tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); })
           && skipSuggestions(kiosk, menuDepth) && openCart(backend, kiosk)
           && tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return kiosk.find(QStringLiteral("allergiesSheet")); })
           && sheetShown(kiosk, QStringLiteral("allergiesSheet"))
           && tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return !kiosk.find(QStringLiteral("allergiesSheet")); });
}

}  // namespace

// A customer's order seen from the staff side: staff unlock the control panel with the PIN, find
// the order just placed in the orders list, open it and print it again on the machine's printer.
// The pizza's crust and its finish, which the kiosk sends as a list, show on both.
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
        QVERIFY(orderAPizzaWithItsCrustAndFinish(backend, kiosk));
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
        QQuickItem* items = kiosk.waitFor(QStringLiteral("orderItemsCard"));
        QVERIFY(KioskHarness::showsText(items, QStringLiteral("  \u00b7 Size: 12\" Large")));
        QVERIFY(KioskHarness::showsText(items, QStringLiteral("  \u00b7 Crust: Cheese-Stuffed Crust")));
        QVERIFY(KioskHarness::showsText(items, QStringLiteral("  \u00b7 Crust: Garlic Butter Glaze")));
        kiosk.screenshot(QStringLiteral("back_office_order_detail"));
        QVERIFY(tapThen(kiosk, QStringLiteral("staffHeaderBack"), [&] { return !kiosk.find(QStringLiteral("orderDetailScreen")); }));

        QVERIFY(kiosk.tap(QStringLiteral("printOrder:0")));
        QVERIFY(kiosk.waitUntil([&] { return kiosk.printers().jobs().size() == 2; }, 20000));
        const QString reprint = decodeEscPosToText(kiosk.printers().jobs()[1].bytes);
        QVERIFY2(reprint.contains(QStringLiteral("1001")) && reprint.contains(QStringLiteral("Margherita")), qPrintable(reprint));
        QVERIFY2(reprint.contains(QStringLiteral("  - Crust: Cheese-Stuffed Crust\n  - Crust: Garlic Butter Glaze\n")), qPrintable(reprint));
    }
};

KIOSK_E2E_MAIN(TestBackOffice)
#include "tst_e2e_back_office.moc"
