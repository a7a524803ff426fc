/*
 * Checks the state behind the product options sheet without drawing it: prices, labels,
 * validation, what is preselected, and the cart line that comes out. Most tests build a
 * ProductOptionsSheetState directly, apply a script of taps and compare the results, often from a
 * data table. Those about opening and closing go through openSheet() and the navigator instead,
 * and fetch the state from the top route with sheetStateOnTop(). Products come from the demo shop
 * or, for combinations it may not offer, from small JSON objects put through the real parser.
 * init() leaves exactly one route on the stack, and the depth checks count from there.
 */
#include "demo_products.h"

#include "shell/navigator.h"
#include "core/config/kiosk_config.h"
#include "features/product/product_options_sheet.h"
#include "shell/inactivity_service.h"
#include "core/base/clock.h"
#include "core/base/money.h"

#include <QSignalSpy>
#include <QTest>

// Lets a product pointer be a column of a test table: addColumn() and QFETCH pass it through
// QVariant. It has to stand outside the namespace and before the first use.
Q_DECLARE_METATYPE(MenuProductPtr)

namespace {

// A product made from a backend item object, so the parser's defaults apply as in the shop.
MenuProductPtr productFromJson(const char* itemJson)
{
    // The tests state only the fields that matter to them; what the object leaves out is filled in
    // by the parser.
    return MenuProduct::fromApiJson(Json::parse(itemJson));
}

// Taps, written as a small script: "size:2 spicy:0:1 crust:1:0 ing:0:2:remove extra+:0 extra-:0
// qty+ qty- customize".
void apply(ProductOptionsSheetState& state, const QString& script)
{
    // Each step is a command and its arguments, parted by colons, so "ing:0:2:remove" calls
    // chooseIngredient(0, 2, "remove"). The numbers are positions counted from 0, not the ids of
    // the groups. An empty script does nothing. Arguments are not checked, so a step has to carry
    // as many as its command reads.
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList p = step.split(QLatin1Char(':'));
        if (p[0] == QLatin1String("size"))
            state.selectSize(p[1].toInt());
        else if (p[0] == QLatin1String("spicy"))
            state.selectSpicyLevel(p[1].toInt(), p[2].toInt());
        else if (p[0] == QLatin1String("crust"))
            state.tapCrustOption(p[1].toInt(), p[2].toInt());
        else if (p[0] == QLatin1String("ing"))
            state.chooseIngredient(p[1].toInt(), p[2].toInt(), p[3]);
        else if (p[0] == QLatin1String("extra+"))
            state.increaseExtra(p[1].toInt());
        else if (p[0] == QLatin1String("extra-"))
            state.decreaseExtra(p[1].toInt());
        else if (p[0] == QLatin1String("qty+"))
            state.increaseQuantity();
        else if (p[0] == QLatin1String("qty-"))
            state.decreaseQuantity();
        else if (p[0] == QLatin1String("customize"))
            state.enterCustomizeMode();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// The part of product 107's summary that stays the same while no ingredient is touched: all five
// at their regular amount.
const QString kHotAndSpicyToppings = QStringLiteral(
    "Tomato Sauce (Regular), Mozzarella (Regular), Pepperoni (Regular), Jalapeños (Regular), Red Chillies (Regular)");

// Every price differs between the meal and the single product, so a wrong choice shows in the
// total. The takeaway meal price of 0 counts as not set and leaves the meal price of 7.00 in
// force.
const char* kMealPriced = R"({"id": 900, "name": "Wrap", "price": 5.00, "meal_price": 7.00,
    "meal_takeaway_price": 0, "without_meal": 0,
    "sizes": [{"name": "Regular", "price": 0, "meal_price": 0}, {"name": "Large", "price": 1.50, "meal_price": 2.25}],
    "customize_groups": [{"type_name": "Fillings", "ingredients": [
        {"name": "Halloumi", "takeaway_price": 0.75}, {"name": "Salad", "takeaway_price": 0}]}],
    "sides": {"items": [{"name": "Fries", "price": 0.80}]}})";

// Both meal prices are set, and the takeaway one, 6.50, has to win over 7.00.
const char* kTakeawayMealPriced = R"({"id": 901, "name": "Box", "price": 5.00, "meal_price": 7.00,
    "meal_takeaway_price": 6.50, "without_meal": 0, "sizes": [{"name": "One", "price": 0}]})";

// May be a meal but names no meal price, so the plain price is the last resort.
const char* kNoMealPrices = R"({"id": 902, "name": "Plain", "price": 4.00, "without_meal": 0,
    "sizes": [{"name": "One", "price": 0}]})";

// The meal prices here are bait: without_meal is 1, so neither the 9.00 nor the size's 3.00 may be
// used.
const char* kWithoutMealButMealPriced = R"({"id": 903, "name": "Solo", "price": 4.00, "meal_price": 9.00,
    "without_meal": 1, "sizes": [{"name": "One", "price": 0, "meal_price": 3.00}]})";

// No level is marked as default, the group has no label, and customization 0 keeps the sheet out
// of customize mode at first. The label then falls back to "Spicy Level".
const char* kSpicyWithoutDefault = R"({"id": 904, "name": "Curry", "price": 8.00, "customization": 0,
    "kiosk_spicy_groups": [{"id": 5, "options": [{"name": "Mild"}, {"name": "Hot"}]}]})";

// The ids 5 and 6 differ from the positions 0 and 1, so a mix-up of the two would show.
const char* kTwoSpicyGroups = R"({"id": 905, "name": "Platter", "price": 8.00,
    "kiosk_spicy_groups": [{"id": 5, "type_label": "Sauce Heat", "options": [{"name": "Mild"}]},
                           {"id": 6, "type_label": "Rub Heat", "options": [{"name": "Hot"}]}]})";

