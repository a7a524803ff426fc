/*
 * Tests how a combo deal is put together, on two levels. The rule cases drive a MealDealSelection
 * directly, often through small step scripts, and check counts, limits, messages and the group
 * that opens next. The sheet cases open ProductOptionsSheetState on the Navigator, tap it as a
 * guest would, and find child sheets, questions and messages by looking at the top route. A
 * closing sheet hands its cart line back through a coroutine into members of the test class. Most
 * cases use the same four-group JSON deal, so group and item numbers in the expectations are
 * positions in that text.
 */
#include "demo_products.h"

#include "core/base/clock.h"
#include "core/base/money.h"
#include "features/product/deal/meal_deal_selection.h"
#include "features/product/meal/meal_step.h"
#include "features/product/product_options_sheet.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include "../../support/kiosk_time.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Mains: one of a plain burger (taken at once), a pizza with sizes (its own sheet) or a burger that
// can be a meal. Sides: exactly two. Drinks: at least one, no maximum; the shake has a required
// flavour. Extras: optional, up to three.
const char* kDeal = R"({"id": 960, "name": "Test Deal", "price": 5.00, "is_combo": 1, "groups": [
    {"name": "Mains", "min_items": 1, "max_items": 1, "items": [
        {"item_id": 1, "name": "Plain Burger", "price": 0},
        {"item_id": 2, "name": "Pizza", "price": 1.00, "has_customization": true,
         "sizes": [{"name": "Small", "price": 0}, {"name": "Large", "price": 2.00}],
         "kiosk_crust_groups": [{"id": 7, "type_label": "Crust", "options": [{"name": "Thin", "is_default": true, "extra_price": 0.50}]}]},
        {"item_id": 3, "name": "Meal Burger", "price": 2.00, "has_customization": true, "without_meal": 0,
         "meal_price": 4.00, "sides": {"items": [{"name": "Fries"}]}, "drinks": {"items": [{"name": "Cola"}]}}]},
    {"name": "Sides", "min_items": 2, "max_items": 2, "items": [
        {"item_id": 4, "name": "Fries", "price": 0}, {"item_id": 5, "name": "Rings", "price": 0.50}]},
    {"name": "Drinks", "min_items": 1, "max_items": 0, "items": [
        {"item_id": 6, "name": "Cola", "price": 0.50},
        {"item_id": 7, "name": "Shake", "price": 1.50, "has_customization": true,
         "choose_groups": [{"name": "Flavour", "min_choices": 1, "options": [{"name": "Choc"}, {"name": "Mint"}]}]}]},
    {"name": "Extras", "max_items": 3, "items": [
        {"item_id": 8, "name": "Napkin", "price": 0},
        {"item_id": 9, "name": "Dip", "price": 0.30, "has_customization": true,
         "kiosk_spicy_groups": [{"id": 9, "options": [{"name": "Mild"}, {"name": "Hot", "is_default": true}]}]}]}]})";

// Required single-item groups: the cookie is chosen twice from the start, the wrap (with sizes) is not.
const char* kPreselected = R"({"id": 961, "name": "Snack Deal", "price": 4.00, "is_combo": 1, "groups": [
    {"name": "Cookies", "min_items": 2, "max_items": 2, "items": [{"item_id": 10, "name": "Cookie", "price": 0}]},
    {"name": "Wrap", "min_items": 1, "items": [{"item_id": 11, "name": "Wrap",
        "sizes": [{"name": "Half"}, {"name": "Whole", "price": 1.0}]}]},
    {"name": "Optional", "items": [{"item_id": 12, "name": "Mint"}]}]})";

// The text has to be valid JSON of a single product, not of a menu. Group and item positions
// follow the order in the text, which is what the index arguments in the cases rely on.
MenuProductPtr dealFromJson(const char* json)
{
    return MenuProduct::fromApiJson(Json::parse(json));
}

// Returns a reference into the deal, so the caller has to keep the deal alive while using it. The
// indexes are not checked here; a wrong one is an error in the test.
const ComboGroupItem& itemOf(const MenuProductPtr& deal, int group, int item)
{
    return deal->comboGroups[group].items[item];
}

