/*
 * Scripted taps drive MealStepState, and the resulting picks, prices, messages, section states and
 * cart lines are compared with expected values. Cases about pure rules build the state directly on
 * the stack, while cases about opening, closing or handing over go through the Navigator and await
 * the sheet in a coroutine. Those coroutines write into fixture members and then set a flag that
 * the tests poll, so a test opens a sheet, acts on the state on top of the navigator, and waits
 * for the flag before it reads the outcome. The navigator, the inactivity service and the clock
 * are process-wide, so they are put back around each case.
 */
#include "demo_products.h"

#include "core/base/clock.h"
#include "core/base/money.h"
#include "features/product/meal/meal_step.h"
#include "features/product/product_options_sheet.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include "../../support/kiosk_time.h"

#include <QSignalSpy>
#include <QTest>

// QTest data columns hold their values as metatypes, so the pointer type has to be declared before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(MenuProductPtr)

namespace {

// Sauce is single and required, the toppings multiple (2 to 3), the third group has no options;
// sides take up to two, drinks one.
const char* kBoxMeal = R"({"id": 950, "name": "Box Meal", "price": 5.00, "meal_price": 8.00, "without_meal": 0,
    "description": "A box with everything.",
    "choose_groups": [
        {"name": " Sauce ", "selection_type": "single", "min_choices": 1, "max_choices": 1,
         "options": [{"name": "Ketchup"}, {"name": "Mayo", "price": 0.30}]},
        {"name": "Choose your Toppings", "selection_type": "multiple", "min_choices": 2, "max_choices": 3,
         "options": [{"name": "Cheese", "price": 0.50}, {"name": "Bacon", "price": 1.00}, {"name": "Egg", "price": 0.80}]},
        {"name": "Empty", "min_choices": 1, "options": []}],
    "sides": {"min_qty": 1, "max_qty": 2, "items": [{"name": "Fries"}, {"name": "Rings", "price": 1.50}, {"name": "Slaw", "price": 0.60}]},
    "drinks": {"min_qty": 1, "max_qty": 1, "items": [{"name": "Cola"}, {"name": "Shake", "price": 1.50}]}})";

// A max_qty of 0 on the sides means no upper limit here, and a min_qty of 0 makes them optional.
const char* kEndlessSides = R"({"id": 951, "name": "Platter", "price": 9.00, "without_meal": 0,
    "sides": {"min_qty": 0, "max_qty": 0, "items": [{"name": "Fries", "price": 1.00}, {"name": "Rings", "price": 1.50}]}})";

// The second group does have an option, yet a new line is expected to open at the sides: only the
// first group is considered before moving on to them.
const char* kFirstGroupEmpty = R"({"id": 952, "name": "Wrap", "price": 6.00, "without_meal": 0,
    "choose_groups": [{"name": "Dip", "options": []}, {"name": "Sauce", "options": [{"name": "Chilli"}]}],
    "sides": {"items": [{"name": "Fries"}]}})";

const char* kDrinksOnly = R"({"id": 953, "name": "Cake", "price": 3.00, "without_meal": 0,
    "drinks": {"items": [{"name": "Tea"}]}})";

// Neither minimum can be reached: "Extras" needs one pick but has a maximum of 0, and "Dip" needs
// two picks but a single group holds one. Unlike for the sides, a maximum of 0 in a choose group
// takes no picks.
const char* kNeverSatisfiable = R"({"id": 954, "name": "Odd Box", "price": 4.00, "without_meal": 0,
    "choose_groups": [
        {"name": "Extras", "selection_type": "multiple", "min_choices": 1, "max_choices": 0, "options": [{"name": "Salt"}]},
        {"name": "Dip", "selection_type": "single", "min_choices": 2, "max_choices": 1, "options": [{"name": "Chilli"}]}]})";

// The ingredients feed the "included" chips; the drinks give the product something to pick in the
// meal step.
const char* kWithIngredients = R"({"id": 955, "name": "Burger", "price": 6.00, "without_meal": 0,
    "customize_groups": [{"type_name": "Toppings", "ingredients": [{"name": "Lettuce"}, {"name": "Onion"}]}],
    "drinks": {"items": [{"name": "Cola"}]}})";

// Products are built through the API parser, so fields left out of the JSON above get that
// parser's defaults instead of values set by the test.
MenuProductPtr productFromJson(const char* itemJson)
{
    return MenuProduct::fromApiJson(Json::parse(itemJson));
}

// The total covers the whole quantity and the base price is one unit's share: 16.00 for a quantity
// of 2 gives a base price of 8.00. The quantity must not be 0. Input fields not named here keep
// their defaults.
MealStepInputs inputsFor(const MenuProductPtr& product, double sheetTotal = 8.00, int quantity = 1)
{
    return {.product = product, .basePrice = sheetTotal / quantity, .sheetTotal = sheetTotal, .quantity = quantity,
            .isMeal = !product->withoutMeal};
}

