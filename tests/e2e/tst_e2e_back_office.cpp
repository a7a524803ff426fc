#include "support/card_provider.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "escpos_decoder.h"
#include "item_tree.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-BACK-OFFICE-DEVICE");
using Json = nlohmann::ordered_json;

// From the home screen to the PIN-locked control panel, unlocked with the admin PIN.
bool openControlPanel(KioskHarness& kiosk)
{
    kiosk.longPress(kiosk.waitFor(QStringLiteral("homeLogo")), 800);
    if (!kiosk.waitFor(QStringLiteral("controlPanelPinSheet")))
        return false;
    for (const QChar key : QStringLiteral("1234")) {
        if (!kiosk.tap(QStringLiteral("key:") + key))
            return false;
    }
    return kiosk.waitForScreen(QStringLiteral("Control Panel Screen"));
}

// The text of one line of the order detail ("detailLine:Payment Status", "summaryLine:Discount
// Amount"); empty when the screen leaves it out.
QString detailValue(KioskHarness& kiosk, const QString& line)
{
    QQuickItem* item = kiosk.find(line);
    if (!item)
        return {};
    const QList<QQuickItem*> texts = item->childItems();
    return texts.size() < 2 ? QString() : texts.last()->property("text").toString();
}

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
    if (!takeawayFromHome(kiosk))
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
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(backend.enrolledSession(kDevice)));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(orderAPizzaWithItsCrustAndFinish(backend, kiosk));
        QVERIFY(kiosk.waitUntil([&] { return backend->placedOrders().size() == 1; }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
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
        QVERIFY(kiosk.waitUntil([&] { return kiosk.printers().jobs().size() == 2; }));
        const QString reprint = decodeEscPosToText(kiosk.printers().jobs()[1].bytes);
        QVERIFY2(reprint.contains(QStringLiteral("1001")) && reprint.contains(QStringLiteral("Margherita")), qPrintable(reprint));
        QVERIFY2(reprint.contains(QStringLiteral("  - Crust: Cheese-Stuffed Crust\n  - Crust: Garlic Butter Glaze\n")), qPrintable(reprint));
    }

    // A card order with a coupon (a large Margherita, WELCOME10, paid on the fake Dojo), seen in both
    // lists as a backend records it: the payment captured by the terminal, paid, with its
    // reference, and the coupon's discount among the totals.
    void cardOrderWithACouponShowsItsCaptureAndDiscount()
    {
        CardProvider card;
        QVERIFY(card.listen(QStringLiteral("dojo")));
        E2eBackend backend;
        const Json session = card.enrolledSession(backend, QStringLiteral("dojo"), kDevice);
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(session));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(takeawayFromHome(kiosk));
        QVERIFY(addPizza(kiosk, QStringLiteral("product:Margherita"), QStringLiteral("sizeTile:1")));
        QVERIFY(openCart(backend, kiosk));
        QVERIFY(kiosk.tap(QStringLiteral("couponField")));
        QVERIFY(kiosk.waitUntilStill(QStringLiteral("couponKeyboard")));
        for (const QChar key : QStringLiteral("welcome"))
            QVERIFY(kiosk.tap(QStringLiteral("key:") + key));
        QVERIFY(kiosk.tap(QStringLiteral("key:123")));
        for (const QChar key : QStringLiteral("10"))
            QVERIFY(kiosk.tap(QStringLiteral("key:") + key));
        QVERIFY(tapThen(kiosk, QStringLiteral("key:RETURN"), [&] { return kiosk.find(QStringLiteral("couponApplied")) != nullptr; }));
        QVERIFY(tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return kiosk.find(QStringLiteral("allergiesSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("allergiesSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return !kiosk.find(QStringLiteral("allergiesSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentMethodsSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("paymentOption:0"),
                        [&] { return kiosk.currentScreenName().startsWith(QStringLiteral("Payment - ")); }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QCOMPARE(backend->placedOrders().size(), 1);
        const double coupon = backend->placedOrders()[0].value("coupon_amount", 0.0);
        QVERIFY(coupon > 0);
        const QString discount = QStringLiteral("-£") + QString::number(coupon, 'f', 2);
        QVERIFY(openControlPanel(kiosk));

        for (const QString& list : {QStringLiteral("orderLogs"), QStringLiteral("orders")}) {
            QVERIFY(kiosk.tap(QStringLiteral("controlPanelCard_") + list));
            QVERIFY(kiosk.waitUntil([&] { return KioskHarness::showsText(kiosk.find(QStringLiteral("orderRow:0")), QStringLiteral("#1001")); }));
            QVERIFY2(KioskHarness::showsText(kiosk.find(QStringLiteral("orderRow:0")), QStringLiteral("paid")), qPrintable(list));
            kiosk.screenshot(QStringLiteral("back_office_card_") + list);

            QVERIFY(kiosk.tap(QStringLiteral("viewOrder:0")));
            QVERIFY(kiosk.waitFor(QStringLiteral("orderDetailScreen")));
            QCOMPARE(detailValue(kiosk, QStringLiteral("detailLine:Payment Status")), QStringLiteral("paid"));
            QCOMPARE(detailValue(kiosk, QStringLiteral("summaryLine:Discount Amount")), discount);
            QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("transactionHistoryCard")), QStringLiteral("Payment Captured")));
            const QString reference = detailValue(kiosk, QStringLiteral("detailLine:Transaction ID"));
            QVERIFY(!reference.isEmpty());
            QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("transactionHistoryCard")),
                                            QStringLiteral("Dojo Session ID: %1, Payment Type: Dojo").arg(reference)));
            QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("transactionHistoryCard")), QStringLiteral("Order Placed")));
            kiosk.screenshot(QStringLiteral("back_office_card_") + list + QStringLiteral("_detail"));
            QVERIFY(tapThen(kiosk, QStringLiteral("staffHeaderBack"), [&] { return !kiosk.find(QStringLiteral("orderDetailScreen")); }));
            QVERIFY(tapThen(kiosk, QStringLiteral("staffHeaderBack"), [&] { return !kiosk.find(QStringLiteral("orderLogsScreen")); }));
        }
    }
};

KIOSK_E2E_MAIN(TestBackOffice)
#include "tst_e2e_back_office.moc"