// Steps over a selection: "open:g" (a header tap), "take:g:j" or "take:g:j:q" (the item's line,
// then the check for a full group), "+:g:j", "-:g:j". The groups opened by the checks are noted.
QString run(MealDealSelection& selection, const MenuProductPtr& deal, const QString& script)
{
    QStringList opened;
    for (const QString& step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList p = step.split(QLatin1Char(':'));
        // value() gives an empty string for a part that is missing, and that converts to 0. So
        // "open:3" can be read by the same lines as "take:3:0:2" without a length check.
        const int g = p.value(1).toInt();
        const int j = p.value(2).toInt();
        // Stays empty for "open" and "-", since neither runs the check for a full group; only a
        // check that names a group adds to the list.
        std::optional<int> next;
        if (p[0] == QLatin1String("open")) {
            selection.toggle(g);
        } else if (p[0] == QLatin1String("take")) {
            // The line comes from autoLine even for items that would open their own sheet, so a
            // script can fill any group without a sheet. The result of store is not looked at: a
            // refused line still leads to the check.
            CartItem line = MealDealSelection::autoLine(itemOf(deal, g, j));
            line.quantity = p.size() > 3 ? p[3].toInt() : 1;
            selection.store(g, j, line);
            next = selection.checkCollapse(g);
        } else if (p[0] == QLatin1String("+")) {
            // A refused increase changes nothing, so the check is skipped and no group is noted
            // for it.
            if (selection.increase(g, j))
                next = selection.checkCollapse(g);
        } else if (p[0] == QLatin1String("-")) {
            selection.decrease(g, j);
        }
        if (next)
            opened.append(QString::number(*next));
    }
    // With no group noted the text ends in "after " with its trailing space, and the expected
    // strings of such rows must keep that space. A closed list shows as -1.
    return QStringLiteral("open %1 after %2").arg(selection.expandedGroup()).arg(opened.join(QLatin1Char(',')));
}

// The inputs are taken by value because the coroutine suspends while the sheet is open, and a
// reference to the caller's temporary would dangle by then. result and done are references, so
// what they refer to has to outlive the sheet; here they are members of the test object. A
// cancelled sheet gives an empty result.
QCoro::Task<> openSheet(ProductOptionsSheetInputs inputs, std::optional<CartItem>& result, bool& done)
{
    result = co_await ProductOptionsSheetState::open(std::move(inputs));
    done = true;
}

}  // namespace

// One object serves all cases, so its members carry over from one case to the next. Cases that
// open a sheet go through openDeal, which clears them, and wait for done at the end so that the
// sheet is closed before the next case begins.
class TestMealDeal : public QObject
{
    Q_OBJECT

    Navigator* nav = Navigator::instance();
    // How the sheet under test closed; members, so that a sheet left open by a failed case closes
    // into them when the next case starts.
    std::optional<CartItem> result;
    // Set after result is assigned, for a cancelled sheet as well. An empty result alone can't
    // tell a cancelled sheet from one that is still open, so the cases wait for done first and
    // read result after it.
    bool done = false;
    QCoro::Task<> sheetTask;

    // Starts the sheet and returns its state object, or null if something else is on top. The
    // returned pointer is for use only while the sheet is open.
    ProductOptionsSheetState* openDeal(ProductOptionsSheetInputs inputs)
    {
        // Cleared before the task starts: a done left true by an earlier case would let
        // QTRY_VERIFY(done) pass while the new sheet is still open.
        result.reset();
        done = false;
        // The coroutine runs at once up to its first suspension, which is where it waits for the
        // sheet to close. That is why the next line can already look for the sheet on top.
        sheetTask = openSheet(std::move(inputs), result, done);
        return sheetOnTop();
    }

    // Reads the state object from the top route's "sheetState" property and casts it to the wanted
    // type. The result is null when there is no route, no such property, or a state of another
    // type, so the same call also tells a meal step from an options sheet.
    template <typename State = ProductOptionsSheetState>
    State* sheetOnTop() const
    {
        const Navigator::Route* top = nav->top();
        return top ? qobject_cast<State*>(top->properties.value(QStringLiteral("sheetState")).value<QObject*>()) : nullptr;
    }

    // Identifies a route by its QML file, which is how the cases recognise the meal question.
    // Empty when the navigator has no route.
    QString topSource() const
    {
        return nav->top() ? nav->top()->source.toString() : QString();
    }

private slots:
    // Leaves exactly one route, the base screen, under whatever a case opens. The depth check for
    // the shake counts on this: base screen 1, deal sheet 2, meal step 3.
    void init()
    {
        nav->attach();
        nav->replaceAll({Navigator::initialRouteName, QUrl(QStringLiteral("qrc:/screen.qml"))});
    }

    // Done here and not at the end of a case, because a failed QCOMPARE or QVERIFY returns from
    // the case at once and would leave the idle timer or a changed time scale to the next one.
    void cleanup()
    {
        InactivityService::instance()->stop();
        Clock::reset();
    }

    // Each row points at one item of the test deal and gives the answers to four rules. The last
    // four columns are read by name through QTEST, so renaming one here needs the same change in
    // itemRules.
    void itemRules_data()
    {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("ownSheet");
        QTest::addColumn<bool>("mealQuestion");
        QTest::addColumn<bool>("mealStepAlone");
        QTest::addColumn<bool>("editable");

        QTest::newRow("no options, no customisation") << 0 << 0 << false << false << false << false;
        QTest::newRow("sizes") << 0 << 1 << true << false << false << true;
        // Although this burger has has_customization set, it offers only sides and drinks, which
        // belong to the meal. So it needs no sheet of its own, only the question, yet it counts as
        // editable once chosen.
        QTest::newRow("a meal option with sides and drinks") << 0 << 2 << false << true << false << true;
        // The flavour has min_choices 1. The item therefore counts as needing customisation and
        // also as one whose choices are made in the meal step; the sheet case for the shake shows
        // that only the meal step appears.
        QTest::newRow("a required flavour without a meal") << 2 << 1 << true << false << true << true;
        QTest::newRow("a spicy level") << 3 << 1 << true << false << false << true;
    }