// A group that nobody can satisfy. Were it required, the product could not be bought.
const char* kSpicyWithoutLevels = R"({"id": 906, "name": "Empty Heat", "price": 8.00,
    "kiosk_spicy_groups": [{"id": 5, "type_label": "Heat", "options": []}]})";

const char* kMandatoryCrustWithoutOptions = R"({"id": 907, "name": "Bare", "price": 8.00,
    "kiosk_crust_groups": [{"id": 3, "type_label": "Base", "mandatory": true, "options": []}]})";

// Required and without a default, so the customer must choose; the second option costs 0.40 more.
const char* kMandatoryCrustWithoutDefault = R"({"id": 908, "name": "Calzone", "price": 8.00,
    "kiosk_crust_groups": [{"id": 3, "type_label": "Dough", "mandatory": true,
        "options": [{"name": "White"}, {"name": "Wholemeal", "extra_price": 0.4}]}]})";

// A choose group without options offers nothing to pick, so it must not lead to the meal step.
const char* kEmptyChooseGroups = R"({"id": 909, "name": "Nachos", "price": 4.00, "without_meal": 0,
    "choose_groups": [{"name": "Dip", "options": []}]})";

// A max_qty of 0 stands for no maximum, not for none allowed.
const char* kUnlimitedExtra = R"({"id": 910, "name": "Salad", "price": 4.00,
    "additional_ingredients": [{"name": "Croutons", "takeaway_price": 0.20, "max_qty": 0}]})";

// Customization is off here too, but there are only sizes and crusts, which are not what customize
// mode reveals.
const char* kSizesAndCrustsOnly = R"({"id": 911, "name": "Flatbread", "price": 4.00, "customization": 0,
    "sizes": [{"name": "One", "price": 0}],
    "kiosk_crust_groups": [{"id": 3, "type_label": "Base", "options": [{"name": "Thin", "is_default": true}]}]})";

// Amounts are compared as text with two decimals, so tiny differences between sums of doubles do
// not matter.
QString money2(double amount)
{
    return money::format(amount);
}

// Opens the sheet and records how it closed. (A plain function: GCC 12 destroys temporaries built
// inside a co_await expression twice.)
QCoro::Task<> openSheet(ProductOptionsSheetInputs inputs, std::optional<CartItem>& result, bool& done)
{
    // The inputs are taken by value so that they live in the coroutine while it waits. The result
    // and the flag are references into the caller and must outlive the wait.
    result = co_await ProductOptionsSheetState::open(std::move(inputs));
    // Set last, so whoever sees `done` can rely on the result being final.
    done = true;
}

// A cart line of the product with the given choices, as the sheet itself builds one.
CartItem lineFor(const MenuProductPtr& product, bool noMeal, const QString& script)
{
    // Neither the navigator nor the validation takes part: the line is built from whatever the
    // script left selected.
    ProductOptionsSheetState state({.product = product, .noMeal = noMeal});
    apply(state, script);
    return state.buildLine();
}

}  // namespace

class TestProductOptionsSheet : public QObject
{
    Q_OBJECT

    Navigator* nav = Navigator::instance();

private slots:
    // Each test starts with a stack of one route. An open sheet makes the depth 2, and a message
    // on top of it 3.
    void init()
    {
        nav->attach();
        nav->replaceAll({Navigator::initialRouteName, QUrl(QStringLiteral("qrc:/screen.qml"))});
    }

    // Building a sheet state can set the idle timer running, and one test speeds up the clock.
    // Both are global, so they are put back after every test.
    void cleanup()
    {
        InactivityService::instance()->stop();
        Clock::reset();
    }