// Taps as a script: "opt:g:j opt+:g:j opt-:g:j side:k side+:k side-:k drink:k drink+:k drink-:k qty+ qty-".
void apply(MealStepState& state, const QString& script)
{
    // An empty script does nothing, because empty parts are skipped; this also guarantees that
    // p[0] exists. For an unknown step QFAIL returns from this helper only, so the calling test
    // carries on although it is already marked as failed.
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList p = step.split(QLatin1Char(':'));
        // QStringList::value gives an empty string past the end, which converts to 0, so "qty+"
        // parses without indexes. A forgotten index also becomes 0: "side" would tap the first
        // side.
        const int a = p.value(1).toInt();
        const int b = p.value(2).toInt();
        if (p[0] == QLatin1String("opt"))
            state.tapOption(a, b);
        else if (p[0] == QLatin1String("opt+"))
            state.increaseOption(a, b);
        else if (p[0] == QLatin1String("opt-"))
            state.decreaseOption(a, b);
        else if (p[0] == QLatin1String("side"))
            state.tapSide(a);
        else if (p[0] == QLatin1String("side+"))
            state.increaseSide(a);
        else if (p[0] == QLatin1String("side-"))
            state.decreaseSide(a);
        else if (p[0] == QLatin1String("drink"))
            state.tapDrink(a);
        else if (p[0] == QLatin1String("drink+"))
            state.increaseDrink(a);
        else if (p[0] == QLatin1String("drink-"))
            state.decreaseDrink(a);
        else if (p[0] == QLatin1String("qty+"))
            state.increaseQuantity();
        else if (p[0] == QLatin1String("qty-"))
            state.decreaseQuantity();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

// Writes each entry as index, "x", count: side 0 three times and side 1 twice gives "0x3,1x2". An
// empty map gives an empty string.
QString counts(const IndexMap& map)
{
    QStringList entries;
    for (const auto& [index, count] : map)
        entries.append(QStringLiteral("%1x%2").arg(index).arg(count));
    return entries.join(QLatin1Char(','));
}

// The picks as "choose 0[1] 1[0,0] 2[] | sides 0x1 | drinks " (the line's own lists).
QString picks(const MealStepState& state)
{
    // The picks are read from the built cart line, not from the state's own counters, so the
    // conversion to a line is tested too. All three lists are dereferenced unchecked, so buildLine
    // must set them even when nothing is picked.
    const CartItem line = state.buildLine();
    QStringList groups;
    for (const auto& [group, indexes] : *line.chooseSelections) {
        QStringList options;
        // An option's quantity shows as repetition: Cheese twice and Bacon once in group 1 reads
        // "1[0,0,1]".
        for (int index : indexes)
            options.append(QString::number(index));
        groups.append(QStringLiteral("%1[%2]").arg(group).arg(options.join(QLatin1Char(','))));
    }
    return QStringLiteral("choose %1 | sides %2 | drinks %3")
        .arg(groups.join(QLatin1Char(' ')), counts(*line.selectedSides), counts(*line.selectedDrinks));
}

// The inputs are taken by value so that they live in the coroutine frame while the sheet is open.
// The two references must outlive the sheet, which is why callers pass fixture members and not
// locals.
QCoro::Task<> openMealStep(MealStepInputs inputs, MealStepOutcome& outcome, bool& done)
{
    outcome = co_await MealStepState::open(std::move(inputs));
    // Set after the outcome is stored, so a test that sees the flag can read the outcome.
    done = true;
}

// Works like openMealStep, but the product sheet gives an optional line: it stays empty when the
// customer cancels.
QCoro::Task<> openProductSheet(ProductOptionsSheetInputs inputs, std::optional<CartItem>& result, bool& done)
{
    result = co_await ProductOptionsSheetState::open(std::move(inputs));
    done = true;
}

}  // namespace

// Each slot with a _data twin runs once per row of that table. Rows are independent, since init
// and cleanup run around each of them.
class TestMealStep : public QObject
{
    Q_OBJECT

    Navigator* nav = Navigator::instance();
    // How the sheets under test closed; members, so that a sheet left open by a failed case closes
    // into them when the next case starts.
    MealStepOutcome outcome;
    // An empty value alone is ambiguous: it means cancelled once done is true, and still open
    // before that.
    std::optional<CartItem> result;
    bool done = false;
    QCoro::Task<> sheetTask;

    // Opens the meal step on its own and returns its state, or null if something else is on top.
    // QCoro tasks start running at once, so the sheet can be looked up straight after the call
    // without spinning the event loop.
    MealStepState* openMeal(MealStepInputs inputs)
    {
        // The previous case's outcome is cleared before opening, or a stale flag would let a wait
        // succeed while the new sheet is still open.
        outcome = {};
        done = false;
        sheetTask = openMealStep(std::move(inputs), outcome, done);
        return stateOnTop<MealStepState>();
    }

    // Null does not have to mean failure: when the product has nothing to choose on this sheet,
    // the meal step is on top instead, and tests rely on the null to prove it.
    ProductOptionsSheetState* openProduct(ProductOptionsSheetInputs inputs)
    {
        result.reset();
        done = false;
        sheetTask = openProductSheet(std::move(inputs), result, done);
        return stateOnTop<ProductOptionsSheetState>();
    }

    // The requested type doubles as a check of which sheet is on top, because qobject_cast gives
    // null for a state of another class.
    template <typename State>
    State* stateOnTop() const
    {
        const Navigator::Route* top = nav->top();
        // A route without a "sheetState" property yields a null QObject pointer, and the cast
        // passes that on, so plain screens also give null.
        return top ? qobject_cast<State*>(top->properties.value(QStringLiteral("sheetState")).value<QObject*>()) : nullptr;
    }

private slots:
    // Runs before every case and row, leaving a single route on the stack. The depth checks build
    // on this: 1 means all sheets are closed, 2 means one sheet is open.
    void init()
    {
        nav->attach();
        nav->replaceAll({Navigator::initialRouteName, QUrl(QStringLiteral("qrc:/screen.qml"))});
    }

    // The clock is reset here and not at the end of the cases that change its scale, since a
    // failed check returns early and would leave the scale set for the cases that follow.
    void cleanup()
    {
        InactivityService::instance()->stop();
        Clock::reset();
    }

