/*
 * Drives the product options sheet through its real QML scene and checks the shown totals, the
 * line it hands back and the ways it can close. Each interactive test opens a product, finds items
 * by name, sends mouse or touch input to the shared view, then reads the texts. The inherited
 * members done and result carry the outcome: done turns true when the sheet finishes, and result
 * is set only if a line was added. Checks made straight after a tap expect an immediate change,
 * while the QTRY checks wait for animations, loading and closing.
 */
#include "product_sheet_view.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace {

// One required group with no default option, so the sheet opens with a choice still to make. Only
// Wholemeal has an extra price, which takes the total from £8.00 to £8.40.
const char* kMandatoryDough = R"({"id": 908, "name": "Calzone", "price": 8.00,
    "kiosk_crust_groups": [{"id": 3, "type_label": "Dough", "mandatory": true,
        "options": [{"name": "White"}, {"name": "Wholemeal", "extra_price": 0.4}]}]})";

// The two ingredients differ in price on purpose: Raita costs 0.60 as an extra and Coriander costs
// 0. The customize test relies on both, one for the new total and one for the extra button that
// must not appear.
const char* kCurry = R"({"id": 904, "name": "Chicken Curry", "price": 8.50, "customization": 0,
    "description": "Slow-cooked in a tomato and cream sauce.",
    "kiosk_spicy_groups": [{"id": 5, "type_label": "Heat", "options": [{"name": "Mild", "is_default": true}, {"name": "Hot"}]}],
    "customize_groups": [{"type_name": "Extras on the side", "ingredients": [
        {"name": "Raita", "takeaway_price": 0.60}, {"name": "Coriander", "takeaway_price": 0}]}]})";

}  // namespace

// The sheet in the root view, offscreen at the kiosk's size, driven by taps; the demo shop's
// pictures come from the fake backend.
class TestProductOptionsView : public QObject, ProductSheetView
{
    Q_OBJECT

    // Scrolls the option list so the item is on screen.
    void bringIntoView(QQuickItem* target) { ProductSheetView::bringIntoView(QStringLiteral("optionsList"), target); }

    // Scrolling comes before the centre is worked out, because the click goes to a scene position
    // and not to the item itself. By default a failed QVERIFY2 returns from this helper only, so
    // the calling test carries on with its next line after the failure is recorded.
    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name + QStringLiteral(" is not shown")));
        bringIntoView(target);
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, item_tree::sceneCentre(target));
    }

    // Takes 0 for the top and 1 for the end. The furthest position is the content height less the
    // visible height, held at 0 or above so that a list shorter than its frame stays at the top.
    void scrollTo(qreal fraction)
    {
        QQuickItem* list = item(QStringLiteral("optionsList"));
        const qreal maxY = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
        list->setProperty("contentY", maxY * fraction);
    }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), QStringLiteral("options_") + name); }

    // A finger drawn quickly up the list, which flings it.
    void swipeUp(QQuickItem* list)
    {
        // Static, so that every swipe uses the same registered touch device instead of adding
        // another one.
        static QPointingDevice* const finger = QTest::createTouchDevice();
        QPoint at = list->mapToScene(QPointF(list->width() / 2, list->height() * 0.8)).toPoint();
        QTest::touchEvent(view.get(), finger).press(0, at);
        // Eight moves of 60 pixels, 10 ms apart, carry the finger 480 pixels up. The waits give
        // the moves a measurable speed, and the release follows without a pause after the last
        // one, so the list keeps moving on its own. Every event uses touch point 0, which makes
        // them one gesture.
        for (int step = 0; step < 8; ++step) {
            at.ry() -= 60;
            QTest::touchEvent(view.get(), finger).move(0, at);
            QTest::qWait(10);
        }
        QTest::touchEvent(view.get(), finger).release(0, at);
    }

