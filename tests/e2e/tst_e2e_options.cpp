/*
 * Runs the kiosk through end-to-end Qt tests by tapping items found by object name and reading
 * back the texts and properties they show. Each test slot builds its own backend and kiosk, so
 * nothing carries over between them. Both slots get their cart line from one helper that
 * configures the same pizza, so a change to its taps or prices also changes what the slots must
 * expect. Effects of a tap that may come late are polled for, with the QTRY macros or waitUntil,
 * before the plain comparisons that rely on them.
 */
#include "support/e2e_backend.h"
#include "support/ordering_road.h"
#include "support/kiosk_harness.h"

#include "item_tree.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-OPTIONS-DEVICE");
// The object name of the menu card, which carries the product's name after the colon.
const QString kHotAndSpicy = QStringLiteral("product:Hot & Spicy");

}  // namespace

// The product options sheet on the ordering road: choices change the total, "Add to cart" puts the
// line in the cart, and the cart's edit opens the sheet again with the line's choices.
class TestOptions : public QObject
{
    Q_OBJECT

    // Taps an item of the sheet, first scrolling the option list so it is on screen.
    static bool tapInSheet(KioskHarness& kiosk, const QString& objectName)
    {
        QQuickItem* target = kiosk.waitFor(objectName);
        QQuickItem* list = kiosk.find(QStringLiteral("optionsList"));
        // The option list must be there even for buttons such as optionsCancel; without both items
        // nothing is tapped and the caller's QVERIFY fails.
        if (!target || !list)
            return false;
        item_tree::scrollIntoView(list, target);
        kiosk.tap(target);
        return true;
    }

    static bool openSheetFor(KioskHarness& kiosk, const QString& card)
    {
        return kiosk.tap(card) && sheetShown(kiosk, QStringLiteral("productOptionsSheet"));
    }

    // Adds Hot & Spicy: large, stuffed crust with Cajun dust, no tomato sauce, two mushrooms, twice.
    static void addChosenPizza(KioskHarness& kiosk)
    {
        // Taken before the sheet opens, so that skipSuggestions at the end gets the depth of the
        // menu itself.
        const int menuDepth = kiosk.routeDepth();
        QVERIFY(openSheetFor(kiosk, kHotAndSpicy));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£10.49"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("sizeTile:1")));
        // Large adds £2.50 to the opening price: 10.49 + 2.50 = 12.99.
        QTRY_COMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£12.99"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("crustTile:0:2")));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("crustTile:1:2")));
        // The two crust choices together add £1.90: 12.99 + 1.90 = 14.89.
        QTRY_COMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£14.89"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("ingredientButton:0_0:remove")));
        // Leaving out an ingredient gives no money back, so the total stays put. The removal
        // itself shows later, in the cart line's text.
        QTRY_COMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£14.89"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("extraPlus:2")));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("extraPlus:2")));
        QTRY_COMPARE(itemText(kiosk, QStringLiteral("extraQuantity:2")), QStringLiteral("2"));
        // Two mushrooms at £0.80 each: 14.89 + 1.60 = 16.49.
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£16.49"));
        // A third tap goes past the limit of two. The snack bar is waited for first, so the
        // quantity read after it is the one left by the refused tap.
        QVERIFY(tapInSheet(kiosk, QStringLiteral("extraPlus:2")));
        QTRY_COMPARE(itemText(kiosk, QStringLiteral("optionsSnackBarText")),
                     QStringLiteral("Maximum quantity reached for Mushrooms"));
        QCOMPARE(itemText(kiosk, QStringLiteral("extraQuantity:2")), QStringLiteral("2"));
        kiosk.screenshot(QStringLiteral("options_sheet_extras"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("quantityPlus")));
        // The quantity multiplies the whole configured price, extras included: 2 x 16.49 = 32.98.
        QTRY_COMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£32.98"));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsPrimaryLabel")), QStringLiteral("Add to cart"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("optionsPrimary")));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); }));
        // The pizza's suggestions follow the add.
        QVERIFY(skipSuggestions(kiosk, menuDepth));
    }

