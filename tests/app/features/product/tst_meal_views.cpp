/*
 * Drives the meal step, the meal deal and the suggestions sheet the way a customer would: a touch
 * on a named item, then a check of the texts, flags and prices on screen. openProduct() opens a
 * sheet, and once that sheet closes the tests find its outcome in `done` and `result`. Whatever
 * follows an animation or an event is awaited with QTRY checks, while a plain check right after a
 * tap requires the change to have happened already. Most sheets are closed by a touch and waited
 * for, because the view and the navigator are shared by all tests in the class.
 */
#include "product_sheet_view.h"

#include "features/product/meal/meal_step.h"
#include "features/product/suggestions/suggestions_sheet.h"

// The meal step, the meal-deal groups and the suggestions sheet in the root view, offscreen at the
// kiosk's size, driven by touches; the demo shop's pictures come from the fake backend.
class TestMealViews : public QObject, ProductSheetView
{
    Q_OBJECT

    // A touch on the item, its list first scrolled so that it is on screen.
    void tap(const QString& list, const QString& name)
    {
        // An empty list name means the item sits outside a scrolling list and is touched where it
        // stands. When the item is missing, QVERIFY2 fails the test but by default returns only
        // from this helper, so the caller carries on with its next line.
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name + QStringLiteral(" is not shown")));
        if (!list.isEmpty())
            bringIntoView(list, target);
        touch_view::tapCentre(view.get(), target);
    }

    // Waits for the sheet's pictures, so that screenshots show them.
    void waitForPictures()
    {
        QTest::qWait(400);
    }

    // The prefix keeps these pictures apart from others: "step_open" is stored under the name
    // "meal_view_step_open".
    void screenshot(const QString& name) { touch_view::screenshot(view.get(), QStringLiteral("meal_view_") + name); }