    // The base price and the add-ons are for one unit; the total is for the whole quantity.
    void prices_data()
    {
        QTest::addColumn<MenuProductPtr>("product");
        QTest::addColumn<bool>("noMeal");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("basePrice");
        QTest::addColumn<QString>("addonsTotal");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("summary");

        QTest::newRow("Hot & Spicy as it opens")
            << demoProduct(107) << false << "" << "10.49" << "0.00" << "10.49"
            << "10\" Medium, Mild, Classic Stone-Baked, " + kHotAndSpicyToppings;
        // One pizza costs 10.49 + 10.00 = 20.49, and two make 40.98. Crust finishes appear in the
        // order they were tapped, option 1 before option 0, and an extra taken twice is written "x
        // 2".
        QTest::newRow("size, stuffed crust, finishes in tap order, extras, two of them")
            << demoProduct(107) << false
            << "size:2 spicy:0:3 crust:0:2 crust:1:1 crust:1:0 extra+:0 extra+:0 extra+:2 qty+"
            << "10.49" << "10.00" << "40.98"
            << "14\" Extra Large, Extra Hot, Cheese-Stuffed Crust, Sesame Seeds, Garlic Butter Glaze, "
                   + kHotAndSpicyToppings + ", Extra Mozzarella x 2, Mushrooms";
        // The third tap takes option 0 away again, so only the 0.40 for Cajun Dust remains: 7.99 +
        // 0.40 = 8.39.
        QTest::newRow("a finish tapped twice is gone again")
            << demoProduct(101) << false << "crust:1:0 crust:1:2 crust:1:0" << "7.99" << "0.40" << "8.39"
            << "10\" Medium, Classic Stone-Baked, Cajun Dust, Tomato Sauce (Regular), Mozzarella (Regular), Basil (Regular)";
        // The second tap on extra 0 is refused, as its maximum is one. Extra 1 goes up once and
        // down twice, and the count stops at 0 instead of turning negative.
        QTest::newRow("an extra at its maximum counts once")
            << demoProduct(601) << false << "size:1 extra+:0 extra+:0 extra+:1 extra-:1 extra-:1"
            << "2.49" << "1.80" << "4.29" << "Large, Cheese Sauce";
        // Leaving an ingredient out gives no discount, but the kitchen still has to read
        // "(Remove)" in the summary.
        QTest::newRow("burger meal from the meal price")
            << demoProduct(201) << false << "ing:0:2:remove" << "8.99" << "0.00" << "8.99"
            << "Lettuce (Regular), Tomato (Regular), Onion (Remove), Pickles (Regular), House Sauce (Regular)";
        // Extras are listed by their position and not in tap order, unlike crust finishes: extra 3
        // is tapped first, yet Fried Egg comes after Cheese Slice.
        QTest::newRow("burger without a meal")
            << demoProduct(201) << true << "extra+:3 extra+:2 extra+:2" << "6.49" << "2.10" << "8.59"
            << "Lettuce (Regular), Tomato (Regular), Onion (Regular), Pickles (Regular), House Sauce (Regular), "
               "Cheese Slice x 2, Fried Egg";
        QTest::newRow("no options: empty summary")
            << demoProduct(305) << false << "qty+ qty+" << "3.99" << "0.00" << "11.97" << "";
        // 7.00 + 2.25 = 9.25. The row after it opens the same product without a meal and gets 5.00
        // + 1.50 = 6.50.
        QTest::newRow("meal: the size's meal price adds to the meal price")
            << productFromJson(kMealPriced) << false << "size:1" << "7.00" << "2.25" << "9.25"
            << "Large, Halloumi (Regular), Salad (Regular)";
        QTest::newRow("no meal: the size's price adds to the price")
            << productFromJson(kMealPriced) << true << "size:1" << "5.00" << "1.50" << "6.50"
            << "Large, Halloumi (Regular), Salad (Regular)";
        // An ingredient set to extra is charged for every unit: (5.00 + 0.75) x 2 = 11.50. The
        // regular amount of the same ingredient is free.
        QTest::newRow("an ingredient's extra adds its price once per unit")
            << productFromJson(kMealPriced) << true << "ing:0:0:extra ing:0:1:remove qty+" << "5.00" << "0.75"
            << "11.50" << "Regular, Halloumi (Extra), Salad (Remove)";
        QTest::newRow("takeaway meal price first")
            << productFromJson(kTakeawayMealPriced) << false << "" << "6.50" << "0.00" << "6.50" << "One";
        QTest::newRow("no meal prices: the price")
            << productFromJson(kNoMealPrices) << false << "" << "4.00" << "0.00" << "4.00" << "One";
        QTest::newRow("without meal: never the meal prices")
            << productFromJson(kWithoutMealButMealPriced) << false << "" << "4.00" << "0.00" << "4.00" << "One";
        // A deal without picks costs just its own price, here 19.99 x 2.
        QTest::newRow("combo: its price alone")
            << demoProduct(401) << false << "qty+" << "19.99" << "0.00" << "39.98" << "";
    }

    // Plays one row's script and checks every figure the sheet derives from it, so that the price
    // shown, the summary and the cart line cannot drift apart.
    void prices()
    {
        QFETCH(MenuProductPtr, product);
        QFETCH(bool, noMeal);
        QFETCH(QString, script);

        ProductOptionsSheetState state({.product = product, .noMeal = noMeal});
        apply(state, script);

        QTEST(money2(state.basePrice()), "basePrice");
        QTEST(money2(state.addonsTotal()), "addonsTotal");
        QTEST(money2(state.total()), "total");
        // What is displayed equals the total here because no sides or drinks are involved; a meal
        // line being edited has both and differs.
        QTEST(money2(state.displayTotal()), "total");
        QCOMPARE(state.totalText(), QStringLiteral("£") + money2(state.total()));
        QTEST(state.buildAddonSummary(), "summary");
        // The line stores the price of one unit, so it has to be multiplied by the quantity to
        // give the total. qFuzzyCompare allows for rounding; it is unsuited to values around zero,
        // which no row has.
        QVERIFY(qFuzzyCompare(state.buildLine().unitPrice * state.quantity(), state.total()));
    }

    // Being a meal takes two things: the sheet was not opened with noMeal, and the product can be
    // a meal at all. Product 107 fails the second, so its title gets no "- Meal" even though
    // noMeal is false.
    void mealStatus_data()
    {
        QTest::addColumn<MenuProductPtr>("product");
        QTest::addColumn<bool>("noMeal");
        QTest::addColumn<bool>("isMeal");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("strike");

        QTest::newRow("a meal from a suggestion card") << demoProduct(201) << false << true
                                                       << "Classic Beef Burger - Meal" << "";
        QTest::newRow("continue without a meal") << demoProduct(201) << true << false << "Classic Beef Burger" << "";
        QTest::newRow("without meal: never a meal") << demoProduct(107) << false << false << "Hot & Spicy" << "";
        QTest::newRow("a former price") << demoProduct(305) << false << false << "Popcorn Chicken" << "£4.49";
    }

    void mealStatus()
    {
        QFETCH(MenuProductPtr, product);
        QFETCH(bool, noMeal);
        ProductOptionsSheetState state({.product = product, .noMeal = noMeal});
        QTEST(state.isMeal(), "isMeal");
        QTEST(state.title(), "title");
        QTEST(state.strikePriceText(), "strike");
        // The cart line must carry the same answer as the sheet, since later edits of the line
        // start from it.
        QCOMPARE(state.buildLine().isMeal, state.isMeal());
    }