    void itemRules()
    {
        QFETCH(int, group);
        QFETCH(int, item);
        const MenuProductPtr deal = dealFromJson(kDeal);
        const ComboGroupItem& entry = itemOf(deal, group, item);
        QTEST(MealDealSelection::needsCustomizationModal(entry), "ownSheet");
        QTEST(MealDealSelection::eligibleForMeal(entry), "mealQuestion");
        QTEST(MealDealSelection::choicesNeedMealStep(entry), "mealStepAlone");
        // The first three rules are asked of the item alone, while isEditable is asked of a
        // selection by position. Nothing is stored in it, so the answer does not depend on a
        // chosen line.
        MealDealSelection selection(deal);
        QTEST(selection.isEditable(group, item), "editable");
    }

    // Checks the line made for an item without showing a sheet: defaults are filled in, and the
    // price is the item's own price within the deal.
    void itemTakenAtOnce()
    {
        const MenuProductPtr deal = dealFromJson(kDeal);
        const CartItem plain = MealDealSelection::autoLine(itemOf(deal, 0, 0));
        QCOMPARE(plain.addonSummary, QString());
        QCOMPARE(plain.unitPrice, 0.0);
        QVERIFY(!plain.selectedSpicyGroups);
        QCOMPARE(plain.chooseSelections, IndexListMap{});
        QCOMPARE(plain.selectedSides, IndexMap{});

        const CartItem dip = MealDealSelection::autoLine(itemOf(deal, 3, 1));
        QCOMPARE(dip.addonSummary, QStringLiteral("Hot"));
        // The key is the group's id from the JSON, 9, not its position, and the value is the
        // position of the default option: "Hot" is the second, so 1. Crust groups hold a list of
        // positions instead, as the pizza below shows with 7 and {0}.
        QCOMPARE(dip.selectedSpicyGroups, (IndexMap{{9, 1}}));
        QCOMPARE(dip.selectedCrustGroups, IndexListMap{});
        QCOMPARE(dip.unitPrice, 0.30);
        QVERIFY(!dip.selectedSize);
        QVERIFY(!dip.isMeal);

        // The default crust is named, its extra price is not added.
        const CartItem pizza = MealDealSelection::autoLine(itemOf(deal, 0, 1));
        QCOMPARE(pizza.addonSummary, QStringLiteral("Thin"));
        QCOMPARE(pizza.selectedCrustGroups, (IndexListMap{{7, {0}}}));
        QCOMPARE(pizza.unitPrice, 1.00);
    }

    // Each result reads "open X after Y": X is the group open at the end, Y lists the groups
    // opened by the checks. Example: "take:0:0" fills Mains with 1 of 1, the check opens group 1,
    // hence "open 1 after 1".
    void autoAdvance_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("result");