private slots:
    // Qt Test calls this once, before the first test; init() and cleanup() run around every single
    // test.
    void initTestCase() { showRootView(); }

    void init() { showBackdrop(); }

    // Opening a product sheet sets a paused idle timer running again, so it is stopped after each
    // test rather than left to run into the next.
    void cleanup() { stopIdleTimer(); }

    // A burger meal: "Next", the dip already picked, a side and a drink, each section closing as it
    // fills and the next one opening by itself.
    void mealStepFillsSectionBySection()
    {
        // With noMeal false the burger is opened as a meal, which is why the button reads "Next"
        // and leads to the meal step instead of closing the sheet.
        openProduct({.product = demoProduct(205), .noMeal = false});
        QCOMPARE(textOf(QStringLiteral("optionsPrimaryLabel")), QStringLiteral("Next"));
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsPrimary"));
        waitShown(QStringLiteral("mealStepSheet"));
        QCOMPARE(textOf(QStringLiteral("mealTitle")), QStringLiteral("Peri Peri Chicken Burger - Meal"));
        QCOMPARE(textOf(QStringLiteral("mealTotal")), QStringLiteral("£9.99"));
        QVERIFY(flag(QStringLiteral("mealSection:choose_0"), "open"));
        // The first dip is picked from the start, yet its section stays open so that the customer
        // can still change it. Only a touch on an option closes it.
        QVERIFY(flag(QStringLiteral("mealOption:0:0"), "picked"));
        QVERIFY(!flag(QStringLiteral("mealSection:sides"), "complete"));
        waitForPictures();
        screenshot(QStringLiteral("step_open"));

        tap(QStringLiteral("mealList"), QStringLiteral("mealOption:0:3"));
        // The section has to be closed as soon as the tap returns, while the next one may take a
        // moment to open, hence the plain check here and the waiting one below. The total goes
        // from 9.99 to 10.29, so the dip at position 3 costs 0.30 more than the preselected one.
        QVERIFY(!flag(QStringLiteral("mealSection:choose_0"), "open"));
        QTRY_VERIFY(flag(QStringLiteral("mealSection:sides"), "open"));
        QCOMPARE(textOf(QStringLiteral("mealTotal")), QStringLiteral("£10.29"));
        // The opened section is brought to the top of the list, as far as the list goes.
        QQuickItem* list = item(QStringLiteral("mealList"));
        // The section's y is its place within the list's content, so it can be compared with
        // contentY directly.
        QQuickItem* sides = item(QStringLiteral("mealSection:sides"));
        const auto scrolledTo = [&] {
            // The furthest the list can scroll is its content height less its own height. A
            // section lying lower than that cannot reach the top, so the smaller of the two values
            // is the target; the tolerance of 2 pixels absorbs fractions.
            const qreal end = list->property("contentHeight").toReal() - list->height();
            return qAbs(list->property("contentY").toReal() - std::min(sides->y(), end)) < 2;
        };
        QTRY_VERIFY(scrolledTo());
        // Without this, a list too short to scroll could satisfy the check above while standing
        // still at 0.
        QVERIFY(list->property("contentY").toReal() > 0);
        tap(QStringLiteral("mealList"), QStringLiteral("mealSide:1"));
        QTRY_VERIFY(flag(QStringLiteral("mealSection:drinks"), "open"));
        QTest::qWait(400);
        screenshot(QStringLiteral("step_drinks"));
        // The side and the drink together add 2.30 to 10.29, which gives the 12.59 checked below.
        tap(QStringLiteral("mealList"), QStringLiteral("mealDrink:4"));
        QTRY_VERIFY(!flag(QStringLiteral("mealSection:drinks"), "open"));
        QCOMPARE(textOf(QStringLiteral("mealTotal")), QStringLiteral("£12.59"));

        tap(QStringLiteral("mealList"), QStringLiteral("mealAdd"));
        QTRY_VERIFY(done);
        QVERIFY(result);
        // The summary names the choices in the order of the sheets: spicy level, ingredients, dip,
        // side, drink. The dip is Chilli Jam, so the preselected one was replaced and not kept
        // beside it.
        QCOMPARE(result->addonSummary, QStringLiteral("Mild, Lettuce (Regular), Slaw (Regular), Peri Peri Mayo (Regular), "
                                                      "Chilli Jam, Sweet Potato Fries, Chocolate Milkshake"));
    }

    void mealStepReportsWhatIsMissing()
    {
        // This product's dips have no preselection, so adding at once must be refused with the
        // name of the group and its minimum.
        openProduct({.product = demoProduct(303), .noMeal = false});
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsPrimary"));
        waitShown(QStringLiteral("mealStepSheet"));
        tap(QStringLiteral("mealList"), QStringLiteral("mealAdd"));
        waitShown(QStringLiteral("selectionRequiredSheet"));
        QCOMPARE(textOf(QStringLiteral("messageSheetMessage")),
                 QStringLiteral("Please select minimum 1 item from \"Choose your Dips\"."));
        screenshot(QStringLiteral("step_missing"));
        // Closing the message returns to the meal step with nothing filled in on the customer's
        // behalf; the section is still incomplete.
        tap(QString(), QStringLiteral("messageSheetButton"));
        QTRY_VERIFY(!item(QStringLiteral("selectionRequiredSheet")));
        QVERIFY(!flag(QStringLiteral("mealSection:choose_0"), "complete"));

        // A multiple group: its stepper counts up to the group's maximum.
        tap(QStringLiteral("mealList"), QStringLiteral("mealOption:0:1"));
        // The first touch on the option picks one, and the plus button then makes it 2.
        tap(QStringLiteral("mealList"), QStringLiteral("mealOption:0:1:Plus"));
        QTRY_COMPARE(textOf(QStringLiteral("mealOption:0:1:Quantity")), QStringLiteral("2"));
        screenshot(QStringLiteral("step_multiple"));
        // The meal step lies on top of the options sheet, and its cancel closes only itself. The
        // options sheet needs its own cancel before the open call ends and `done` is set.
        tap(QStringLiteral("mealList"), QStringLiteral("mealCancel"));
        QTRY_VERIFY(!item(QStringLiteral("mealStepSheet")));
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsCancel"));
        QTRY_VERIFY(done);
    }

    void narrowMealStep()
    {
        // The same flow in a small window, mainly for the screenshot; the list has to scroll for
        // its buttons to be reachable when they lie below the edge.
        view->resize(540, 960);
        openProduct({.product = demoProduct(201), .noMeal = false});
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsPrimary"));
        waitShown(QStringLiteral("mealStepSheet"));
        waitForPictures();
        screenshot(QStringLiteral("step_narrow"));
        tap(QStringLiteral("mealList"), QStringLiteral("mealCancel"));
        QTRY_VERIFY(!item(QStringLiteral("mealStepSheet")));
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsCancel"));
        QTRY_VERIFY(done);
    }

    // The pizza deal: a pizza through its own sheet, then the sides, group by group.
    void mealDealGroupByGroup()
    {
        // A deal has no meal step: its groups stand in the options sheet itself, and the first one
        // starts expanded though nothing is chosen yet.
        openProduct({.product = demoProduct(401)});
        QVERIFY(flag(QStringLiteral("dealGroup:0"), "expanded"));
        QVERIFY(!flag(QStringLiteral("dealGroup:0"), "satisfied"));
        QCOMPARE(textOf(QStringLiteral("dealGroupBadge:1")), QStringLiteral("Min: 2 & Max: 2"));
        waitForPictures();
        screenshot(QStringLiteral("deal_open"));

        tap(QStringLiteral("optionsList"), QStringLiteral("dealItem:0:3"));
        waitShown(QStringLiteral("productOptionsSheet"));
        // The pizza's sheet uses the same item names as the deal's sheet beneath it. The title
        // shows which of the two a lookup now finds, so the test waits for it before touching the
        // crust.
        QTRY_COMPARE(textOf(QStringLiteral("optionsTitle")), QStringLiteral("Meat Feast"));
        waitForPictures();
        screenshot(QStringLiteral("deal_child_sheet"));
        tap(QStringLiteral("optionsList"), QStringLiteral("crustTile:0:1"));
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsPrimary"));
        // The full group closes; the next one opens by itself.
        QTRY_COMPARE(textOf(QStringLiteral("dealGroupSummary:0")), QStringLiteral("Meat Feast"));
        QVERIFY(!flag(QStringLiteral("dealGroup:0"), "expanded"));
        QVERIFY(flag(QStringLiteral("dealGroup:0"), "satisfied"));
        QTRY_VERIFY(flag(QStringLiteral("dealGroup:1"), "expanded"));
        // The deal alone costs 19.99, so this pizza with its crust adds 1.50.
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£21.49"));

        // This group needs exactly two. One touch chooses the first portion and leaves the group
        // open; the plus button adds the second, which fills it and opens group 2. The two
        // portions add 1.00 to 21.49.
        tap(QStringLiteral("optionsList"), QStringLiteral("dealItem:1:1"));
        QTRY_VERIFY(flag(QStringLiteral("dealItem:1:1"), "chosen"));
        QTest::qWait(500);
        screenshot(QStringLiteral("deal_midway"));
        tap(QStringLiteral("optionsList"), QStringLiteral("dealItem:1:1:Plus"));
        QTRY_VERIFY(flag(QStringLiteral("dealGroup:2"), "expanded"));
        QCOMPARE(textOf(QStringLiteral("dealGroupSummary:1")), QStringLiteral("2x Sweet Potato Fries"));
        QCOMPARE(textOf(QStringLiteral("optionsTotal")), QStringLiteral("£22.49"));

        // The drink is still missing, so the deal must not close here. The button reports the
        // first thing lacking and the sheet stays.
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsPrimary"));
        waitShown(QStringLiteral("selectionRequiredSheet"));
        QCOMPARE(textOf(QStringLiteral("messageSheetMessage")),
                 QStringLiteral("Please select minimum 1 item from \"Choose a Drink\"."));
        tap(QString(), QStringLiteral("messageSheetButton"));
        QTRY_VERIFY(!item(QStringLiteral("selectionRequiredSheet")));
        tap(QStringLiteral("optionsList"), QStringLiteral("dealItem:2:1"));
        QTRY_VERIFY(flag(QStringLiteral("dealGroup:2"), "satisfied"));
        tap(QStringLiteral("optionsList"), QStringLiteral("optionsPrimary"));
        QTRY_VERIFY(done);
        QVERIFY(result);
        QCOMPARE(result->addonSummary,
                 QStringLiteral("Meat Feast (Thin & Crispy), 2x Sweet Potato Fries, Cloudy Lemonade"));
        // Four matches the units picked, one pizza, two portions of fries and one drink, not the
        // three names in the summary.
        QCOMPARE(result->comboSelections->size(), 4);
    }

    // An open group takes its whole height from the first frame: its lowest item takes a tap as
    // soon as the sheet shows.
    void theLowestItemOfAnOpenGroupTakesATapAtOnce()
    {
        openProduct({.product = demoProduct(402)});
        // Touched directly and not through tap(), because scrolling or waiting first would hide a
        // group that is still growing to its height.
        touch_view::tapCentre(view.get(), item(QStringLiteral("dealItem:0:3")));
        QTRY_COMPARE(textOf(QStringLiteral("optionsTitle")), QStringLiteral("Peri Peri Chicken Burger"));
        waitShown(QStringLiteral("productOptionsSheet"));
        // The first cancel closes the burger's sheet and brings the deal's title back; the second
        // closes the deal.
        tap(QString(), QStringLiteral("optionsCancel"));
        QTRY_COMPARE(textOf(QStringLiteral("optionsTitle")), QStringLiteral("Burger Box for Two"));
        tap(QString(), QStringLiteral("optionsCancel"));
        QTRY_VERIFY(done);
    }

    // Touches on a sheet, its buttons or its barrier end there: the screen below sees none of them.
    void aTouchOnASheetNeverReachesTheScreenBelow()
    {
        // Replaces the backdrop from init() with one that counts its touches. It is read from the
        // source tree, so KIOSK_SOURCE_DIR has to be set in the environment.
        nav->replaceAll({QStringLiteral("Menu Screen"),
                         QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                             + QStringLiteral("/tests/app/features/product/TapCountingBackdrop.qml"))});
        QTRY_VERIFY(item(QStringLiteral("tapCountingBackdrop")));
        QQuickItem* backdrop = item(QStringLiteral("tapCountingBackdrop"));
        // Proves that the counter works before any sheet is open. From here on a count of 1 means
        // that nothing more came through.
        touch_view::tapAt(view.get(), QPoint(540, 1800));
        QCOMPARE(backdrop->property("taps").toInt(), 1);

        openProduct({.product = demoProduct(305)});
        touch_view::tapCentre(view.get(), item(QStringLiteral("quantityPlus")));
        QCOMPARE(textOf(QStringLiteral("quantityValue")), QStringLiteral("2"));
        // The title is no button, so this touch lands on the plain surface of the sheet, the
        // likeliest place for one to fall through.
        touch_view::tapCentre(view.get(), item(QStringLiteral("optionsTitle")));
        touch_view::tapCentre(view.get(), item(QStringLiteral("optionsCancel")));
        QTRY_VERIFY(done);
        QCOMPARE(backdrop->property("taps").toInt(), 1);

        openProduct({.product = demoProduct(305)});
        // Above this low sheet there is only the barrier. A touch there closes the sheet like a
        // cancel, without a cart line.
        touch_view::tapAt(view.get(), QPoint(540, 100));
        QTRY_VERIFY(done);
        QVERIFY(!result);
        QCOMPARE(backdrop->property("taps").toInt(), 1);
    }

    void suggestionsBannerComesAndGoes()
    {
        const MenuProductPtr margherita = demoProduct(101);
        QList<MenuProductPtr> picked;
        // The callback writes to the local list by reference, so the sheet has to be gone before
        // the test returns; the last wait sees to that.
        SuggestionsSheetState::show(margherita->suggestions, margherita->name,
                                    [&picked](const MenuProductPtr& product, int) { picked.append(product); });
        waitShown(QStringLiteral("suggestionsSheet"));
        QTRY_VERIFY(item(QStringLiteral("suggestionsBanner")));
        QCOMPARE(textOf(QStringLiteral("suggestionsBannerText")), QStringLiteral("Margherita added to cart"));
        // At y 0 the banner has finished sliding in, so the screenshot shows it in place.
        QTRY_COMPARE(item(QStringLiteral("suggestionsBanner"))->y(), 0.0);
        waitForPictures();
        screenshot(QStringLiteral("suggestions"));

        tap(QStringLiteral("suggestionsGrid"), QStringLiteral("suggestion:Cola"));
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked[0]->name, QStringLiteral("Cola"));
        // Picking a suggestion reports it but leaves the sheet open, so that more can be added.
        QVERIFY(item(QStringLiteral("suggestionsSheet")));

        // The banner leaves by itself after its hold.
        QTRY_VERIFY_WITH_TIMEOUT(!item(QStringLiteral("suggestionsBanner")), 20000);
        screenshot(QStringLiteral("suggestions_after_banner"));
        tap(QString(), QStringLiteral("suggestionsSkip"));
        QTRY_VERIFY(!item(QStringLiteral("suggestionsSheet")));
    }
};

// The class is declared in a source file, so the moc output is included below it; without that the
// QObject parts would not link.
QTEST_MAIN(TestMealViews)
#include "tst_meal_views.moc"