private slots:
    // Runs once before the tests, so they all share one view and its engine.
    void initTestCase() { showRootView(); }

    void everyViewOfTheSheetCompiles_data()
    {
        // One row for each file, named after its path, so a failure names the view that broke. The
        // paths are relative to qrc:/Kiosk/, and the list is kept by hand: a new view is covered
        // only once it is added here.
        QTest::addColumn<QString>("file");
        for (const char* file : {"features/product/ProductOptionsSheet.qml",
                                 "features/product/options/OptionsBottomBar.qml",
                                 "features/product/options/OptionsCrustTiles.qml",
                                 "features/product/options/OptionsCustomizeGroup.qml",
                                 "features/product/options/OptionsExtras.qml",
                                 "features/product/options/OptionsHeader.qml",
                                 "features/product/options/OptionsIngredientButton.qml",
                                 "features/product/options/OptionsSection.qml",
                                 "features/product/options/OptionsSizeTiles.qml",
                                 "features/product/options/OptionsSpicyTiles.qml",
                                 "features/product/options/OptionsStepperButton.qml",
                                 "features/product/options/OptionTile.qml",
                                 "ui/BottomSheet.qml",
                                 "features/product/SelectionRequiredSheet.qml",
                                 "features/product/options/CollapsingBody.qml",
                                 "features/product/deal/DealGroupSection.qml",
                                 "features/product/deal/DealItemRow.qml",
                                 "features/product/meal/MealBottomBar.qml",
                                 "features/product/meal/MealIncludedPanel.qml",
                                 "features/product/meal/MealPickRow.qml",
                                 "features/product/meal/MealSection.qml",
                                 "features/product/meal/MealStepHeader.qml",
                                 "features/product/meal/MealStepSheet.qml",
                                 "features/product/suggestions/SuggestionCard.qml",
                                 "features/product/suggestions/SuggestionsSheet.qml"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }

    void everyViewOfTheSheetCompiles()
    {
        QFETCH(QString, file);
        // Loading the component compiles the file and resolves its imports and types, but creates
        // no object. Errors that arise only when bindings run are therefore not caught here.
        QQmlComponent component(view->engine(), QUrl(QStringLiteral("qrc:/Kiosk/") + file));
        QString errors;
        for (const QQmlError& error : component.errors())
            errors += error.toString() + QLatin1Char('\n');
        QVERIFY2(component.isReady(), qPrintable(errors));
    }

    // Qt Test calls this before every test and also before every data row of the compile test.
    void init() { showBackdrop(); }

    // Called after a failed test as well, so the timer is stopped whatever the outcome.
    void cleanup() { stopIdleTimer(); }

    void tapsChangeTheTotalAndAddTheLine()
    {
        openProduct({.product = demoProduct(107)});
        QCOMPARE(textOf(QStringLiteral("optionsTitle")), QStringLiteral("Hot & Spicy"));
        QCOMPARE(textOf(QStringLiteral("optionsPrice")), QStringLiteral("£10.49"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£10.49"));
        QCOMPARE(textOf(QStringLiteral("optionsPrimaryLabel")), QStringLiteral("Add to cart"));
        // The picture shows once it has come from the fake backend.
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("optionsPicture")), 20000);
        QCOMPARE(item(QStringLiteral("optionsPicture"))->property("status").toInt(), 2);
        screenshot(QStringLiteral("every_section_top"));

        // The list's bar shows where the view stands while it moves, then fades out.
        QQuickItem* list = item(QStringLiteral("optionsList"));
        // At rest the bar is fully transparent and level with the top of the list. During the
        // fling it must be visible, lower down and shorter than the list.
        QQuickItem* bar = item(QStringLiteral("optionsScrollBar"));
        QVERIFY(bar);
        QCOMPARE(bar->opacity(), 0.0);
        QCOMPARE(bar->y(), list->y());
        swipeUp(list);
        QTRY_VERIFY(bar->opacity() > 0);
        QVERIFY(bar->y() > list->y());
        QVERIFY(bar->height() < list->height());
        screenshot(QStringLiteral("scrolling"));
        QTRY_COMPARE_WITH_TIMEOUT(bar->opacity(), 0.0, 20000);
        scrollTo(0);

        // The running total starts at £10.49. The size adds £4.50, giving £14.99; the spice and
        // first crust choice add £1.50 together, giving £16.49; the two tiles of the second crust
        // group add £0.80 together, giving £17.29. Both of those last tiles stay chosen, as the
        // summary below shows.
        tap(QStringLiteral("sizeTile:2"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£14.99"));
        tap(QStringLiteral("spicyTile:0:2"));
        tap(QStringLiteral("crustTile:0:2"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£16.49"));
        tap(QStringLiteral("crustTile:1:0"));
        tap(QStringLiteral("crustTile:1:1"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£17.29"));
        screenshot(QStringLiteral("every_section_tiles"));

        tap(QStringLiteral("ingredientButton:0_4:remove"));
        QVERIFY(item(QStringLiteral("ingredientButton:0_4:remove"))->property("selected").toBool());
        QCOMPARE(item(QStringLiteral("ingredientButton:0_4:remove"))->property("label").toString(),
                 QStringLiteral("Removed"));
        // Two portions of the extra and the removal above bring £17.29 to £19.69. The third tap
        // must change nothing but the message, since two is the most this extra allows.
        tap(QStringLiteral("extraPlus:0"));
        tap(QStringLiteral("extraPlus:0"));
        QCOMPARE(textOf(QStringLiteral("extraQuantity:0")), QStringLiteral("2"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£19.69"));
        tap(QStringLiteral("extraPlus:0"));
        QCOMPARE(textOf(QStringLiteral("extraQuantity:0")), QStringLiteral("2"));
        QTRY_VERIFY(item(QStringLiteral("optionsSnackBar")));
        QCOMPARE(textOf(QStringLiteral("optionsSnackBarText")), QStringLiteral("Maximum quantity reached for Extra Mozzarella"));
        screenshot(QStringLiteral("every_section_extras"));

        // The quantity multiplies the whole line, options included: 2 x £19.69 is £39.38.
        tap(QStringLiteral("quantityPlus"));
        QCOMPARE(textOf(QStringLiteral("quantityValue")), QStringLiteral("2"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£39.38"));

        tap(QStringLiteral("optionsPrimary"));
        QTRY_VERIFY(done);
        QVERIFY(result);
        QCOMPARE(result->quantity, 2);
        // Ingredients left alone are listed as Regular, and the removed one stays in the text as
        // Remove. The closing "x 2" counts portions of the extra in one item and is separate from
        // the line quantity, also 2 here.
        QCOMPARE(result->addonSummary,
                 QStringLiteral("14\" Extra Large, Hot, Cheese-Stuffed Crust, Garlic Butter Glaze, Sesame Seeds, "
                                "Tomato Sauce (Regular), Mozzarella (Regular), Pepperoni (Regular), "
                                "Jalapeños (Regular), Red Chillies (Remove), Extra Mozzarella x 2"));
        QTRY_VERIFY(!item(QStringLiteral("productOptionsSheet")));
    }

    void missingChoiceShowsSelectionRequired()
    {
        openProduct({.product = MenuProduct::fromApiJson(Json::parse(kMandatoryDough))});
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£8.00"));
        tap(QStringLiteral("optionsPrimary"));
        QTRY_VERIFY(item(QStringLiteral("selectionRequiredSheet")));
        // Waits until the message sheet has fully opened, so the tap on its button aims at a
        // position that no longer moves.
        QTRY_COMPARE(item(QStringLiteral("selectionRequiredSheet"))->property("progress").toDouble(), 1.0);
        QCOMPARE(textOf(QStringLiteral("messageSheetTitle")), QStringLiteral("Selection Required"));
        QCOMPARE(textOf(QStringLiteral("messageSheetMessage")),
                 QStringLiteral("Please select a Dough option before continuing."));
        screenshot(QStringLiteral("selection_required"));

        tap(QStringLiteral("messageSheetButton"));
        QTRY_VERIFY(!item(QStringLiteral("selectionRequiredSheet")));
        // Dismissing the message returns to the same options sheet with nothing added, so the
        // customer can still choose.
        QVERIFY(item(QStringLiteral("productOptionsSheet")));
        QVERIFY(!done);

        tap(QStringLiteral("crustTile:0:1"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£8.40"));
        tap(QStringLiteral("optionsPrimary"));
        QTRY_VERIFY(done);
        QCOMPARE(result->addonSummary, QStringLiteral("Wholemeal"));
    }

    void customizeShowsTheHiddenSections()
    {
        openProduct({.product = MenuProduct::fromApiJson(Json::parse(kCurry))});
        // The spice and ingredient sections must be absent until the customize button is tapped,
        // after which the button itself goes away.
        QVERIFY(!item(QStringLiteral("spicyTile:0:0")));
        QVERIFY(!item(QStringLiteral("ingredientButton:0_0:extra")));
        screenshot(QStringLiteral("customize_button"));
        tap(QStringLiteral("customizeButton"));
        QTRY_VERIFY(item(QStringLiteral("spicyTile:0:0")));
        QVERIFY(!item(QStringLiteral("customizeButton")));
        tap(QStringLiteral("ingredientButton:0_0:extra"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£9.10"));
        // Raita's extra button has just been tapped, so the section is on screen and this absence
        // comes from Coriander's zero price. The total rose from £8.50 to £9.10 through Raita
        // alone.
        QVERIFY(!item(QStringLiteral("ingredientButton:0_1:extra")));
        screenshot(QStringLiteral("customized"));
    }

    void aTapOutsideClosesWithoutALine()
    {
        openProduct({.product = demoProduct(305)});
        QCOMPARE(item(QStringLiteral("sheetPanel"))->height(), 1920 * 0.75);
        screenshot(QStringLiteral("no_options"));
        // A plain click at a fixed point, since there is no item to name here. The panel takes
        // 1440 of the 1920 pixels of height, and y = 100 is in the strip left above it.
        QTest::mouseClick(view.get(), Qt::LeftButton, {}, QPoint(540, 100));
        QTRY_VERIFY(done);
        QVERIFY(!result);
    }

    void aDragDownClosesWithoutALine()
    {
        openProduct({.product = demoProduct(107)});
        QQuickItem* panel = item(QStringLiteral("sheetPanel"));
        const QPoint handle = panel->mapToScene(QPointF(panel->width() / 2, 18)).toPoint();
        QTest::mousePress(view.get(), Qt::LeftButton, {}, handle);
        // The pointer moves in twelve steps of 60 pixels, so the sheet sees a continuous drag of
        // 720 pixels before the release at the same spot.
        for (int step = 1; step <= 12; ++step)
            QTest::mouseMove(view.get(), handle + QPoint(0, step * 60), 10);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, handle + QPoint(0, 720));
        QTRY_VERIFY(done);
        QVERIFY(!result);
    }

    void aShortDragLeavesTheSheetOpen()
    {
        openProduct({.product = demoProduct(107)});
        QQuickItem* panel = item(QStringLiteral("sheetPanel"));
        const QPoint handle = panel->mapToScene(QPointF(panel->width() / 2, 18)).toPoint();
        QTest::mousePress(view.get(), Qt::LeftButton, {}, handle);
        // Only 120 pixels in all, which is too short to close the sheet. The offset must settle
        // back to 0, and the cancel button must still work afterwards.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(view.get(), handle + QPoint(0, step * 30), 10);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, handle + QPoint(0, 120));
        QTRY_COMPARE(item(QStringLiteral("productOptionsSheet"))->property("dragOffset").toDouble(), 0.0);
        QVERIFY(!done);
        tap(QStringLiteral("optionsCancel"));
        QTRY_VERIFY(done);
    }

    void aTouchTapsOnce()
    {
        openProduct({.product = demoProduct(107)});
        // Real touch events are used here instead of the mouse clicks of tap(). The two tiles add
        // £1.90 to £10.49, so £12.39 shows that each touch counted as one choice.
        for (const char* name : {"crustTile:0:2", "crustTile:1:2"}) {
            QQuickItem* tile = item(QString::fromLatin1(name));
            bringIntoView(tile);
            touch_view::tapCentre(view.get(), tile);
        }
        QTRY_COMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£12.39"));
        tap(QStringLiteral("optionsCancel"));
        QTRY_VERIFY(done);
    }

    void narrowScreen()
    {
        // Nothing in this test restores the size, so take care when adding a test after it.
        // Scrolling to the end first brings up the extras, and the second one adds £1.50 to
        // £10.49.
        view->resize(540, 960);
        openProduct({.product = demoProduct(107)});
        scrollTo(1);
        tap(QStringLiteral("extraPlus:1"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£11.99"));
        screenshot(QStringLiteral("narrow_extras"));
        tap(QStringLiteral("optionsCancel"));
        QTRY_VERIFY(done);
        QVERIFY(!result);
    }
};

// Supplies main() and runs the private slots in the order they are declared. The .moc include
// after it is needed because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestProductOptionsView)
#include "tst_product_options_view.moc"