    // The label tells what the button will do: go on to the meal step, add a new line or update an
    // old one. Note the two spellings, "Add to cart" for a plain product and "Add to Cart" after
    // declining a meal or for a deal.
    void buttonLabels_data()
    {
        QTest::addColumn<MenuProductPtr>("product");
        QTest::addColumn<bool>("noMeal");
        QTest::addColumn<QString>("edit");  // none, plain, meal, sides
        QTest::addColumn<QString>("label");

        QTest::newRow("pizza") << demoProduct(107) << false << "none" << "Add to cart";
        QTest::newRow("after continue without a meal") << demoProduct(201) << true << "none" << "Add to Cart";
        QTest::newRow("after make a meal") << demoProduct(201) << false << "none" << "Next";
        // There need not be both kinds of choices: a product with only choose groups, or with only
        // sides, still needs the meal step.
        QTest::newRow("choices alone lead to the meal step") << demoProduct(606) << false << "none" << "Next";
        QTest::newRow("sides alone lead to the meal step") << demoProduct(304) << false << "none" << "Next";
        QTest::newRow("choose groups without options") << productFromJson(kEmptyChooseGroups) << false << "none"
                                                       << "Add to cart";
        QTest::newRow("editing a plain line") << demoProduct(201) << true << "plain" << "Update Cart";
        QTest::newRow("editing a meal line") << demoProduct(201) << false << "meal" << "Next";
        // Sides already on the line lead to the meal step even with noMeal set, as they could not
        // be edited anywhere else.
        QTest::newRow("editing a line with sides") << demoProduct(201) << true << "sides" << "Next";
        QTest::newRow("editing a pizza") << demoProduct(107) << false << "plain" << "Update Cart";
        // The line says it is a meal, but the product has nothing to choose, so a meal step would
        // be empty and is skipped.
        QTest::newRow("editing a meal line of a product without options") << demoProduct(305) << false << "meal"
                                                                          << "Update Cart";
        QTest::newRow("meal deal") << demoProduct(401) << false << "none" << "Add to Cart";
        QTest::newRow("editing a meal deal") << demoProduct(401) << false << "plain" << "Update Cart";
    }

    void buttonLabels()
    {
        QFETCH(MenuProductPtr, product);
        QFETCH(bool, noMeal);
        QFETCH(QString, edit);

        std::optional<CartItem> editItem;
        if (edit != QLatin1String("none")) {
            // Only what decides the label is filled in: whether the line is a meal and whether it
            // holds sides.
            editItem = CartItem{.product = product, .quantity = 1, .unitPrice = product->price};
            editItem->isMeal = edit == QLatin1String("meal");
            if (edit == QLatin1String("sides"))
                editItem->selectedSides = IndexMap{{0, 1}};
        }
        ProductOptionsSheetState state({.product = product, .editItem = editItem, .noMeal = noMeal});
        QTEST(state.primaryButtonLabel(), "label");
        // Ties the label to the behaviour: "Next" appears exactly when a meal step follows.
        QCOMPARE(state.mealStepFollows(), state.primaryButtonLabel() == QLatin1String("Next"));
    }

    // An empty message means that the selection is complete.
    void validation_data()
    {
        QTest::addColumn<MenuProductPtr>("product");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");

        QTest::newRow("defaults pass") << demoProduct(107) << "" << "";
        QTest::newRow("no options: nothing to check") << demoProduct(305) << "" << "";
        // The group is checked although customize mode is off and the customer has not seen it, so
        // the message must name it.
        QTest::newRow("hidden spicy group without default, default label")
            << productFromJson(kSpicyWithoutDefault) << ""
            << "Please select a Spicy Level option before continuing.";
        QTest::newRow("spicy level chosen") << productFromJson(kSpicyWithoutDefault) << "spicy:0:1" << "";
        QTest::newRow("two groups without a level: the first is named")
            << productFromJson(kTwoSpicyGroups) << "" << "Please select a Sauce Heat option before continuing.";
        // Only one group is reported at a time. Once position 0 has its level, the message moves
        // on to the next group.
        QTest::newRow("then the second") << productFromJson(kTwoSpicyGroups) << "spicy:0:0"
                                         << "Please select a Rub Heat option before continuing.";
        // The script taps a level that does not exist; that must be harmless, and the group must
        // not block the product.
        QTest::newRow("a spicy group without levels could never be met: not required")
            << productFromJson(kSpicyWithoutLevels) << "spicy:0:0" << "";
        QTest::newRow("a required crust group without options could never be met: not required")
            << productFromJson(kMandatoryCrustWithoutOptions) << "crust:0:0" << "";
        QTest::newRow("mandatory crust without default")
            << productFromJson(kMandatoryCrustWithoutDefault) << "" << "Please select a Dough option before continuing.";
        QTest::newRow("mandatory crust chosen") << productFromJson(kMandatoryCrustWithoutDefault) << "crust:0:1" << "";
    }

    // Checks the rule and its effect on the screen: missingSelectionMessage() only reports, while
    // validateSpicyCrustSelection() also opens a sheet with the message when something is lacking.
    void validation()
    {
        QFETCH(MenuProductPtr, product);
        QFETCH(QString, script);
        QFETCH(QString, message);

        ProductOptionsSheetState state({.product = product});
        apply(state, script);
        QCOMPARE(state.missingSelectionMessage(), message);

        const int depth = nav->depth();
        QCOMPARE(state.validateSpicyCrustSelection(), message.isEmpty());
        // A failed check puts exactly one route on the stack, a passed one none.
        QCOMPARE(nav->depth(), depth + (message.isEmpty() ? 0 : 1));
        if (!message.isEmpty()) {
            const Navigator::Route* sheet = nav->top();
            QCOMPARE(sheet->kind, Navigator::Kind::Sheet);
            QCOMPARE(sheet->source, QUrl(QStringLiteral("qrc:/Kiosk/features/product/SelectionRequiredSheet.qml")));
            QCOMPARE(sheet->properties.value(QStringLiteral("title")).toString(), QStringLiteral("Selection Required"));
            QCOMPARE(sheet->properties.value(QStringLiteral("message")).toString(), message);
        }
    }