        QTest::newRow("a full group opens the next that takes items") << "take:0:0" << "open 1 after 1";
        // Sides is filled while Mains is open, so that step moves nothing. When Mains fills, the
        // search goes past Sides at 2 of 2 and stops at Drinks, which has no maximum and so still
        // takes items.
        QTest::newRow("a full later group is passed over") << "take:1:0:2 take:0:0" << "open 2 after 2";
        QTest::newRow("filling through '+' advances too") << "open:1 take:1:1 +:1:1" << "open 2 after 2";
        // Mains is still empty here, but later groups are looked at first, so Drinks opens.
        // Earlier groups come into play only when nothing later takes items, as in the next row.
        QTest::newRow("the next that takes items, even with an earlier one short")
            << "open:1 take:1:0:2" << "open 2 after 2";
        QTest::newRow("nothing later: the first earlier group below its minimum")
            << "open:3 take:3:0:3" << "open 0 after 0";
        // Mains opens 1 and Sides opens 2. The cola leaves Drinks open, so the script opens Extras
        // itself. The third dip fills it, no group follows and every minimum is met, so the list
        // closes and that last check adds no number.
        QTest::newRow("nothing at all: every group closes")
            << "take:0:0 take:1:0:2 take:2:0 open:3 take:3:1 +:3:1 +:3:1" << "open -1 after 1,2";
        QTest::newRow("a group without maximum never moves on") << "open:2 take:2:0:9" << "open 2 after ";
        QTest::newRow("only the open group advances") << "take:1:0:2" << "open 0 after ";
        // The second fries fill Sides and open Drinks. Taking one away leaves Sides at 1 of 2, yet
        // Drinks stays open, because decreasing runs no check.
        QTest::newRow("'-' changes no open group") << "open:1 take:1:0 +:1:0 -:1:0" << "open 2 after 2";
        QTest::newRow("a header tap closes the open group") << "open:0" << "open -1 after ";
    }

    void autoAdvance()
    {
        QFETCH(QString, script);
        const MenuProductPtr deal = dealFromJson(kDeal);
        MealDealSelection selection(deal);
        // The scripts rely on the first group being open from the start; "take:0:0" would not
        // advance otherwise.
        QCOMPARE(selection.expandedGroup(), 0);
        QTEST(run(selection, deal, script), "result");
    }

    // Follows a single selection through filling and emptying, so each block builds on the counts
    // left by the one before.
    void countsAndLimits()
    {
        const MenuProductPtr deal = dealFromJson(kDeal);
        MealDealSelection selection(deal);
        QCOMPARE(selection.badge(0), QStringLiteral("Min: 1 & Max: 1"));
        // A max_items of 0 means no maximum and is shown as the infinity sign. Extras has a
        // maximum of 3 but no minimum, and gets no badge at all.
        QCOMPARE(selection.badge(2), QStringLiteral("Min: 1 & Max: \u221E"));
        QCOMPARE(selection.badge(3), QString());
        QVERIFY(!selection.satisfied(1));
        QVERIFY(selection.satisfied(3));  // optional: green while empty

        run(selection, deal, "open:3 take:3:0 take:2:0 +:2:0 +:2:0");
        QCOMPARE(selection.count(2), 3);
        QVERIFY(selection.hasRoom(2));
        QCOMPARE(selection.groupSummary(2), QStringLiteral("3x Cola"));
        QVERIFY(!selection.isAddable(3, 0));  // chosen already
        QVERIFY(selection.isAddable(3, 1));
        // The napkin goes from 1 to 3, the group's maximum. From then on neither the dip can be
        // added nor the napkin increased, and increase reports this by returning false.
        run(selection, deal, "+:3:0 +:3:0");
        QCOMPARE(selection.count(3), 3);
        QVERIFY(!selection.hasRoom(3));
        QVERIFY(!selection.isAddable(3, 1));
        QVERIFY(!selection.increase(3, 0));

        // Emptying the group removes it with its summary.
        run(selection, deal, "-:3:0 -:3:0 -:3:0");
        QCOMPARE(selection.count(3), 0);
        QCOMPARE(selection.groupSummary(3), QString());
        QVERIFY(!selection.line(3, 0));
    }

    void aLineAboveTheGroupsRoomIsRefused()
    {
        const MenuProductPtr deal = dealFromJson(kDeal);
        MealDealSelection selection(deal);
        run(selection, deal, "open:3 take:3:0");
        CartItem dips = MealDealSelection::autoLine(itemOf(deal, 3, 1));
        dips.quantity = 3;
        // Extras takes 3 and holds one napkin, so 2 are left for the dip. A line of 3 is refused
        // as a whole; it is not cut down to the 2 that would fit.
        QCOMPARE(selection.room(3, 1), 2);
        QVERIFY(!selection.store(3, 1, dips));
        QVERIFY(!selection.line(3, 1));
        dips.quantity = 2;
        QVERIFY(selection.store(3, 1, dips));
        // A changed line counts its own units as room.
        QCOMPARE(selection.room(3, 1), 2);
        QVERIFY(selection.store(3, 1, dips));
        dips.quantity = 3;
        // The refused change leaves the stored line as it was: one napkin and two dips still make
        // 3.
        QVERIFY(!selection.store(3, 1, dips));
        QCOMPARE(selection.count(3), 3);
        // A group without maximum takes any number.
        QCOMPARE(selection.room(2, 0), std::nullopt);
        CartItem colas = MealDealSelection::autoLine(itemOf(deal, 2, 0));
        colas.quantity = 9;
        QVERIFY(selection.store(2, 0, colas));
    }

    // The group column is -1 when there is no group to scroll to. That holds both for the empty
    // selection, which gets a general message, and for a complete one, which gets none.
    void missingChoices_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("group");

        QTest::newRow("nothing at all") << "" << "Please select at least one item from the combo options." << -1;
        QTest::newRow("a group of two, with 'items'") << "take:0:0" << "Please select minimum 2 items from \"Sides\"." << 1;
        // Mains and Sides are both short here. Only the first in the deal's order is reported,
        // whatever the guest chose first.
        QTest::newRow("the first group in list order") << "take:2:0"
                                                       << "Please select minimum 1 item from \"Mains\"." << 0;
        QTest::newRow("one of a group of one, with 'item'") << "take:0:0 take:1:0:2"
                                                            << "Please select minimum 1 item from \"Drinks\"." << 2;
        QTest::newRow("every minimum met; optional groups may stay empty") << "take:0:0 take:1:0:2 take:2:0" << "" << -1;
    }

    void missingChoices()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        QFETCH(int, group);
        const MenuProductPtr deal = dealFromJson(kDeal);
        MealDealSelection selection(deal);
        run(selection, deal, script);
        // Empty when every minimum is met. The next lines map that to an empty message and -1, so
        // it is the message that tells a complete deal from an empty one.
        const std::optional<MealDealSelection::Missing> missing = selection.firstMissing();
        QCOMPARE(missing ? missing->message : QString(), message);
        QCOMPARE(missing ? missing->group : -1, group);
    }

    void selectionsAndSummary()
    {
        const MenuProductPtr deal = dealFromJson(kDeal);
        MealDealSelection selection(deal);
        // The second group first: it comes first in the line too.
        run(selection, deal, "take:1:1 take:1:0 take:0:0 open:3 take:3:0:3");
        CartItem pizza{.product = itemOf(deal, 0, 1).product, .quantity = 1, .addonSummary = QStringLiteral("Large, Thin"),
                       .unitPrice = 3.50, .selectedSize = 1, .selectedCrustGroups = IndexListMap{{7, {0}}}};
        // Mains takes only one item, so the burger has to go before the pizza is stored. This also
        // empties the group, and a group filled again goes to the end: the pizza comes last in the
        // summary even though Mains is the first group.
        selection.decrease(0, 0);
        selection.store(0, 1, pizza);

        QCOMPARE(selection.summary(), QStringLiteral("Rings, Fries, 3x Napkin, Pizza (Large, Thin)"));
        const QList<ComboItemSelection> units = selection.selections();
        // One entry for each unit, not for each line: Rings 1, Fries 1, Napkin 3, Pizza 1.
        QCOMPARE(units.size(), 6);
        QStringList order;
        for (const ComboItemSelection& unit : units)
            order.append(QStringLiteral("%1:%2").arg(unit.groupIndex).arg(unit.itemIndex));
        QCOMPARE(order.join(QLatin1Char(' ')), QStringLiteral("1:1 1:0 3:0 3:0 3:0 0:1"));
        QCOMPARE(units[2], units[4]);
        QCOMPARE(units[5].addonSummary, QStringLiteral("Large, Thin"));
        QCOMPARE(units[5].unitPrice, 3.50);
        QCOMPARE(units[5].selectedSize, 1);
        QCOMPARE(units[5].selectedCrustGroups, (IndexListMap{{7, {0}}}));
        // The sum of the unit prices on top of the deal's own price: 0.50 for the rings and 3.50
        // for the pizza, the rest free. Comparing the formatted text keeps floating-point rounding
        // out of it.
        QCOMPARE(money::format(selection.extra()), QStringLiteral("4.00"));
    }

    // A group is filled in advance only if it is required, has a single item and that item leaves
    // nothing to choose. The cookie group has 2 as both minimum and maximum, so two cookies fill
    // it.
    void preselectionOfSingleItems()
    {
        const MenuProductPtr deal = dealFromJson(kPreselected);
        MealDealSelection selection(deal);
        selection.preselect();
        QCOMPARE(selection.count(0), 2);
        QCOMPARE(selection.groupSummary(0), QStringLiteral("2x Cookie"));
        QVERIFY(!selection.hasRoom(0));
        QCOMPARE(selection.count(1), 0);  // the wrap needs its size chosen
        QCOMPARE(selection.count(2), 0);  // an optional group starts empty
        QCOMPARE(selection.expandedGroup(), 0);
    }

    void restoreSkipsWhatNoLongerExists()
    {
        const MenuProductPtr deal = dealFromJson(kDeal);
        ComboItemSelection cola{.groupIndex = 2, .itemIndex = 0, .unitPrice = 0.50};
        ComboItemSelection pizza{.groupIndex = 0, .itemIndex = 1, .addonSummary = QStringLiteral("Large"),
                                 .unitPrice = 3.00, .selectedSize = 1};
        ComboItemSelection gone{.groupIndex = 1, .itemIndex = 7};
        ComboItemSelection noGroup{.groupIndex = 9, .itemIndex = 0};
        MealDealSelection selection(deal);
        // Units of the same item are joined into one line even when they are apart: the two colas
        // become "2x Cola". Item 7 is beyond the two sides and group 9 beyond the four groups, so
        // both are dropped. Read back, the units are grouped by line, cola, cola, pizza, and no
        // longer in the order given.
        selection.restore({cola, gone, pizza, cola, noGroup});
        QCOMPARE(selection.count(2), 2);
        QCOMPARE(selection.count(0), 1);
        QCOMPARE(selection.count(1), 0);
        QCOMPARE(selection.line(0, 1)->addonSummary, QStringLiteral("Large"));
        QCOMPARE(selection.line(0, 1)->selectedSize, 1);
        QVERIFY(!selection.line(0, 1)->isMeal);
        QCOMPARE(selection.summary(), QStringLiteral("2x Cola, Pizza (Large)"));
        QCOMPARE(selection.selections(), (QList<ComboItemSelection>{cola, cola, pizza}));
    }

    // The sheet: items taken at once, the next group a moment later, the line with its price.
    void dealBuiltGroupByGroup()
    {
        Clock::setTimeScale(10);
        const MenuProductPtr deal = dealFromJson(kDeal);
        ProductOptionsSheetState* sheet = openDeal({.product = deal});
        QVERIFY(sheet);
        // Created before the first tap, so that the spy also proves when no scrolling was asked
        // for.
        QSignalSpy scrolls(sheet, &ProductOptionsSheetState::scrollToDealGroup);
        QCOMPARE(sheet->primaryButtonLabel(), QStringLiteral("Add to Cart"));
        QCOMPARE(sheet->dealGroups().size(), 4);

        // Nothing chosen: the message, and no scrolling.
        sheet->tapPrimary();
        QCOMPARE(nav->top()->properties.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Please select at least one item from the combo options."));
        // The message is a route above the sheet and has to be closed before the case goes on with
        // the sheet.
        QVERIFY(nav->pop());
        QCOMPARE(scrolls.size(), 0);

        sheet->tapDealItem(0, 0);
        QCOMPARE(sheet->dealSelection().count(0), 1);
        QCOMPARE(sheet->dealSelection().expandedGroup(), 1);
        // The selection has already moved to Sides, but the scroll request comes later through the
        // event loop. Hence a count of 0 straight after the tap, and then a wait for 1.
        QCOMPARE(scrolls.size(), 0);
        QTRY_COMPARE(scrolls.size(), 1);
        QCOMPARE(scrolls[0][0].toInt(), 1);
        QCOMPARE(scrolls[0][1].toInt(), 400);

        // A group still short is scrolled to and named.
        sheet->tapPrimary();
        QCOMPARE(nav->top()->properties.value(QStringLiteral("message")).toString(),
                 QStringLiteral("Please select minimum 2 items from \"Sides\"."));
        // Unlike the advance after a full group, this request is there as soon as the button is
        // tapped, so it is read without waiting. Its second argument differs too, 300 against 400.
        QCOMPARE(scrolls.last()[0].toInt(), 1);
        QCOMPARE(scrolls.last()[1].toInt(), 300);
        QVERIFY(nav->pop());

        sheet->tapDealItem(1, 0);
        sheet->increaseDealItem(1, 0);
        QCOMPARE(sheet->dealSelection().expandedGroup(), 2);
        sheet->tapDealItem(2, 0);
        sheet->increaseDealItem(2, 0);
        // 5.00 for the deal and two colas at 0.50. Below, the cola shows the price of its whole
        // line, 2 x 0.50, while the shake, not chosen, shows the price of one.
        QCOMPARE(sheet->totalText(), QStringLiteral("£6.00"));
        QVariantMap drinks = sheet->dealStates()[2].toMap();
        QCOMPARE(drinks.value("summary").toString(), QStringLiteral("2x Cola"));
        QCOMPARE(drinks.value("items").toList()[0].toMap().value("priceText").toString(), QStringLiteral("+£1.00"));
        QCOMPARE(drinks.value("items").toList()[1].toMap().value("priceText").toString(), QStringLiteral("+£1.50"));
        sheet->increaseQuantity();
        QCOMPARE(sheet->totalText(), QStringLiteral("£12.00"));

        sheet->tapPrimary();
        QTRY_VERIFY(done);
        QVERIFY(result);
        QCOMPARE(result->product, deal);
        QCOMPARE(result->quantity, 2);
        // The unit price is that of one deal, 6.00, with the quantity of 2 kept apart. The five
        // units likewise describe one deal: a burger, two fries and two colas.
        QCOMPARE(money::format(result->unitPrice), QStringLiteral("6.00"));
        QCOMPARE(result->addonSummary, QStringLiteral("Plain Burger, 2x Fries, 2x Cola"));
        QCOMPARE(result->comboSelections->size(), 5);
        QVERIFY(!result->isMeal);
        QVERIFY(!result->selectedSize);
        QVERIFY(!result->selectedSpicyGroups);
    }

    void childSheetKeepsTheGroupWithinItsMaximum()
    {
        ProductOptionsSheetState* sheet = openDeal({.product = dealFromJson(kDeal)});
        sheet->toggleDealGroup(3);
        sheet->tapDealItem(3, 0);  // the napkin, at once
        sheet->tapDealItem(3, 1);  // the dip: its own sheet
        ProductOptionsSheetState* child = sheetOnTop();
        QVERIFY(child && child != sheet);
        QCOMPARE(child->title(), QStringLiteral("Dip"));
        QVERIFY(child->canIncreaseQuantity());
        // The napkin leaves room for two dips. The child starts at 1 and reaches 2 here; the
        // second call below is ignored and not passed on to the deal.
        child->increaseQuantity();
        QVERIFY(!child->canIncreaseQuantity());
        child->increaseQuantity();
        QCOMPARE(child->quantity(), 2);
        child->selectSpicyLevel(0, 0);
        child->tapPrimary();
        // Waits because the child's line reaches the deal through a coroutine, after the tap has
        // returned. One napkin and two dips make the maximum of 3.
        QTRY_COMPARE(sheet->dealSelection().count(3), 3);
        QCOMPARE(sheetOnTop(), sheet);
        QCOMPARE(sheet->dealSelection().line(3, 1)->addonSummary, QStringLiteral("Mild"));
        QCOMPARE(sheet->dealStates()[3].toMap().value("canIncrease").toBool(), false);
        // A full group takes no further item.
        sheet->decreaseDealItem(3, 0);
        QCOMPARE(sheet->dealSelection().count(3), 2);

        // A chosen item that can be changed opens its sheet with the line and the group's others.
        sheet->tapDealItem(3, 1);
        child = sheetOnTop();
        QVERIFY(child && child != sheet);
        QCOMPARE(child->quantity(), 2);
        QCOMPARE(child->primaryButtonLabel(), QStringLiteral("Update Cart"));
        child->decreaseQuantity();
        child->tapPrimary();
        // The updated line replaces the old one: the count falls from 2 to 1, where adding it
        // would have given 3.
        QTRY_COMPARE(sheet->dealSelection().count(3), 1);
        QCOMPARE(sheet->dealSelection().line(3, 1)->quantity, 1);
        sheet->cancel();
        QTRY_VERIFY(done);
        QVERIFY(!result);
    }

    void anItemThatCanBeAMealAsksFirst_data()
    {
        QTest::addColumn<QVariant>("answer");  // null: dismissed
        QTest::addColumn<bool>("mealStep");
        QTest::addColumn<int>("taken");

        QTest::newRow("make a meal: nothing to choose but the meal, so the meal step at once") << QVariant(true) << true << 0;
        QTest::newRow("continue without a meal: taken at once") << QVariant(false) << false << 1;
        QTest::newRow("dismissed: nothing changes") << QVariant() << false << 0;
    }

    void anItemThatCanBeAMealAsksFirst()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, mealStep);
        ProductOptionsSheetState* sheet = openDeal({.product = dealFromJson(kDeal)});
        sheet->tapDealItem(0, 2);
        QCOMPARE(topSource(), QStringLiteral("qrc:/Kiosk/features/product/MealQuestionSheet.qml"));
        // Pops the question with the row's answer as its result. An invalid QVariant stands for a
        // question closed without an answer.
        QVERIFY(nav->pop(answer));
        if (mealStep) {
            QTRY_VERIFY(sheetOnTop<MealStepState>());
            MealStepState* meal = sheetOnTop<MealStepState>();
            QCOMPARE(meal->title(), QStringLiteral("Meal Burger - Meal"));
            meal->cancel();
        }
        QFETCH(int, taken);
        QTRY_COMPARE(sheet->dealSelection().count(0), taken);
        // With an expected count of 0 the wait above passes at once, before anything could have
        // happened. This pause lets late events run, and the checks after it would notice an item
        // taken or a sheet opened by then.
        QTest::qWait(20);
        QCOMPARE(sheetOnTop(), sheet);
        QCOMPARE(sheet->dealSelection().count(0), taken);
        sheet->cancel();
        QTRY_VERIFY(done);
    }

    // The shake has nothing to choose but its flavour: no sheet of its own stands before the flavour.
    void aRequiredFlavourIsAskedAtOnceInTheMealStep()
    {
        ProductOptionsSheetState* sheet = openDeal({.product = dealFromJson(kDeal)});
        sheet->tapDealItem(2, 1);
        MealStepState* meal = sheetOnTop<MealStepState>();
        QVERIFY(meal);
        QCOMPARE(meal->title(), QStringLiteral("Shake"));
        QVERIFY(!meal->showCustomize());
        // The base screen, the deal and the meal step. A further sheet between the deal and the
        // flavour would make it 4.
        QCOMPARE(nav->depth(), 3);
        meal->cancel();
        QTRY_COMPARE(sheetOnTop(), sheet);
        QCOMPARE(sheet->dealSelection().count(2), 0);
        sheet->cancel();
        QTRY_VERIFY(done);
    }

    // The meal step of a deal item counts its line within what the group still takes, whether it
    // follows an item's own choices or "Make a Meal".
    void theMealStepKeepsTheGroupWithinItsMaximum_data()
    {
        QTest::addColumn<QString>("deal");  // a demo shop id, or "test" for the test deal
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("item");
        QTest::addColumn<QList<int>>("chosenBefore");  // items of the group taken at once first
        QTest::addColumn<int>("most");

        // Rows need a group with a maximum, since the case expects the count to end exactly at
        // maxItems, and an item that leads to a meal step. The demo shop rows also depend on that
        // shop's data and on KIOSK_SOURCE_DIR being set.
        QTest::newRow("a milkshake in a one-drink group") << "401" << 2 << 2 << QList<int>{} << 1;
        QTest::newRow("a milkshake in a two-drink group") << "402" << 2 << 2 << QList<int>{} << 2;
        QTest::newRow("a milkshake beside a cola in a two-drink group") << "402" << 2 << 2 << QList<int>{0} << 1;
        QTest::newRow("a main answered 'Make a Meal'") << "test" << 0 << 2 << QList<int>{} << 1;
    }

    void theMealStepKeepsTheGroupWithinItsMaximum()
    {
        QFETCH(QString, deal);
        QFETCH(int, group);
        QFETCH(int, item);
        QFETCH(QList<int>, chosenBefore);
        QFETCH(int, most);
        const MenuProductPtr product = deal == QLatin1String("test") ? dealFromJson(kDeal) : demoProduct(deal.toInt());
        ProductOptionsSheetState* sheet = openDeal({.product = product});
        QVERIFY(sheet);
        for (int before : chosenBefore)
            sheet->tapDealItem(group, before);
        sheet->tapDealItem(group, item);
        // Only an item that can be a meal puts the question first; the milkshakes go straight to
        // the meal step.
        if (topSource().endsWith(QLatin1String("MealQuestionSheet.qml")))
            QVERIFY(nav->pop(true));
        QTRY_VERIFY(sheetOnTop<MealStepState>());
        MealStepState* meal = sheetOnTop<MealStepState>();
        // Four taps are more than any row allows, so the quantity is sure to run into its limit.
        // With a cola already in a two-drink group it has to stay at 1.
        for (int tap = 0; tap < 4; ++tap)
            meal->increaseQuantity();
        QCOMPARE(meal->quantity(), most);
        QVERIFY(!meal->canIncreaseQuantity());

        // Rows differ in what the step still asks for, so a side or drink is tapped only where one
        // is missing. The burger of the test deal has a single side and a single drink, both at
        // position 0.
        if (!meal->isSidesComplete())
            meal->tapSide(0);
        if (!meal->isDrinksComplete())
            meal->tapDrink(0);
        meal->tapAdd();
        QTRY_VERIFY(sheet->dealSelection().line(group, item));
        QCOMPARE(sheetOnTop(), sheet);
        QCOMPARE(sheet->dealSelection().line(group, item)->quantity, most);
        QCOMPARE(sheet->dealSelection().count(group), product->comboGroups[group].maxItems);
        sheet->cancel();
        QTRY_VERIFY(done);
    }

    // Opens the sheet on a line from the cart and checks what is restored, what is dropped and how
    // the line is built anew.
    void editingADealLine()
    {
        const MenuProductPtr deal = dealFromJson(kDeal);
        const ComboItemSelection plain{.groupIndex = 0, .itemIndex = 0};
        const ComboItemSelection fries{.groupIndex = 1, .itemIndex = 0};
        const ComboItemSelection stale{.groupIndex = 1, .itemIndex = 5, .unitPrice = 9.0};
        const ComboItemSelection cola{.groupIndex = 2, .itemIndex = 0, .unitPrice = 0.50};
        const CartItem line{.product = deal, .quantity = 3, .addonSummary = QStringLiteral("old"), .unitPrice = 5.50,
                            .comboSelections = QList<ComboItemSelection>{plain, fries, stale, fries, cola}};
        ProductOptionsSheetState* sheet = openDeal({.product = deal, .editItem = line});
        QCOMPARE(sheet->quantity(), 3);
        QCOMPARE(sheet->primaryButtonLabel(), QStringLiteral("Update Cart"));
        QCOMPARE(sheet->dealSelection().count(1), 2);
        QCOMPARE(sheet->dealSelection().expandedGroup(), 0);
        // Three deals at 5.00 plus 0.50 for the cola. The stale unit points at item 5 of a group
        // with two items, so it is dropped and its 9.00 does not count.
        QCOMPARE(sheet->totalText(), QStringLiteral("£16.50"));

        // While a deal line is edited, an item that can be a meal opens as one without asking.
        sheet->decreaseDealItem(0, 0);
        sheet->tapDealItem(0, 2);
        MealStepState* meal = sheetOnTop<MealStepState>();
        QVERIFY(meal);
        QCOMPARE(meal->title(), QStringLiteral("Meal Burger - Meal"));
        meal->cancel();
        QTRY_COMPARE(sheetOnTop(), sheet);
        sheet->tapDealItem(0, 0);
        QCOMPARE(sheet->dealSelection().count(0), 1);

        sheet->tapPrimary();
        QTRY_VERIFY(done);
        // Built from the present selection, so the "old" text is gone. The burger was removed and
        // taken again, which puts it behind the fries and the cola, and the order of the units
        // below agrees.
        QCOMPARE(result->addonSummary, QStringLiteral("2x Fries, Cola, Plain Burger"));
        QCOMPARE(result->comboSelections->size(), 4);
        QCOMPARE(result->quantity, 3);
        QStringList order;
        for (const ComboItemSelection& unit : *result->comboSelections)
            order.append(QStringLiteral("%1:%2").arg(unit.groupIndex).arg(unit.itemIndex));
        QCOMPARE(order.join(QLatin1Char(' ')), QStringLiteral("1:0 1:0 2:0 0:0"));
    }

    // Shows that the sheet itself preselects for a new deal; the case above for single items calls
    // preselect by hand.
    void aNewDealStartsWithItsSingleItems()
    {
        ProductOptionsSheetState* sheet = openDeal({.product = dealFromJson(kPreselected)});
        QCOMPARE(sheet->dealSelection().count(0), 2);
        // The set-up does not advance: the first group stays open although it is full.
        QCOMPARE(sheet->dealSelection().expandedGroup(), 0);
        QCOMPARE(sheet->dealStates()[0].toMap().value("summary").toString(), QStringLiteral("2x Cookie"));
        sheet->cancel();
        QTRY_VERIFY(done);
    }
};

// Supplies main with an application object, whose event loop the QTRY checks and the coroutines
// need. The moc file is included below because the Q_OBJECT class is declared in a .cpp and not in
// a header.
QTEST_MAIN(TestMealDeal)
#include "tst_meal_deal.moc"