private slots:
    void choicesChangeTheTotalAndAddTheLine()
    {
        // Locals are destroyed in reverse order, so the kiosk goes before the backend it talks to.
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(openSheetFor(kiosk, kHotAndSpicy));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTitle")), QStringLiteral("Hot & Spicy"));
        QVERIFY(kiosk.waitUntil([&] {
            QQuickItem* picture = kiosk.find(QStringLiteral("optionsPicture"));
            return picture && picture->property("status").toInt() == 2;
        }));
        kiosk.screenshot(QStringLiteral("options_sheet"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("optionsCancel")));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); }));
        // A cancelled sheet leaves the cart empty, so no cart bar shows. This has to be checked
        // before addChosenPizza fills the cart.
        QVERIFY(!kiosk.find(QStringLiteral("menuCartBar")));

        addChosenPizza(kiosk);
        QVERIFY(kiosk.tap(QStringLiteral("menuCartBar")));
        QQuickItem* line = kiosk.waitFor(QStringLiteral("cartLine:0"));
        QVERIFY(line);
        QVERIFY(kiosk.waitUntil([&] {
            // The text lists the untouched ingredients as Regular beside the removed sauce, and
            // counts mushrooms per pizza: x 2, though the line holds two pizzas.
            return KioskHarness::showsText(line, QStringLiteral("12\" Large, Mild, Cheese-Stuffed Crust, Cajun Dust, "
                                                  "Tomato Sauce (Remove), Mozzarella (Regular), Pepperoni (Regular), "
                                                  "Jalapeños (Regular), Red Chillies (Regular), Mushrooms x 2"));
        }));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartLineQuantity:0")), QStringLiteral("2"));
    }

    void editingALineReopensItsChoices()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        addChosenPizza(kiosk);
        QVERIFY(kiosk.tap(QStringLiteral("menuCartBar")));
        QVERIFY(kiosk.tap(QStringLiteral("cartLineName:0")));

        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsPrimaryLabel")), QStringLiteral("Update Cart"));
        // The same total as when the line was added shows that size, crust, extras and quantity
        // all came back before anything is changed.
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£32.98"));
        QCOMPARE(itemText(kiosk, QStringLiteral("quantityValue")), QStringLiteral("2"));
        // These are the tiles addChosenPizza tapped, so the indices here must follow any change
        // there.
        QVERIFY(kiosk.waitFor(QStringLiteral("sizeTile:1"))->property("selected").toBool());
        QVERIFY(kiosk.waitFor(QStringLiteral("crustTile:0:2"))->property("selected").toBool());
        QVERIFY(kiosk.waitFor(QStringLiteral("crustTile:1:2"))->property("selected").toBool());
        QVERIFY(kiosk.waitFor(QStringLiteral("ingredientButton:0_0:remove"))->property("selected").toBool());
        QCOMPARE(itemText(kiosk, QStringLiteral("extraQuantity:2")), QStringLiteral("2"));
        kiosk.screenshot(QStringLiteral("options_sheet_edit"));

        QVERIFY(tapInSheet(kiosk, QStringLiteral("sizeTile:0")));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("quantityMinus")));
        // Medium drops the £2.50 for large, and one pizza is left: 16.49 - 2.50 = 13.99. The crust
        // and mushroom prices stay as they were.
        QTRY_COMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£13.99"));
        QVERIFY(tapInSheet(kiosk, QStringLiteral("optionsPrimary")));
        // Unlike after an add, no suggestions are skipped here: the updated line is looked for as
        // soon as the sheet is gone.
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); }));

        QQuickItem* line = kiosk.waitFor(QStringLiteral("cartLine:0"));
        QVERIFY(kiosk.waitUntil([&] {
            return KioskHarness::showsText(line, QStringLiteral("10\" Medium, Mild, Cheese-Stuffed Crust, Cajun Dust, "
                                                  "Tomato Sauce (Remove), Mozzarella (Regular), Pepperoni (Regular), "
                                                  "Jalapeños (Regular), Red Chillies (Regular), Mushrooms x 2"));
        }));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartLineQuantity:0")), QStringLiteral("1"));
        // The update replaces the line it came from; a second line would mean the edit had been
        // added as a new item.
        QVERIFY(!kiosk.find(QStringLiteral("cartLine:1")));
    }
};

KIOSK_E2E_MAIN(TestOptions)
#include "tst_e2e_options.moc"