    void groupsThatCanNeverBeMetAreNamedInTheLog()
    {
        // The expectation has to be set before the state is built, because the constructor writes
        // the warning. Qt Test fails the test if an expected message does not appear, so this also
        // proves that it was logged.
        QTest::ignoreMessage(QtWarningMsg, "[Menu] Empty Heat: the spicy group \"Heat\" has no levels; it is not required");
        ProductOptionsSheetState heat({.product = productFromJson(kSpicyWithoutLevels)});
        QTest::ignoreMessage(QtWarningMsg,
                             "[Menu] Bare: the required crust group \"Base\" has no options; it is not required");
        ProductOptionsSheetState bare({.product = productFromJson(kMandatoryCrustWithoutOptions)});
        QVERIFY(heat.validateSpicyCrustSelection());
        QVERIFY(bare.validateSpicyCrustSelection());
    }

    void failedValidationKeepsTheSheetOpen()
    {
        bool done = false;
        std::optional<CartItem> result;
        // The coroutine runs at once up to its first wait, so the sheet is already on top when the
        // next line asks for it. The task object is kept until the test ends.
        auto task = openSheet({.product = productFromJson(kMandatoryCrustWithoutDefault)}, result, done);
        auto* state = sheetStateOnTop();
        QVERIFY(state);
        const int sheetRoute = nav->topRouteId();

        state->tapPrimary();
        // The start screen, the options sheet and the message on top of it.
        QCOMPARE(nav->depth(), 3);
        QVERIFY(nav->pop());  // "OK" closes only the message
        // The same route id shows that this is still the first sheet and not a new one opened in
        // its place.
        QCOMPARE(nav->topRouteId(), sheetRoute);
        QVERIFY(!done);

        state->tapCrustOption(0, 1);
        state->tapPrimary();
        // The coroutine resumes through the event loop, hence the wait. Wholemeal brings the price
        // to 8.00 + 0.40 = 8.40.
        QTRY_VERIFY(done);
        QVERIFY(result);
        QCOMPARE(result->addonSummary, QStringLiteral("Wholemeal"));
        QCOMPARE(money2(result->unitPrice), QStringLiteral("8.40"));
    }