    // Each row names a product, a tap script and the picks expected afterwards. Choose groups
    // appear in the expected text even when empty, while empty sides and drinks leave nothing
    // after their label.
    void tapRules_data()
    {
        QTest::addColumn<MenuProductPtr>("product");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("picks");

        const MenuProductPtr box = productFromJson(kBoxMeal);
        QTest::newRow("nothing picked: every group has its list")
            << box << "" << "choose 0[] 1[] 2[] | sides  | drinks ";
        // Ketchup gives "0[0]", then the tap on Mayo replaces it with "0[1]"; a single group never
        // holds both.
        QTest::newRow("single: another option replaces the pick") << box << "opt:0:0 opt:0:1"
                                                                 << "choose 0[1] 1[] 2[] | sides  | drinks ";
        QTest::newRow("single: the picked option taps off") << box << "opt:0:1 opt:0:1"
                                                           << "choose 0[] 1[] 2[] | sides  | drinks ";
        // The first "+" on Mayo drops Ketchup and sets Mayo to 1. The second would make 2, which a
        // single group does not take, so the result is "0[1]" and not "0[1,1]".
        QTest::newRow("single: '+' clears the group and never counts above 1")
            << box << "opt:0:0 opt+:0:1 opt+:0:1" << "choose 0[1] 1[] 2[] | sides  | drinks ";
        // Cheese twice and Bacon once make 3, the maximum, so the tap on Egg is ignored. The limit
        // counts quantities, not distinct rows.
        QTest::newRow("multiple: a full group takes no further row")
            << box << "opt:1:0 opt+:1:0 opt:1:1 opt:1:2" << "choose 0[] 1[0,0,1] 2[] | sides  | drinks ";
        QTest::newRow("multiple: '+' stops at the maximum") << box << "opt:1:2 opt+:1:2 opt+:1:2 opt+:1:2"
                                                            << "choose 0[] 1[2,2,2] 2[] | sides  | drinks ";
        // Cheese stands at 3 when it is tapped again, and the tap removes all of it; lowering by
        // one is left to "-".
        QTest::newRow("multiple: a picked row taps off whatever its quantity")
            << box << "opt:1:0 opt+:1:0 opt+:1:0 opt:1:0" << "choose 0[] 1[] 2[] | sides  | drinks ";
        // Bacon goes from 2 to 1 and stays. Egg goes from 1 to 0 and leaves the list altogether,
        // so no entry with a count of 0 remains.
        QTest::newRow("'-' lowers, and removes at 0") << box << "opt:1:1 opt+:1:1 opt-:1:1 opt:1:2 opt-:1:2"
                                                      << "choose 0[] 1[1] 2[] | sides  | drinks ";
        // Fries and Rings fill the two places, and Slaw is refused instead of pushing one of them
        // out. Replacing happens only where the maximum is one, as the drinks rows show.
        QTest::newRow("sides up to two: a third row does nothing")
            << box << "side:0 side:1 side:2" << "choose 0[] 1[] 2[] | sides 0x1,1x1 | drinks ";
        // Slaw reaches 2, and after that both its own "+" and the "+" of the unpicked Fries are
        // ignored.
        QTest::newRow("sides: '+' counts up to the maximum") << box << "side:2 side+:2 side+:2 side+:0"
                                                             << "choose 0[] 1[] 2[] | sides 2x2 | drinks ";
        QTest::newRow("drinks of one: another drink replaces the pick")
            << box << "drink:0 drink:1" << "choose 0[] 1[] 2[] | sides  | drinks 1x1";
        QTest::newRow("drinks: the picked drink taps off") << box << "drink:1 drink:1"
                                                          << "choose 0[] 1[] 2[] | sides  | drinks ";
        // Five sides in total are accepted. This product has no choose groups, so nothing follows
        // "choose" in the expected text.
        QTest::newRow("sides without a maximum") << productFromJson(kEndlessSides)
                                                 << "side:0 side+:0 side+:0 side:1 side+:1"
                                                 << "choose  | sides 0x3,1x2 | drinks ";
        QTest::newRow("a picked side taps off at quantity 3") << productFromJson(kEndlessSides)
                                                              << "side:0 side+:0 side+:0 side:0"
                                                              << "choose  | sides  | drinks ";
    }

    void tapRules()
    {
        QFETCH(MenuProductPtr, product);
        QFETCH(QString, script);
        // Built without a navigator, because tapping and building a line need no open sheet.
        MealStepState state(inputsFor(product));
        apply(state, script);
        QTEST(picks(state), "picks");
    }

    // The sheet total is what the product sheet showed for its whole quantity. The expected unit
    // price is the base price plus one unit's picks, and the expected total is that times the
    // current quantity.
    void prices_data()
    {
        QTest::addColumn<double>("sheetTotal");
        QTest::addColumn<int>("sheetQuantity");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("unitPrice");

        // 16.00 for two is 8.00 each; Rings at 1.50 make 9.50, and the "+" raises the quantity to
        // 3, so the total is 28.50.
        QTest::newRow("sheet of two at 16.00, a side at 1.50, three meals")
            << 16.00 << 2 << "side:1 qty+" << "28.50" << "9.50";
        // Mayo at 0.30 and two Bacon at 1.00 add 2.30 to 8.00, giving 10.30. The picks are charged
        // for both units, so the total is 20.60.
        QTest::newRow("options count per unit") << 8.00 << 1 << "opt:0:1 opt:1:1 opt+:1:1 qty+"
                                                << "20.60" << "10.30";
        QTest::newRow("free picks add nothing") << 8.00 << 1 << "opt:0:0 side:0 drink:0" << "8.00" << "8.00";
        // Rings 1.50, Slaw 0.60 and Shake 1.50 add 3.60 to 8.00.
        QTest::newRow("sides and drinks") << 8.00 << 1 << "side:1 side:2 drink:1" << "11.60" << "11.60";
        QTest::newRow("the quantity never drops below 1") << 8.00 << 1 << "qty- qty-" << "8.00" << "8.00";
    }

    void prices()
    {
        QFETCH(double, sheetTotal);
        QFETCH(int, sheetQuantity);
        QFETCH(QString, script);
        MealStepState state(inputsFor(productFromJson(kBoxMeal), sheetTotal, sheetQuantity));
        // The meal step takes over the product sheet's quantity and does not start again at 1.
        QCOMPARE(state.quantity(), sheetQuantity);
        apply(state, script);
        QTEST(money::format(state.total()), "total");
        QTEST(money::format(state.buildLine().unitPrice), "unitPrice");
        QCOMPARE(state.totalText(), QStringLiteral("£") + money::format(state.total()));
    }

