#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"
#include "support/staff_road.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-ITEMS-DEVICE");
const QString kItems = QStringLiteral("itemsList");

QString rowText(KioskHarness& kiosk, int row, const QString& name)
{
    QQuickItem* item = inListRow(kiosk, kItems, row, name);
    return item ? item->property("text").toString() : QString();
}

bool typeOnKeypad(KioskHarness& kiosk, const QString& keys)
{
    for (const QChar key : keys) {
        if (!kiosk.tap(QStringLiteral("priceKey_") + key))
            return false;
    }
    return true;
}

}  // namespace

// Staff change the menu from the back office: an item switched off leaves the customer's menu, a
// kiosk price set on the keypad is the price the menu shows. A change made on this kiosk reaches its
// own menu at once, not at the menu cache's next scheduled refresh: kiosk time runs at its own pace,
// so that refresh does not come within the test.
class TestItemManagement : public QObject
{
    Q_OBJECT

private slots:
    void staffChangesReachTheCustomersMenu()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QVERIFY(unlockControlPanel(kiosk));
        QVERIFY(kiosk.tap(QStringLiteral("controlPanelCard_itemManagement")));
        QVERIFY(kiosk.waitUntil([&] { return rowText(kiosk, 1, QStringLiteral("itemName")) == QStringLiteral("Pepperoni"); }));
        QCOMPARE(rowText(kiosk, 0, QStringLiteral("itemName")), QStringLiteral("Margherita"));
        kiosk.screenshot(QStringLiteral("back_office_items"));

        // Pepperoni switched off: the row follows once the backend took it.
        QCOMPARE(rowText(kiosk, 1, QStringLiteral("itemStatus")), QStringLiteral("Active"));
        QVERIFY(tapInListRow(kiosk, kItems, 1, QStringLiteral("itemSwitch")));
        QVERIFY(kiosk.waitUntil([&] { return rowText(kiosk, 1, QStringLiteral("itemStatus")) == QStringLiteral("Inactive"); }));
        QCOMPARE(QString::fromStdString(backend->requestsTo(QStringLiteral("control-panel/item-toggle")).last().json.dump()),
                 QStringLiteral(R"({"item_id":102,"enabled":false})"));

        // Margherita's kiosk takeaway price from 7.99 to 8.49 on the sheet's keypad.
        QVERIFY(tapInListRow(kiosk, kItems, 0, QStringLiteral("itemEdit")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("kioskPriceEditor")));
        QCOMPARE(itemText(kiosk, QStringLiteral("priceValue0")), QStringLiteral("7.99"));
        for (int n = 0; n < 4; ++n)
            QVERIFY(kiosk.tap(QStringLiteral("priceKey_backspace")));
        QVERIFY(typeOnKeypad(kiosk, QStringLiteral("8.49")));
        QCOMPARE(itemText(kiosk, QStringLiteral("priceValue0")), QStringLiteral("8.49"));
        kiosk.screenshot(QStringLiteral("back_office_price_editor"));
        QVERIFY(tapThen(kiosk, QStringLiteral("priceEditorSave"), [&] { return !kiosk.find(QStringLiteral("kioskPriceEditor")); }));
        QCOMPARE(backend->requestsTo(QStringLiteral("control-panel/item-price")).last().json.value("kiosk_takeaway_price", 0.0), 8.49);
        QVERIFY(kiosk.waitUntil([&] {
            return rowText(kiosk, 0, QStringLiteral("itemPriceLine")) == QStringLiteral("Takeaway: £8.49  •  Dine-in: £7.99");
        }));
        kiosk.screenshot(QStringLiteral("back_office_items_changed"));

        QVERIFY(tapThen(kiosk, QStringLiteral("staffHeaderBack"), [&] { return !kiosk.find(QStringLiteral("itemManagementScreen")); }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));

        // The next customer's takeaway menu, as it first shows: the price staff set, and no Pepperoni.
        QVERIFY(takeawayFromHome(kiosk));
        QQuickItem* margherita = kiosk.waitFor(QStringLiteral("product:Margherita"));
        QVERIFY(margherita && kiosk.waitFor(QStringLiteral("product:Hawaiian")));
        QVERIFY(KioskHarness::showsText(margherita, QStringLiteral("£8.49")));
        QVERIFY(!kiosk.find(QStringLiteral("product:Pepperoni")));
        kiosk.screenshot(QStringLiteral("back_office_items_menu_after"));
    }
};

KIOSK_E2E_MAIN(TestItemManagement)
#include "tst_e2e_item_management.moc"