    void preselection()
    {
        ProductOptionsSheetState pizza({.product = demoProduct(107)});
        QCOMPARE(pizza.selectedSize(), 0);
        // The key here is the group's id and the value the position of the level, whereas taps
        // name both by position.
        QCOMPARE(pizza.selectedSpicyGroupsMap(), (IndexMap{{1, 0}}));
        // A group without a pick still has an entry, with an empty list: the required crust starts
        // on its first option, the finishes start with none.
        QCOMPARE(pizza.selectedCrustGroupsMap(), (IndexListMap{{1, {0}}, {2, {}}}));
        QCOMPARE(pizza.ingredientOptionsMap().size(), 5);
        for (const auto& [key, choice] : pizza.ingredientOptionsMap()) {
            // Keys join the position of the customize group and that of the ingredient, so "0_3"
            // is the fourth ingredient of the first group.
            QVERIFY(key.startsWith(QLatin1String("0_")));
            QCOMPARE(choice, QStringLiteral("regular"));
        }
        // Extras that are not taken are present with a count of 0, not left out.
        QCOMPARE(pizza.extraQtyMap(), (IndexMap{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
        QVERIFY(pizza.chooseSelectionsMap().isEmpty());
        QCOMPARE(pizza.quantity(), 1);

        ProductOptionsSheetState burger({.product = demoProduct(201)});
        // Choose groups are keyed by position, and this one starts with its first option picked.
        // That is the dip the customer later finds chosen in the meal step.
        QCOMPARE(burger.chooseSelectionsMap(), (IndexListMap{{0, {0}}}));
        QVERIFY(burger.selectedSpicyGroupsMap().isEmpty());

        ProductOptionsSheetState curry({.product = productFromJson(kSpicyWithoutDefault)});
        // With no default the group is listed under its id 5 with -1, meaning no level chosen;
        // this is what validation looks for.
        QCOMPARE(curry.selectedSpicyGroupsMap(), (IndexMap{{5, -1}}));
        QVERIFY(!curry.customizeMode());
        QVERIFY(curry.showCustomizeButton());
    }

    // Building a line and opening it again must lose nothing: each selection, the summary and the
    // price come back as they were.
    void editRestoresTheLine()
    {
        const CartItem line = lineFor(
            demoProduct(107), false, "size:1 spicy:0:2 crust:0:1 crust:1:2 crust:1:0 ing:0:3:remove extra+:4 qty+ qty+");
        QCOMPARE(line.quantity, 3);

        // The pizza is not a meal, so noMeal becomes true here, as the line itself decides how it
        // is edited.
        ProductOptionsSheetState edit({.product = line.product, .editItem = line, .noMeal = !line.isMeal});
        QCOMPARE(edit.quantity(), 3);
        QCOMPARE(edit.selectedSize(), 1);
        QCOMPARE(edit.selectedSpicyGroupsMap(), *line.selectedSpicyGroups);
        QCOMPARE(edit.selectedCrustGroupsMap(), *line.selectedCrustGroups);
        QCOMPARE(edit.ingredientOptionsMap(), *line.ingredientOptions);
        QCOMPARE(edit.extraQtyMap(), *line.extraQty);
        QCOMPARE(edit.buildAddonSummary(), line.addonSummary);
        QCOMPARE(edit.primaryButtonLabel(), QStringLiteral("Update Cart"));
        QVERIFY(edit.buildLine().isSameAs(line));
        // Compared exactly and not as text, because the same selections go through the same sum
        // and must give the same double.
        QCOMPARE(edit.buildLine().unitPrice, line.unitPrice);
    }

    void editFillsWhatTheLineLacks()
    {
        const MenuProductPtr pizza = demoProduct(107);
        // A line that holds only part of its choices, along with some that no longer fit: extra 9
        // does not exist on a pizza with five extras, and the choice 1 is stored twice.
        const CartItem sparse{.product = pizza, .quantity = 2, .unitPrice = 10.49,
                              .ingredientOptions = IngredientChoices{{QStringLiteral("0_1"), QStringLiteral("extra")}},
                              .extraQty = IndexMap{{2, 1}, {9, 4}},
                              .chooseSelections = IndexListMap{{0, {1, 1, 2}}}};
        ProductOptionsSheetState edit({.product = pizza, .editItem = sparse, .noMeal = true});
        QCOMPARE(edit.selectedSize(), 0);
        // Spicy level and crust are not filled with the defaults a new sheet would use. They stay
        // empty, so the customer is asked instead of getting something the line never said.
        QVERIFY(edit.selectedSpicyGroupsMap().isEmpty());
        QVERIFY(edit.selectedCrustGroupsMap().isEmpty());
        QCOMPARE(edit.ingredientOptionsMap().value(QStringLiteral("0_0")), QStringLiteral("regular"));
        // Missing ingredients are set to regular, while the one the line does know keeps its
        // "extra".
        QCOMPARE(edit.ingredientOptionsMap().value(QStringLiteral("0_1")), QStringLiteral("extra"));
        // The count for extra 2 is kept, the unknown extra 9 is dropped and the others are filled
        // with 0.
        QCOMPARE(edit.extraQtyMap(), (IndexMap{{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}}));
        // The repeated choice is reduced to one, and the order is kept: {1, 1, 2} becomes {1, 2}.
        QCOMPARE(edit.chooseSelectionsMap(), (IndexListMap{{0, {1, 2}}}));
        // A line without a spicy level or crust is checked like a new one.
        QCOMPARE(edit.missingSelectionMessage(), QStringLiteral("Please select a Spicy Level option before continuing."));
    }

    void editingAMealLineCountsItsSidesAndDrinks()
    {
        // The unit price of 11.29 is the meal price of 8.99 plus 2.30 for the side and the drink.
        const MenuProductPtr burger = demoProduct(201);
        const CartItem meal{.product = burger, .quantity = 2, .unitPrice = 11.29,
                            .selectedSize = 0,
                            .chooseSelections = IndexListMap{{0, {3}}},
                            .selectedSides = IndexMap{{1, 1}, {7, 2}},
                            .selectedDrinks = IndexMap{{4, 1}},
                            .isMeal = true};
        ProductOptionsSheetState edit({.product = burger, .editItem = meal, .noMeal = false});
        QCOMPARE(money2(edit.sidesDrinksExtra()), QStringLiteral("2.30"));
        // total() leaves sides and drinks out: 8.99 x 2 = 17.98. The displayed text includes them
        // for each unit: 17.98 + 2.30 x 2 = 22.58.
        QCOMPARE(money2(edit.total()), QStringLiteral("17.98"));
        QCOMPARE(edit.totalText(), QStringLiteral("£22.58"));
        QCOMPARE(edit.primaryButtonLabel(), QStringLiteral("Next"));

        // The meal step receives the base price of one unit but the sheet's total for the whole
        // quantity, and that total is the 17.98 without sides and drinks.
        const MealStepInputs handOver = edit.mealStepInputs();
        QCOMPARE(handOver.product, burger);
        QVERIFY(handOver.editItem);
        QCOMPARE(handOver.basePrice, 8.99);
        QCOMPARE(handOver.sheetTotal, edit.total());
        QCOMPARE(handOver.quantity, 2);
        QCOMPARE(handOver.chooseSelections, (IndexListMap{{0, {3}}}));
        QCOMPARE(handOver.optionsSummary, edit.buildAddonSummary());
        QVERIFY(handOver.isMeal);
    }

    void newMealHandsItsChoicesToTheMealStep()
    {
        ProductOptionsSheetState burger({.product = demoProduct(205)});
        // One unit costs 9.99 plus 1.00 for the add-ons; two make the 21.98 handed over below.
        apply(burger, "spicy:0:1 extra+:1 qty+");
        const MealStepInputs handOver = burger.mealStepInputs();
        QVERIFY(!handOver.editItem);
        QCOMPARE(handOver.basePrice, 9.99);
        QCOMPARE(money2(handOver.sheetTotal), QStringLiteral("21.98"));
        QCOMPARE(handOver.quantity, 2);
        QCOMPARE(handOver.selectedSpicyGroups, (IndexMap{{1, 1}}));
        QCOMPARE(handOver.extraQty.value(1), 1);
        // Nothing in the script touches the dip, so the preselected one is passed on. The options
        // summary does not name it.
        QCOMPARE(handOver.chooseSelections, (IndexListMap{{0, {0}}}));
        QCOMPARE(handOver.optionsSummary,
                 QStringLiteral("Medium, Lettuce (Regular), Slaw (Regular), Peri Peri Mayo (Regular), Smoked Bacon"));
        QVERIFY(handOver.isMeal);
    }

    void addClosesTheSheetWithTheLine()
    {
        bool done = false;
        std::optional<CartItem> result;
        const MenuProductPtr pizza = demoProduct(107);
        auto task = openSheet({.product = pizza}, result, done);
        ProductOptionsSheetState* state = sheetStateOnTop();
        QVERIFY(state);
        QCOMPARE(nav->top()->kind, Navigator::Kind::Sheet);
        QCOMPARE(nav->top()->source, QUrl(QStringLiteral("qrc:/Kiosk/features/product/ProductOptionsSheet.qml")));

        // The unit price stays that of one pizza, 17.99, though the quantity is 2.
        apply(*state, "size:2 crust:0:2 extra+:1 qty+");
        state->tapPrimary();
        QTRY_VERIFY(done);
        // The sheet has left the stack, and only the start screen from init() remains.
        QCOMPARE(nav->depth(), 1);
        QVERIFY(result);
        QCOMPARE(result->product, pizza);
        QCOMPARE(result->quantity, 2);
        QCOMPARE(money2(result->unitPrice), QStringLiteral("17.99"));
        QCOMPARE(result->selectedSize, 2);
        QCOMPARE(result->selectedSpicyGroups, (IndexMap{{1, 0}}));
        QCOMPARE(result->selectedCrustGroups, (IndexListMap{{1, {2}}, {2, {}}}));
        QCOMPARE(result->extraQty->value(1), 1);
        // These fields are set but empty, which tells a line made by the sheet from one that lacks
        // them, as in editFillsWhatTheLineLacks(). The deal selections, in contrast, are not set
        // at all for an ordinary product.
        QCOMPARE(result->chooseSelections, IndexListMap{});
        QCOMPARE(result->selectedSides, IndexMap{});
        QCOMPARE(result->selectedDrinks, IndexMap{});
        QVERIFY(!result->comboSelections);
        QVERIFY(!result->isMeal);
        QCOMPARE(result->addonSummary, QStringLiteral("14\" Extra Large, Mild, Cheese-Stuffed Crust, ")
                                           + kHotAndSpicyToppings + QStringLiteral(", Pepperoni"));
    }

    void aProductWithoutOptionsMakesAPlainLine()
    {
        const CartItem line = lineFor(demoProduct(305), false, "");
        // A product without sizes still reports size 0, the same value as a product whose first
        // size is chosen.
        QCOMPARE(line.selectedSize, 0);
        QCOMPARE(line.selectedSpicyGroups, IndexMap{});
        QCOMPARE(line.selectedCrustGroups, IndexListMap{});
        QCOMPARE(line.ingredientOptions, IngredientChoices{});
        QCOMPARE(line.extraQty, IndexMap{});
        QCOMPARE(line.addonSummary, QString());
        QCOMPARE(line.unitPrice, 3.99);
    }

    void cancelAndReplacementCloseWithoutALine_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("cancel") << false;
        QTest::newRow("the stack is replaced") << true;
    }

    void cancelAndReplacementCloseWithoutALine()
    {
        QFETCH(bool, replace);
        bool done = false;
        // Starts out holding a line, so an empty result at the end proves that the coroutine
        // cleared it.
        std::optional<CartItem> result = CartItem{};
        auto task = openSheet({.product = demoProduct(101)}, result, done);
        ProductOptionsSheetState* state = sheetStateOnTop();
        QVERIFY(state);
        // A replaced stack takes the sheet away without anyone touching it, for instance on the
        // way home. The waiting coroutine must still finish, or its caller would hang.
        if (replace)
            nav->replaceAll({QStringLiteral("Home Screen"), QUrl(QStringLiteral("qrc:/home.qml"))});
        else
            state->cancel();
        QTRY_VERIFY(done);
        QVERIFY(!result);
    }

    // The room left is the group's maximum less what is already chosen elsewhere: 3 - 1 = 2. A
    // full group leaves 0, but the sheet does not go below one.
    void quantityLimits_data()
    {
        QTest::addColumn<int>("maxQuantity");  // -1: none
        QTest::addColumn<int>("alreadySelected");  // -1: none
        QTest::addColumn<int>("reached");

        QTest::newRow("no limit") << -1 << -1 << 6;
        QTest::newRow("a maximum of 0 is no limit") << 0 << 2 << 6;
        QTest::newRow("group maximum 3, one chosen elsewhere") << 3 << 1 << 2;
        QTest::newRow("group maximum 3, none chosen elsewhere") << 3 << -1 << 3;
        QTest::newRow("group already full") << 2 << 2 << 1;
    }

    void quantityLimits()
    {
        QFETCH(int, maxQuantity);
        QFETCH(int, alreadySelected);
        ProductOptionsSheetInputs inputs{.product = demoProduct(601)};
        // A value of -1 leaves the field unset, which is a different input from an explicit 0.
        if (maxQuantity >= 0)
            inputs.maxQuantity = maxQuantity;
        if (alreadySelected >= 0)
            inputs.alreadySelected = alreadySelected;
        ProductOptionsSheetState state(inputs);
        // The first step tries to go below 1 and is ignored; five increases then reach 6 where
        // nothing limits them.
        apply(state, "qty- qty+ qty+ qty+ qty+ qty+");
        QTEST(state.quantity(), "reached");
        // In the rows with a limit the quantity now stands at it, so the plus button must be off.
        QCOMPARE(state.canIncreaseQuantity(), maxQuantity < 1);
        // Seven decreases are more than any row needs, so this also checks that the count stops at
        // 1.
        apply(state, "qty- qty- qty- qty- qty- qty- qty-");
        QCOMPARE(state.quantity(), 1);
    }

    void extraAtItsMaximumShowsASnackBar()
    {
        // Makes the snack bar's time pass quickly enough for the wait below; cleanup() resets the
        // clock.
        Clock::setTimeScale(50);
        ProductOptionsSheetState fries({.product = demoProduct(601)});
        QSignalSpy changes(&fries, &ProductOptionsSheetState::selectionChanged);
        apply(fries, "extra+:0");
        // Reaching the maximum is not yet an error: the button is marked, but no message appears
        // until the next tap.
        QCOMPARE(fries.extraAtMaximum().value(0).toBool(), true);
        QCOMPARE(fries.snackBarText(), QString());
        apply(fries, "extra+:0");
        QCOMPARE(fries.extraQuantities().value(0).toInt(), 1);
        // The refused tap must not announce a change, so two taps give one signal.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(fries.snackBarText(), QStringLiteral("Maximum quantity reached for Cheese Sauce"));
        QTRY_COMPARE(fries.snackBarText(), QString());

        ProductOptionsSheetState salad({.product = productFromJson(kUnlimitedExtra)});
        apply(salad, "extra+:0 extra+:0 extra+:0 extra+:0 extra+:0");
        // Without a maximum all five taps count: 5 x 0.20 = 1.00.
        QCOMPARE(salad.extraQuantities().value(0).toInt(), 5);
        QCOMPARE(salad.snackBarText(), QString());
        QCOMPARE(money2(salad.addonsTotal()), QStringLiteral("1.00"));
    }

    // The button is shown only while there is something hidden to reveal. The curry has a hidden
    // spicy group until customize mode is entered, the flatbread has nothing to reveal, and the
    // pizza starts in customize mode.
    void customizeButton()
    {
        ProductOptionsSheetState curry({.product = productFromJson(kSpicyWithoutDefault)});
        QVERIFY(curry.showCustomizeButton());
        curry.enterCustomizeMode();
        QVERIFY(curry.customizeMode());
        QVERIFY(!curry.showCustomizeButton());

        ProductOptionsSheetState flatbread({.product = productFromJson(kSizesAndCrustsOnly)});
        QVERIFY(!flatbread.customizeMode());
        QVERIFY(!flatbread.showCustomizeButton());

        ProductOptionsSheetState pizza({.product = demoProduct(107)});
        QVERIFY(pizza.customizeMode());
        QVERIFY(!pizza.showCustomizeButton());
    }

    void sectionTexts()
    {
        ProductOptionsSheetState pizza({.product = demoProduct(107)});
        QCOMPARE(pizza.priceText(), QStringLiteral("£10.49"));
        QVERIFY(pizza.tall());
        const QVariantList sizes = pizza.sizeTiles();
        QCOMPARE(sizes.size(), 3);
        // A size without a surcharge shows no price at all rather than "+£0.00".
        QCOMPARE(sizes[0].toMap().value("priceText").toString(), QString());
        QCOMPARE(sizes[1].toMap().value("priceText").toString(), QStringLiteral("+£2.50"));
        const QVariantList crusts = pizza.crustGroups();
        // Only the mandatory group gets "(Required)" in its title.
        QCOMPARE(crusts[0].toMap().value("title").toString(), QStringLiteral("Crust (Required)"));
        QCOMPARE(crusts[1].toMap().value("title").toString(), QStringLiteral("Crust Finish"));
        QCOMPARE(crusts[0].toMap().value("options").toList()[2].toMap().value("priceText").toString(),
                 QStringLiteral("+£1.50"));
        // An extra shows its plain price, while sizes and crusts show a surcharge with a plus
        // sign.
        QCOMPARE(pizza.extraIngredients()[0].toMap().value("priceText").toString(), QStringLiteral("£1.20"));
        QCOMPARE(pizza.spicyGroups()[0].toMap().value("title").toString(), QStringLiteral("Spicy Level"));
        // For the view the selections are lists in the order of the groups, not maps by id as in
        // selectedSpicyGroupsMap(). A group without a pick keeps its place as an empty list, or
        // the later groups would shift.
        QCOMPARE(pizza.spicySelection(), (QVariantList{0}));
        QCOMPARE(pizza.crustSelection(), (QVariantList{QVariantList{0}, QVariantList{}}));

        ProductOptionsSheetState wrap({.product = productFromJson(kMealPriced)});
        const QVariantList ingredients = wrap.customizeGroups()[0].toMap().value("ingredients").toList();
        QCOMPARE(ingredients[0].toMap().value("extraLabel").toString(), QStringLiteral("Extra £0.75"));
        // The salad's extra costs nothing, so no price label is given for it.
        QCOMPARE(ingredients[1].toMap().value("extraLabel").toString(), QString());
        // The wrap opens as a meal, so the tile shows the size's meal price of 2.25 and not 1.50.
        QCOMPARE(wrap.sizeTiles()[1].toMap().value("priceText").toString(), QStringLiteral("+£2.25"));

        ProductOptionsSheetState popcorn({.product = demoProduct(305)});
        QVERIFY(!popcorn.tall());
        QVERIFY(popcorn.sizeTiles().isEmpty());

        // The formatter itself does write out zero, so leaving it off the free sizes is the
        // sheet's own decision.
        QCOMPARE(KioskConfig::priceText(0), QStringLiteral("£0.00"));
    }

    void openingResumesTheIdleTimer()
    {
        InactivityService* idle = InactivityService::instance();
        // An empty callback is enough, as only the running state matters here and not what happens
        // when the time is up.
        idle->start([] {});
        idle->pause();
        QVERIFY(!idle->timerRunning());
        ProductOptionsSheetState sheet({.product = demoProduct(305)});
        QVERIFY(idle->timerRunning());
    }

private:
    // The route carries its state as a QObject pointer among its properties. The result is null if
    // the stack is empty or the top route is not an options sheet, for example a message, so
    // callers check it before use.
    ProductOptionsSheetState* sheetStateOnTop() const
    {
        const Navigator::Route* top = nav->top();
        if (!top)
            return nullptr;
        return qobject_cast<ProductOptionsSheetState*>(top->properties.value(QStringLiteral("sheetState")).value<QObject*>());
    }
};

QTEST_MAIN(TestProductOptionsSheet)
#include "tst_product_options_sheet.moc"