    // Choose groups are checked first and reported one at a time, in order; sides and drinks come
    // after them and are reported together.
    void validationOrder_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("scrolledTo");
        // The first number is the index of the marked choose group, or -1 when no group is marked;
        // the other two are 0 or 1.
        QTest::addColumn<QString>("marks");  // chooseGroup,sides,drinks

        // Sides and drinks are unmet as well, but stay unmarked while a choose group is missing.
        // The message quotes the group's name untrimmed, while the section title elsewhere is
        // trimmed.
        QTest::newRow("the first choose group, with 'item'")
            << "" << "Please select minimum 1 item from \" Sauce \"." << "choose_0" << "0,0,0";
        QTest::newRow("then the next one, with 'items'")
            << "opt:0:0" << "Please select minimum 2 items from \"Choose your Toppings\"." << "choose_1" << "1,0,0";
        // Cheese and Bacon meet the minimum of two toppings. With both later sections missing, one
        // message names both and the scroll goes to the upper one.
        QTest::newRow("sides and drinks together, scrolled to the sides")
            << "opt:0:0 opt:1:0 opt:1:1" << "Please select Sides and Drinks before adding to cart." << "sides"
            << "-1,1,1";
        // Cheese at quantity 2 satisfies "minimum 2" by itself, as the minimum counts quantities
        // too.
        QTest::newRow("drinks alone") << "opt:0:0 opt:1:0 opt+:1:0 side:0"
                                      << "Please select Drinks before adding to cart." << "drinks" << "-1,0,1";
        QTest::newRow("sides alone") << "opt:0:0 opt:1:0 opt:1:2 drink:0"
                                     << "Please select Sides before adding to cart." << "sides" << "-1,1,0";
        // The third group asks for one pick but has no options, so it is left out of the check.
        QTest::newRow("everything: a group without options never blocks")
            << "opt:0:0 opt:1:0 opt:1:2 drink:0 side:2" << "" << "" << "-1,0,0";
    }

    void validationOrder()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        QFETCH(QString, scrolledTo);
        QFETCH(QString, marks);

        // Needs a real open sheet, because adding either closes it or puts a message sheet on top
        // of it.
        MealStepState* state = openMeal(inputsFor(productFromJson(kBoxMeal)));
        QVERIFY(state);
        QSignalSpy scrolls(state, &MealStepState::scrollToSection);
        apply(*state, script);
        // Taken while the meal step is open, so a successful add must end one lower and a refused
        // one, with its message sheet, one higher.
        const int depth = nav->depth();
        // Asked before the tap on "Add to Cart": the missing section is worked out from the picks
        // alone, and the tap then has to show the same message.
        const std::optional<MealStepState::Missing> missing = state->firstMissing();
        QCOMPARE(missing ? missing->message : QString(), message);

        state->tapAdd();
        if (message.isEmpty()) {
            // The awaiting coroutine may resume only after control returns to the event loop, so
            // the flag is polled.
            QTRY_VERIFY(done);
            QVERIFY(outcome.line);
            QCOMPARE(nav->depth(), depth - 1);
            return;
        }
        QCOMPARE(nav->depth(), depth + 1);
        QCOMPARE(nav->top()->source, QUrl(QStringLiteral("qrc:/Kiosk/features/product/SelectionRequiredSheet.qml")));
        QCOMPARE(nav->top()->properties.value(QStringLiteral("message")).toString(), message);
        QCOMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls[0][0].toString(), scrolledTo);
        QCOMPARE(scrolls[0][1].toInt(), 300);
        QCOMPARE(QStringLiteral("%1,%2,%3").arg(state->errorChooseGroup()).arg(int(state->sidesError())).arg(int(state->drinksError())),
                 marks);
        // A marked section stays red once completed, until the next "Add to Cart".
        if (state->errorChooseGroup() == 0) {
            // Picking Ketchup meets the minimum of group 0, yet "complete" stays false because the
            // mark has not been cleared. Only the row where group 0 is marked gets here.
            apply(*state, "opt:0:0");
            QVERIFY(!state->chooseStates()[0].toMap().value(QStringLiteral("complete")).toBool());
        }
        // This pop closes the message sheet. The flag must still be false afterwards, which shows
        // that a refused add leaves the meal step open with its picks.
        QVERIFY(nav->pop());
        QVERIFY(!done);
    }

    void aGroupThatCanNeverBeMetDoesNotBlock()
    {
        // Both expected warnings are registered before the product is parsed, since QTest matches
        // only messages logged later. A registered message that never arrives fails the test, so
        // these lines also assert that the warnings are given.
        QTest::ignoreMessage(QtWarningMsg, "[Menu] Odd Box: the choose group \"Extras\" asks for at least 1 picks but "
                                           "can never take them; it is not required");
        QTest::ignoreMessage(QtWarningMsg, "[Menu] Odd Box: the choose group \"Dip\" asks for at least 2 picks but "
                                           "can never take them; it is not required");
        MealStepState state(inputsFor(productFromJson(kNeverSatisfiable)));
        QVERIFY(!state.firstMissing());
        QVERIFY(state.isChooseGroupComplete(0));
        // The maximum of 0 refuses the tap, so the count stays 0 and both groups keep empty lists
        // in the line.
        apply(state, "opt:0:0");
        QCOMPARE(state.chooseTotal(0), 0);
        QCOMPARE(state.buildLine().chooseSelections, (IndexListMap{{0, {}}, {1, {}}}));
    }

    void summaryAndLine()
    {
        // 17.00 for two is 8.50 each. Mayo 0.30, two Egg at 0.80 and Cheese 0.50 add 2.40, and
        // Fries and Cola are free, which gives the unit price of 10.90 checked at the end.
        MealStepInputs inputs = inputsFor(productFromJson(kBoxMeal), 17.00, 2);
        inputs.optionsSummary = QStringLiteral("Large");
        inputs.selectedSize = 1;
        inputs.selectedSpicyGroups = IndexMap{{4, 2}};
        inputs.extraQty = IndexMap{{0, 1}};
        // On a new line these selections are the starting picks: Mayo is in the summary although
        // the script never taps it.
        inputs.chooseSelections = IndexListMap{{0, {1}}};
        MealStepState state(inputs);
        apply(state, "opt:1:2 opt+:1:2 opt:1:0 side:0 side+:0 drink:0");
        // The order is the product sheet's own summary, then choose picks, sides and drinks.
        // Within a group the order of picking counts: Egg was tapped before Cheese and comes
        // first.
        QCOMPARE(state.buildSummary(), QStringLiteral("Large, Mayo, Egg x 2, Cheese, Fries x 2, Cola"));

        const CartItem line = state.buildLine();
        QCOMPARE(line.quantity, 2);
        QCOMPARE(line.selectedSize, 1);
        QCOMPARE(line.selectedSpicyGroups, (IndexMap{{4, 2}}));
        QCOMPARE(line.extraQty, (IndexMap{{0, 1}}));
        // Quantities are flattened into repeated indexes, so Egg twice and then Cheese is {2, 2,
        // 0}. The group without options still gets an empty entry.
        QCOMPARE(line.chooseSelections, (IndexListMap{{0, {1}}, {1, {2, 2, 0}}, {2, {}}}));
        QCOMPARE(line.selectedSides, (IndexMap{{0, 2}}));
        QCOMPARE(line.selectedDrinks, (IndexMap{{0, 1}}));
        QVERIFY(line.isMeal);
        QVERIFY(!line.comboSelections);
        QCOMPARE(money::format(line.unitPrice), QStringLiteral("10.90"));
    }

    // An edited line's repeated indexes are turned back into counts, the reverse of buildLine: {0,
    // 0, 2} becomes Cheese 2 and Egg 1.
    void anEditedLineStartsWithItsPicks()
    {
        const MenuProductPtr box = productFromJson(kBoxMeal);
        MealStepInputs inputs = inputsFor(box);
        inputs.chooseSelections = IndexListMap{{0, {0}}};  // not used for an edited line
        inputs.editItem = CartItem{.product = box, .quantity = 1, .unitPrice = 9.0,
                                   .chooseSelections = IndexListMap{{1, {0, 0, 2}}},
                                   .selectedSides = IndexMap{{1, 1}},
                                   .selectedDrinks = IndexMap{{0, 1}}, .isMeal = true};
        MealStepState state(inputs);
        QCOMPARE(state.chooseQty().value(1), (IndexMap{{0, 2}, {2, 1}}));
        // Empty, although the inputs above ask for Ketchup: the edited line's picks replace those
        // selections and are not merged with them.
        QCOMPARE(state.chooseQty().value(0), IndexMap{});
        QCOMPARE(state.chooseQty().size(), 3);
        QCOMPARE(state.sideQty(), (IndexMap{{1, 1}}));
        QCOMPARE(state.drinkQty(), (IndexMap{{0, 1}}));
        QCOMPARE(state.primaryLabel(), QStringLiteral("Update Cart"));
        // The edited line has no sauce, so the step opens at that unmet group.
        QCOMPARE(state.openSection(), QStringLiteral("choose_0"));

        MealStepState fresh(inputsFor(box));
        QCOMPARE(fresh.primaryLabel(), QStringLiteral("Add to Cart"));
    }

    // A new line opens at its first usable section; an edited line opens at the first one below
    // its minimum, and falls back to the new line's choice if none is.
    void firstOpenSection_data()
    {
        QTest::addColumn<MenuProductPtr>("product");
        QTest::addColumn<QString>("edited");  // choose groups as "g:i,i;g:i", then "|" sides "|" drinks
        QTest::addColumn<QString>("open");

        const MenuProductPtr box = productFromJson(kBoxMeal);
        QTest::newRow("new line: the first choose group") << box << "" << "choose_0";
        QTest::newRow("new line: a first group without options gives the sides")
            << productFromJson(kFirstGroupEmpty) << "" << "sides";
        QTest::newRow("new line: only drinks") << productFromJson(kDrinksOnly) << "" << "drinks";
        QTest::newRow("new line: nothing to open") << demoProduct(305) << "" << "";
        // Read as Mayo in group 0, side 0 and drink 0. Group 1 is not mentioned, so its minimum of
        // two toppings is unmet.
        QTest::newRow("edited: the first unmet choose group") << box << "0:1|0|0" << "choose_1";
        // The toppings 0 and 2 meet their minimum, and the empty middle part leaves the sides
        // without a pick.
        QTest::newRow("edited: the sides below their minimum") << box << "0:1;1:0,2||0" << "sides";
        QTest::newRow("edited: the drinks below their minimum") << box << "0:1;1:0,2|0|" << "drinks";
        QTest::newRow("edited and complete: as a new line") << box << "0:1;1:0,2|0|0" << "choose_0";
    }

    void firstOpenSection()
    {
        QFETCH(MenuProductPtr, product);
        QFETCH(QString, edited);
        MealStepInputs inputs = inputsFor(product);
        if (!edited.isEmpty()) {
            // Empty parts are kept on purpose, so a text with two bars always gives three parts
            // and the indexing below holds, even for "0:1;1:0,2||0".
            const QStringList parts = edited.split(QLatin1Char('|'));
            // The three optional lists are set to empty containers, because they are filled
            // through the arrow operator below and that needs a value to be present.
            CartItem line{.product = product, .quantity = 1, .unitPrice = 8.0, .chooseSelections = IndexListMap{},
                          .selectedSides = IndexMap{}, .selectedDrinks = IndexMap{}, .isMeal = true};
            for (const QString& group : parts[0].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                QList<int> options;
                // Takes what follows the colon: "1:0,2" gives options 0 and 2, and the part before
                // the colon gives group 1.
                for (const QString& option : group.section(QLatin1Char(':'), 1).split(QLatin1Char(',')))
                    options.append(option.toInt());
                line.chooseSelections->insert(group.section(QLatin1Char(':'), 0, 0).toInt(), options);
            }
            if (!parts[1].isEmpty())
                line.selectedSides->insert(parts[1].toInt(), 1);
            if (!parts[2].isEmpty())
                line.selectedDrinks->insert(parts[2].toInt(), 1);
            inputs.editItem = line;
        }
        MealStepState state(inputs);
        QTEST(state.openSection(), "open");
    }

    void sectionTexts()
    {
        MealStepInputs inputs = inputsFor(productFromJson(kBoxMeal));
        MealStepState state(inputs);
        const QVariantList sections = state.chooseSections();
        QCOMPARE(sections.size(), 2);  // the group without options has no section
        // The name is trimmed and gets "Choose Your" in front. "Choose your Toppings" below
        // already starts that way and is used as it is.
        QCOMPARE(sections[0].toMap().value("title").toString(), QStringLiteral("Choose Your Sauce"));
        QCOMPARE(sections[0].toMap().value("limits").toString(), QStringLiteral("Minimum: 1  Maximum: 1"));
        // The stepper depends on whether more than one can be taken: none for the single sauce and
        // the one drink, but shown for the sides with their maximum of two.
        QCOMPARE(sections[0].toMap().value("showStepper").toBool(), false);
        QCOMPARE(sections[1].toMap().value("title").toString(), QStringLiteral("Choose your Toppings"));
        QCOMPARE(sections[1].toMap().value("limits").toString(), QStringLiteral("Minimum: 2  Maximum: 3"));
        QCOMPARE(sections[1].toMap().value("rows").toList()[0].toMap().value("priceText").toString(), QStringLiteral("£0.50"));
        QCOMPARE(state.sidesSection().value("limits").toString(), QStringLiteral("Minimum: 1  Maximum: 2"));
        QCOMPARE(state.sidesSection().value("showStepper").toBool(), true);
        QCOMPARE(state.drinksSection().value("showStepper").toBool(), false);
        QCOMPARE(state.title(), QStringLiteral("Box Meal - Meal"));
        QCOMPARE(state.priceText(), QStringLiteral("£8.00"));

        // Chips show the picks of a closed group only; a header tap opens and closes its section.
        state.tapSectionHeader(QStringLiteral("choose_1"));
        QCOMPARE(state.openSection(), QStringLiteral("choose_1"));
        // Two Bacon leave the group below its maximum of 3, so it stays open and shows no chips
        // yet.
        apply(state, "opt:1:1 opt+:1:1");
        QVERIFY(state.chooseStates()[1].toMap().value("chips").toStringList().isEmpty());
        state.tapSectionHeader(QStringLiteral("choose_1"));
        QCOMPARE(state.openSection(), QString());
        QCOMPARE(state.chooseStates()[1].toMap().value("chips").toStringList(), QStringList{QStringLiteral("Bacon \u00D72")});
        state.tapSectionHeader(QStringLiteral("choose_1"));
        // Cheese is the third topping, which fills the group and closes it at once. No section is
        // open at this moment because the next one follows only after a delay.
        apply(state, "opt:1:0");
        QCOMPARE(state.openSection(), QString());
        QCOMPARE(state.chooseStates()[1].toMap().value("chips").toStringList(),
                 (QStringList{QStringLiteral("Bacon \u00D72"), QStringLiteral("Cheese")}));
        // A full multiple group: its "+" looks disabled, also on a picked option.
        const QVariantList rows = state.chooseStates()[1].toMap().value("rows").toList();
        // Row 1 is the picked Bacon and row 2 the unpicked Egg; with the group full, neither may
        // be raised.
        QCOMPARE(rows[1].toMap().value("plusActive").toBool(), false);
        QCOMPARE(rows[2].toMap().value("plusActive").toBool(), false);

        MealStepState platter(inputsFor(productFromJson(kEndlessSides)));
        QCOMPARE(platter.sidesSection().value("limits").toString(), QStringLiteral("Minimum: 0  Maximum: \u221E"));
        QCOMPARE(platter.drinksSection().value("present").toBool(), false);

        MealStepState limits(inputsFor(demoProduct(303)));
        QCOMPARE(limits.chooseSections()[0].toMap().value("limits").toString(), QStringLiteral("Minimum: 1  Maximum: 2"));
        MealStepState burger(inputsFor(demoProduct(201)));
        QCOMPARE(burger.chooseSections()[0].toMap().value("title").toString(), QStringLiteral("Choose Your Meal Dip"));
        QCOMPARE(burger.chooseSections()[0].toMap().value("limits").toString(), QString());
    }

    void includedByDefault()
    {
        MealStepInputs inputs = inputsFor(productFromJson(kWithIngredients));
        // The summary is split at its commas, the parts are trimmed and empty ones dropped, so
        // this text gives just "Large" and "Mild". The ingredients follow, since no choice has
        // been made about them.
        inputs.optionsSummary = QStringLiteral("Large, , Mild ");
        QCOMPARE(MealStepState(inputs).includedChips(),
                 (QStringList{QStringLiteral("Large"), QStringLiteral("Mild"), QStringLiteral("Lettuce"), QStringLiteral("Onion")}));
        // A single recorded ingredient choice, even "regular", removes all ingredient names from
        // the chips, including Onion, which has no entry of its own. The key is the group index
        // and the ingredient index.
        inputs.ingredientOptions = IngredientChoices{{QStringLiteral("0_0"), QStringLiteral("regular")}};
        QCOMPARE(MealStepState(inputs).includedChips(), (QStringList{QStringLiteral("Large"), QStringLiteral("Mild")}));
        inputs.optionsSummary.clear();
        QVERIFY(MealStepState(inputs).includedChips().isEmpty());
    }

    // "atOnce" is the open section right after the script and "later" the one after the advance
    // delay. An empty "atOnce" with a filled "later" means that the section closed and another
    // opened by itself.
    void autoAdvance_data()
    {
        QTest::addColumn<QString>("open");  // the section opened by its header first, if any
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("atOnce");
        QTest::addColumn<QString>("later");

        QTest::newRow("a single group closes and the next group opens") << "" << "opt:0:1" << "" << "choose_1";
        QTest::newRow("a multiple group stays open below its maximum") << "choose_1" << "opt:1:0 opt:1:1"
                                                                       << "choose_1" << "choose_1";
        // The third group has no options and therefore no section, so the step goes from the
        // toppings straight to the sides.
        QTest::newRow("the third pick closes it; the sides follow") << "choose_1" << "opt:1:0 opt:1:1 opt:1:2"
                                                                    << "" << "sides";
        // The group is just as full as in the row above, but only a tap on a row closes a section;
        // "+" leaves it open.
        QTest::newRow("'+' to the maximum closes nothing") << "choose_1" << "opt:1:0 opt+:1:0 opt+:1:0"
                                                          << "choose_1" << "choose_1";
        // The drink is picked while the sides are open, so it closes nothing. The second side
        // fills the sides, and the drinks then open even though their pick is already made.
        QTest::newRow("full sides open the drinks") << "sides" << "drink:0 side:0 side:1" << "" << "drinks";
        QTest::newRow("full drinks close; nothing opens") << "drinks" << "drink:1" << "" << "";
        QTest::newRow("a pick that leaves the section not open changes nothing") << "sides" << "opt:0:0"
                                                                                 << "sides" << "sides";
    }

    void autoAdvance()
    {
        QFETCH(QString, open);
        QFETCH(QString, script);
        // Set before the sheet opens, so that the delay started by the taps and the wait below run
        // on the same scaled clock.
        Clock::setTimeScale(10);
        MealStepState* state = openMeal(inputsFor(productFromJson(kBoxMeal)));
        QVERIFY(state);
        QCOMPARE(state->openSection(), QStringLiteral("choose_0"));
        if (!open.isEmpty())
            state->tapSectionHeader(open);
        // Created after the header tap, so that only scrolling caused by the script or the
        // automatic advance is counted.
        QSignalSpy scrolls(state, &MealStepState::scrollToSection);
        apply(*state, script);
        QTEST(state->openSection(), "atOnce");
        // Twice the delay gives a pending advance time to happen, and also makes it meaningful
        // when nothing has opened.
        waitKioskTime(MealStepState::advanceDelay * 2);
        QTEST(state->openSection(), "later");
        QFETCH(QString, later);
        QFETCH(QString, atOnce);
        // A scroll is expected only when another section opens by itself. Sections that stay open,
        // or close with nothing after them, must not move the view.
        if (atOnce.isEmpty() && !later.isEmpty()) {
            QCOMPARE(scrolls.size(), 1);
            QCOMPARE(scrolls[0][0].toString(), later);
            QCOMPARE(scrolls[0][1].toInt(), 250);
        } else {
            QCOMPARE(scrolls.size(), 0);
        }
        // The sheet is closed within the case so that its coroutine writes its outcome now and not
        // into the next row.
        state->cancel();
        QTRY_VERIFY(done);
    }

    void aClosedSheetOpensNothingLater()
    {
        Clock::setTimeScale(10);
        // The state may be deleted once its sheet closes; a QPointer turns null then instead of
        // dangling.
        QPointer<MealStepState> state = openMeal(inputsFor(productFromJson(kBoxMeal)));
        QVERIFY(state);
        QSignalSpy scrolls(state.data(), &MealStepState::scrollToSection);
        // This pick fills the single group and starts the delayed opening of the next section;
        // cancelling straight after it leaves that step pending.
        state->tapOption(0, 0);
        state->cancel();
        QTRY_VERIFY(done);
        // Cancelling gives neither a line nor a request to customise, the two other ways in which
        // the step can end.
        QVERIFY(!outcome.line);
        QVERIFY(!outcome.customize);
        waitKioskTime(MealStepState::advanceDelay * 2);
        QCOMPARE(scrolls.size(), 0);
    }

    void productSheetHandsOverAndTakesTheLine()
    {
        const MenuProductPtr burger = demoProduct(201);
        auto* sheet = openProduct({.product = burger, .noMeal = false});
        QVERIFY(sheet);
        // Changes Onion, ingredient 2 of group 0. The choice must survive the meal step and reach
        // the final line under the key "0_2".
        sheet->chooseIngredient(0, 2, QStringLiteral("remove"));
        sheet->increaseQuantity();
        sheet->tapPrimary();

        auto* meal = stateOnTop<MealStepState>();
        QVERIFY(meal);
        QCOMPARE(meal->quantity(), 2);
        QCOMPARE(meal->chooseQty().value(0), (IndexMap{{0, 1}}));  // the preselected Ketchup
        apply(*meal, "side:1 drink:4");
        // Two meals at 11.29 each, the unit price checked on the finished line below.
        QCOMPARE(meal->totalText(), QStringLiteral("£22.58"));
        meal->tapAdd();
        QTRY_VERIFY(done);
        // One "Add to Cart" closes both sheets: the meal step returns its line and the product
        // sheet passes it on as its own result.
        QCOMPARE(nav->depth(), 1);
        QVERIFY(result);
        QVERIFY(result->isMeal);
        QCOMPARE(result->quantity, 2);
        QCOMPARE(money::format(result->unitPrice), QStringLiteral("11.29"));
        // Ingredient choices come first with their state in brackets, followed by the meal step's
        // picks in the order choose group, side, drink.
        QCOMPARE(result->addonSummary, QStringLiteral("Lettuce (Regular), Tomato (Regular), Onion (Remove), "
                                                      "Pickles (Regular), House Sauce (Regular), Ketchup, "
                                                      "Sweet Potato Fries, Chocolate Milkshake"));
        QCOMPARE(result->selectedSides, (IndexMap{{1, 1}}));
        QCOMPARE(result->selectedDrinks, (IndexMap{{4, 1}}));
        QCOMPARE(result->chooseSelections, (IndexListMap{{0, {0}}}));
        QCOMPARE(result->ingredientOptions->value(QStringLiteral("0_2")), QStringLiteral("remove"));
    }

    void nothingToChoose_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("nothing");
        QTest::newRow("no options at all") << "" << true;
        // Counts as nothing to choose because these three kinds of section are shown in the meal
        // step, not on the product sheet.
        QTest::newRow("choices, sides and drinks: the meal step's") << R"("choose_groups": [{"name": "Dip", "options": [{"name": "Mayo"}]}],
            "sides": {"items": [{"name": "Fries"}]}, "drinks": {"items": [{"name": "Cola"}]})" << true;
        QTest::newRow("a customise group without ingredients") << R"("customize_groups": [{"type_name": "Toppings", "ingredients": []}])" << true;
        QTest::newRow("a size") << R"("sizes": [{"name": "Large", "price": 1}])" << false;
        QTest::newRow("a spicy group") << R"("kiosk_spicy_groups": [{"id": 1, "options": [{"name": "Mild"}]}])" << false;
        QTest::newRow("a crust group") << R"("kiosk_crust_groups": [{"id": 1, "options": [{"name": "Thin"}]}])" << false;
        QTest::newRow("ingredients") << R"("customize_groups": [{"type_name": "Toppings", "ingredients": [{"name": "Onion"}]}])" << false;
        QTest::newRow("extras") << R"("additional_ingredients": [{"name": "Cheese", "price": 0.5}])" << false;
    }

    void nothingToChoose()
    {
        QFETCH(QString, options);
        QFETCH(bool, nothing);
        // The row's fragment is spliced in with a leading comma; an empty fragment adds no comma,
        // which keeps the JSON valid.
        const QString item = QStringLiteral(R"({"id": 958, "name": "Thing", "price": 2.00, "without_meal": 1%1})")
                                 .arg(options.isEmpty() ? QString() : QStringLiteral(", ") + options);
        const ProductOptionsSheetState sheet({.product = productFromJson(item.toUtf8().constData())});
        QCOMPARE(sheet.hasNothingToChoose(), nothing);
    }

    // A sheet that would show only a picture, a price and "Next" is not shown: the meal step opens
    // in its place, without "Customize", and its line is the sheet's line.
    void aSheetWithNothingToChooseOpensItsMealStepInItsPlace()
    {
        const MenuProductPtr shake = productFromJson(
            R"({"id": 957, "name": "Milkshake", "price": 1.50, "without_meal": 1,
                "choose_groups": [{"name": "Flavour", "selection_type": "single", "min_choices": 1, "max_choices": 1,
                                   "options": [{"name": "Chocolate", "is_default": true}, {"name": "Vanilla"}]}]})");
        // Null because the state on top belongs to the meal step, although the product sheet was
        // asked for.
        QVERIFY(!openProduct({.product = shake, .noMeal = false, .maxQuantity = 1, .alreadySelected = 0}));
        auto* meal = stateOnTop<MealStepState>();
        QVERIFY(meal);
        // The start route and the meal step only: no product sheet lies underneath.
        QCOMPARE(nav->depth(), 2);
        QVERIFY(!meal->showCustomize());
        QCOMPARE(meal->chooseQty().value(0), (IndexMap{{0, 1}}));
        QVERIFY(!meal->canIncreaseQuantity());
        meal->cancel();
        QTRY_VERIFY(done);
        // With no product sheet to return to, cancelling the meal step ends the whole flow without
        // a line.
        QVERIFY(!result);
        QCOMPARE(nav->depth(), 1);

        QVERIFY(!openProduct({.product = shake, .noMeal = false, .maxQuantity = 1, .alreadySelected = 0}));
        meal = stateOnTop<MealStepState>();
        QVERIFY(meal);
        // Vanilla replaces the preselected Chocolate, since the group is single, so the line below
        // holds index 1 alone.
        apply(*meal, "opt:0:1");
        meal->tapAdd();
        QTRY_VERIFY(done);
        QCOMPARE(nav->depth(), 1);
        QVERIFY(result);
        QCOMPARE(result->addonSummary, QStringLiteral("Vanilla"));
        QCOMPARE(result->chooseSelections, (IndexListMap{{0, {1}}}));
        QCOMPARE(money::format(result->unitPrice), QStringLiteral("1.50"));
        QCOMPARE(result->quantity, 1);
    }

    void customizeGoesBackToTheProductSheet()
    {
        // The spicy group gives the product sheet something to choose, so it is shown first and
        // stays below the meal step.
        const MenuProductPtr box = productFromJson(
            R"({"id": 956, "name": "Curry Box", "price": 7.00, "without_meal": 0, "customization": 0,
                "kiosk_spicy_groups": [{"id": 3, "options": [{"name": "Mild", "is_default": true}]}],
                "sides": {"items": [{"name": "Rice"}]}})");
        auto* sheet = openProduct({.product = box});
        QVERIFY(sheet);
        QVERIFY(!sheet->customizeMode());
        sheet->tapPrimary();
        auto* meal = stateOnTop<MealStepState>();
        QVERIFY(meal);
        meal->customize();
        // The product sheet reacts when its awaited meal step ends, which may take a turn of the
        // event loop, so the mode is polled. Getting the same state object afterwards shows that
        // the sheet was kept and not opened again.
        QTRY_VERIFY(sheet->customizeMode());
        QCOMPARE(stateOnTop<ProductOptionsSheetState>(), sheet);
        QVERIFY(!done);

        // "Cancel" leaves the product sheet open with its choices too.
        sheet->tapPrimary();
        // Unlike in the case without a product sheet, this cancel goes back one step only; the
        // flow ends when the product sheet is cancelled as well.
        stateOnTop<MealStepState>()->cancel();
        QTRY_COMPARE(stateOnTop<ProductOptionsSheetState>(), sheet);
        sheet->cancel();
        QTRY_VERIFY(done);
        QVERIFY(!result);
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so its generated moc
// code has to be included at the end of this one.
QTEST_MAIN(TestMealStep)
#include "tst_meal_step.moc"
