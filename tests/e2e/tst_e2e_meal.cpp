/*
 * Builds orders on a running kiosk and follows the choices from the sheet where they are made to
 * the cart, and in one case on to the placed order, the receipt and the kitchen ticket. Most steps
 * tap an item and then wait for a condition that shows the tap took effect, so the next step does
 * not run ahead of the screen. Object names carry positions counted from 0: dealItem:1:1 is the
 * second item of the second group, so the cases depend on the order in which the demo shop lists
 * things. Route depth counts the stacked screens and sheets, which matters because a deal's sheet
 * and the sheet of an item inside it share one object name.
 */
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/meal_road.h"
#include "support/ordering_road.h"

#include "escpos_decoder.h"
#include "fake_network_printer.h"

#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

using namespace meal_road;

namespace {

const QString kDevice = QStringLiteral("E2E-MEAL-DEVICE");
using Json = nlohmann::ordered_json;

// Every product on sale at any hour, so that one run reaches them all (the time slots are the menu
// tests' concern).
void sellAllDay(DemoStore& store)
{
    // Taken by reference, so the change lands in the store itself. The function is handed to the
    // E2eBackend constructor, which puts the change in place before the kiosk asks for its menu.
    for (Json& product : store.products)
        product["available_time_enabled"] = 0;
}

// The lines in the cart, as the cart bar counts them; 0 while it does not show.
int cartLines(KioskHarness& kiosk)
{
    // The number is the text up to the first space: a bar reading "3 items" gives 3. Text that
    // does not start with a number gives 0, the same as no bar.
    QQuickItem* count = kiosk.find(QStringLiteral("menuCartBarCount"));
    return count ? count->property("text").toString().section(QLatin1Char(' '), 0, 0).toInt() : 0;
}

// Looks once and does not wait, so it serves as the condition inside tapThen and waitUntil, or to
// check that something is absent.
bool isShown(KioskHarness& kiosk, const QString& objectName)
{
    return kiosk.find(objectName) != nullptr;
}

// Only takeaway is sold, the kitchen printer on the fake's port; "Order Now" leads to the menu.
bool openMenuWithKitchenPrinter(E2eBackend& backend, KioskHarness& kiosk, quint16 kitchenPort)
{
    // With a single order type left, "Order Now" skips the choice, which is why the chain below
    // waits for the menu right after that tap.
    backend->editConfig([](Json& config) {
        config["kiosk"]["order_types"]["dine_in"]["enabled"] = false;
        config["kiosk"]["order_types"]["delivery"]["enabled"] = false;
    });
    // Starts from the enrolled session and adds the printer to it; the port is stored as a string.
    Json session = backend.enrolledSession(kDevice);
    session["printer"] = {{"ip", "127.0.0.1"}, {"port", std::to_string(kitchenPort)}, {"enabled", true},
                          {"windows_printer_name", ""}};
    // The order matters: the session must be stored before the kiosk starts and reads it. The
    // chain stops at the first step that fails and returns false.
    return KioskHarness::storeSession(session) && kiosk.start() && kiosk.waitForScreen(QStringLiteral("Home Screen"))
           && kiosk.tap(QStringLiteral("homeOrderNow")) && kiosk.waitForScreen(QStringLiteral("Menu Screen"));
}

// Selects the category, brings the card into view and taps it. It returns once something has
// opened above the menu, whatever that is.
bool openProduct(KioskHarness& kiosk, const QString& category, const QString& name)
{
    // The depth is compared instead of a sheet's name because products open different sheets:
    // "Margherita" its options, "Classic Beef Burger" the meal question.
    const int depth = kiosk.routeDepth();
    return selectCategory(kiosk, category) && showCard(kiosk, name)
           && tapThen(kiosk, QStringLiteral("product:") + name, [&] { return kiosk.routeDepth() > depth; });
}

QString decoded(const std::vector<unsigned char>& bytes)
{
    return decodeEscPosToText(bytes);
}

}  // namespace

// Meals, meal deals and suggestions on the ordering road against the demo shop: every product can
// be put in the cart, a meal deal is built group by group into one line that reaches the order and
// both printed documents, and a "Make a Meal" burger takes its sides and drink.
class TestMeal : public QObject
{
    Q_OBJECT

    // Adds every product of the categories (only the first of each when firstOnly holds) with the
    // least choices each needs, as a meal where it can be one.
    static void addEveryProduct(KioskHarness& kiosk, const QStringList& categories, bool firstOnly)
    {
        // A failed QVERIFY2 returns from this helper only, not from the test that called it. The
        // callers make it their last step, so nothing runs on after a failure.
        for (const QString& category : categories) {
            QVERIFY2(selectCategory(kiosk, category), qPrintable(category));
            // The names are read before the first product is added, so the loop below walks a
            // fixed list. An empty list fails, as otherwise a category that shows nothing would
            // pass untested.
            QStringList products = gridProducts(kiosk);
            QVERIFY2(!products.isEmpty(), qPrintable(category));
            if (firstOnly)
                products = products.mid(0, 1);
            for (const QString& name : products) {
                // Each add must raise the count by exactly one, whatever the cart held before:
                // with 4 lines in it, the wait is for 5.
                const int before = cartLines(kiosk);
                // The message names category and product, since one test goes through many of
                // them.
                QVERIFY2(addWithLeastChoices(kiosk, name, true), qPrintable(category + QStringLiteral(": ") + name));
                QVERIFY2(kiosk.waitUntil([&] { return cartLines(kiosk) == before + 1; }),
                         qPrintable(category + QStringLiteral(": ") + name + QStringLiteral(" is not in the cart")));
            }
        }
    }

private slots:
    // The hand-made categories hold every option family, meal and meal deal of the shop.
    void everyProductOfPizzasBurgersAndChicken()
    {
        // Without sellAllDay the result would depend on the hour of the run, as products outside
        // their time slot are not on sale.
        E2eBackend backend(sellAllDay);
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        addEveryProduct(kiosk, {QStringLiteral("Pizzas"), QStringLiteral("Burgers"), QStringLiteral("Chicken & Wings")},
                        false);
    }

    void everyProductOfDealsWrapsSidesDessertsAndDrinks()
    {
        E2eBackend backend(sellAllDay);
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        addEveryProduct(kiosk,
                        {QStringLiteral("Meal Deals"), QStringLiteral("Wraps"), QStringLiteral("Sides"),
                         QStringLiteral("Desserts"), QStringLiteral("Drinks")},
                        false);
    }

    // The rest of the menu is grown from those products' options: one of each category.
    void theFirstProductOfEveryGrownCategory()
    {
        E2eBackend backend(sellAllDay);
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        addEveryProduct(kiosk,
                        {QStringLiteral("Sourdough Pizzas"), QStringLiteral("Gourmet Burgers"), QStringLiteral("Chicken Buckets"),
                         QStringLiteral("Grill Plates"), QStringLiteral("Loaded Fries"), QStringLiteral("Salads & Bowls"),
                         QStringLiteral("Breakfast Menu"), QStringLiteral("Kids Menu"), QStringLiteral("Family Meal Deals"),
                         QStringLiteral("Hot Drinks"), QStringLiteral("Soft Drinks"), QStringLiteral("Ice Cream & Sweets"),
                         QStringLiteral("Wraps & Rolls"), QStringLiteral("Sharing Platters")},
                        true);
    }

    void mealDealReachesTheOrderAndBothPrints()
    {
        E2eBackend backend;
        // Declared before the kiosk, so it is still there when the kiosk is destroyed. It must
        // listen before its port is read, as that port goes into the session the kiosk starts
        // with.
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        KioskHarness kiosk;
        QVERIFY(openMenuWithKitchenPrinter(backend, kiosk, kitchen.port()));
        QVERIFY(openProduct(kiosk, QStringLiteral("Meal Deals"), QStringLiteral("Pizza Night Deal")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        // The first group is open from the start, so its items can be tapped without opening it.
        QVERIFY(flag(kiosk, QStringLiteral("dealGroup:0"), "expanded"));
        kiosk.screenshot(QStringLiteral("meal_deal_start"));

        // The pizza through its own sheet; the full group closes and the sides open by themselves.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("optionsList"), QStringLiteral("dealItem:0:3"),
                               [&] { return itemText(kiosk, QStringLiteral("optionsTitle")) == QStringLiteral("Meat Feast"); }));
        // The pizza's sheet has the same object name as the deal's beneath it; the title checked
        // above is what told the two apart.
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        // The second crust tile is the "Thin & Crispy" that the cart and the order name below.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("optionsList"), QStringLiteral("crustTile:0:1"),
                               [&] { return flag(kiosk, QStringLiteral("crustTile:0:1"), "selected"); }));
        kiosk.screenshot(QStringLiteral("meal_deal_child_sheet"));
        // The button puts the pizza into the deal, not into the cart. The group's summary gives
        // the pizza without its crust.
        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"),
                         [&] { return itemText(kiosk, QStringLiteral("dealGroupSummary:0")) == QStringLiteral("Meat Feast"); }));
        QVERIFY(!flag(kiosk, QStringLiteral("dealGroup:0"), "expanded"));
        QVERIFY(kiosk.waitUntil([&] { return flag(kiosk, QStringLiteral("dealGroup:1"), "expanded"); }));

        // One tap chooses a single portion. The group asks for two, so it is the "Plus" below that
        // satisfies it and lets the drinks open.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("optionsList"), QStringLiteral("dealItem:1:1"),
                               [&] { return flag(kiosk, QStringLiteral("dealItem:1:1"), "chosen"); }));
        kiosk.screenshot(QStringLiteral("meal_deal_midway"));
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("optionsList"), QStringLiteral("dealItem:1:1:Plus"),
                               [&] { return flag(kiosk, QStringLiteral("dealGroup:1"), "satisfied"); }));
        QVERIFY(kiosk.waitUntil([&] { return flag(kiosk, QStringLiteral("dealGroup:2"), "expanded"); }));

        // The milkshake has nothing to choose but its flavour: its meal step opens at once.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("optionsList"), QStringLiteral("dealItem:2:2"),
                               [&] { return isShown(kiosk, QStringLiteral("mealStepSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("mealStepSheet")));
        // Group 2 is the drinks, and its third item is the milkshake.
        QCOMPARE(itemText(kiosk, QStringLiteral("mealTitle")), QStringLiteral("Milkshake"));
        // A one-drink group: the meal step's "+" adds no second milkshake.
        QQuickItem* plus = kiosk.waitFor(QStringLiteral("mealQuantityPlus"));
        // The button stays on the sheet but is inactive, so it can still be tapped to show that
        // the tap does nothing.
        QVERIFY(plus && !plus->property("active").toBool());
        QVERIFY(kiosk.tap(QStringLiteral("mealQuantityPlus")));
        // There is no change to wait for, so a frame is let pass before the value is read; read at
        // once, it could still be 1 only because the tap had not been handled.
        QVERIFY(kiosk.waitForFrame());
        QCOMPARE(itemText(kiosk, QStringLiteral("mealQuantityValue")), QStringLiteral("1"));
        kiosk.screenshot(QStringLiteral("meal_deal_meal_step"));
        // The second flavour is Strawberry. Its section closing shows that the tap was taken; the
        // total is the £1.50 the milkshake adds to the deal.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("mealList"), QStringLiteral("mealOption:0:1"),
                               [&] { return itemText(kiosk, QStringLiteral("mealTotal")) == QStringLiteral("£1.50")
                                            && !flag(kiosk, QStringLiteral("mealSection:choose_0"), "open"); }));
        // Here too the button fills the deal's group and adds nothing to the cart.
        QVERIFY(tapThen(kiosk, QStringLiteral("mealAdd"),
                         [&] { return flag(kiosk, QStringLiteral("dealGroup:2"), "satisfied"); }));
        // The deal with its extras, before it is added; the cart bar and the order's item_price
        // must give the same 23.99.
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£23.99"));
        // Now the deal itself is added: three groups and four portions make one cart line.
        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return cartLines(kiosk) == 1; }));
        // The count can change while the sheet is still closing, so its going is waited for before
        // the cart bar is used.
        QVERIFY(kiosk.waitUntil([&] { return !isShown(kiosk, QStringLiteral("productOptionsSheet")); }));
        QCOMPARE(itemText(kiosk, QStringLiteral("menuCartBarTotal")), QStringLiteral("£23.99"));

        // A meal deal has no availability of its own to check: the cart opens without asking.
        QVERIFY(tapThen(kiosk, QStringLiteral("menuCartBar"), [&] { return isShown(kiosk, QStringLiteral("cartScreen")); }));
        QQuickItem* line = kiosk.waitFor(QStringLiteral("cartLine:0"));
        QVERIFY(KioskHarness::showsText(line, QStringLiteral("Pizza Night Deal")));
        // The cart puts a choice in brackets and writes "2x"; the order below joins it with a dash
        // and writes "2 ×". Both wordings are checked as they stand.
        QVERIFY(KioskHarness::showsText(
            line, QStringLiteral("Meat Feast (Thin & Crispy), 2x Sweet Potato Fries, Milkshake (Strawberry)")));
        // Paying asks about allergies first; the order is placed on that sheet's OK.
        QVERIFY(tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return isShown(kiosk, QStringLiteral("allergiesSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("allergiesSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return backend->placedOrders().size() == 1; }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed")));

        // Indexing the first order is sound because exactly one was waited for above. The defaults
        // in the value calls differ from what is expected, so a missing key fails the comparison.
        const Json item = backend->placedOrders().first()["items"][0];
        QCOMPARE(item.value("item_type", 0), 2);
        QCOMPARE(QString::fromStdString(item.value("combo_name", "")), QStringLiteral("Pizza Night Deal"));
        QCOMPARE(item.value("quantity", 0), 1);
        QCOMPARE(item.value("item_price", 0.0), 23.99);
        // Json keeps its keys in the order written, and the two sides are compared as dumped text,
        // so the order of keys, groups and items is checked along with the values. The count of
        // the sides stands in the name, in one entry.
        const Json expectedGroups = Json::parse(R"([
            {"name": "Choose your Pizza", "selected_items": [{"name": "Meat Feast - Thin & Crispy", "price": 1.5}]},
            {"name": "Choose your Sides", "selected_items": [{"name": "2 × Sweet Potato Fries", "price": 1.0}]},
            {"name": "Choose a Drink", "selected_items": [{"name": "Milkshake - Strawberry", "price": 1.5}]}])");
        QCOMPARE(QString::fromStdString(item["groups"].dump()), QString::fromStdString(expectedGroups.dump()));

        // The receipt is a job of the kiosk's printer system, while the kitchen ticket goes over
        // the network to the fake printer.
        const std::vector<FakePrinterSystem::Job> jobs = kiosk.printers().jobs();
        QCOMPARE(jobs.size(), size_t(1));
        // The ticket arrives over a socket, so it is retried for a while instead of being read
        // once.
        QTRY_COMPARE(kitchen.received().size(), 1);
        const QString receipt = decoded(jobs[0].bytes);
        const QString ticket = decodeEscPosToText(kitchen.received().first());
        // The ticket's wide letters may break the deal's name over two lines.
        for (const QString& text : {QStringLiteral("Pizza Night"), QStringLiteral("Meat Feast"),
                                    QStringLiteral("Sweet Potato Fries"), QStringLiteral("Milkshake"),
                                    QStringLiteral("Strawberry")}) {
            // The whole decoded print is in the message, so a failure shows what was printed in
            // place of the text.
            QVERIFY2(receipt.contains(text), qPrintable(text + QStringLiteral(" not on the receipt:\n") + receipt));
            QVERIFY2(ticket.contains(text), qPrintable(text + QStringLiteral(" not on the ticket:\n") + ticket));
        }
    }

    // A meal-deal drink with a flavour and nothing else to choose: the tap on it opens the flavour
    // choice at once, over the deal; "Cancel" comes back to the deal with nothing chosen, and the
    // chosen drink's tap opens the flavour choice again with its flavour.
    void milkshakeOfADealOpensItsFlavourAtOnce()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(openProduct(kiosk, QStringLiteral("Meal Deals"), QStringLiteral("Pizza Night Deal")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        // Taken with the deal's sheet open, so dealDepth + 1 means one sheet above the deal and
        // dealDepth means back on it.
        const int dealDepth = kiosk.routeDepth();
        const QString list = QStringLiteral("optionsList");
        const QString milkshake = QStringLiteral("dealItem:2:2");
        // The drinks group can be opened by its header while the pizza and the sides are still
        // unchosen.
        QVERIFY(tapInListUntil(kiosk, list, QStringLiteral("dealGroupHeader:2"),
                               [&] { return flag(kiosk, QStringLiteral("dealGroup:2"), "expanded"); }));

        QVERIFY(tapInListUntil(kiosk, list, milkshake, [&] { return isShown(kiosk, QStringLiteral("mealStepSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("mealStepSheet")));
        // One sheet above the deal: the meal step did not open on top of an options sheet for the
        // milkshake.
        QCOMPARE(kiosk.routeDepth(), dealDepth + 1);
        QCOMPARE(itemText(kiosk, QStringLiteral("mealTitle")), QStringLiteral("Milkshake"));
        QCOMPARE(itemText(kiosk, QStringLiteral("mealPrice")), QStringLiteral("£1.50"));
        QCOMPARE(itemText(kiosk, QStringLiteral("mealSectionTitle:choose_0")), QStringLiteral("Choose Your Flavour"));
        // The first flavour is picked beforehand, so a later check must show that the customer's
        // own pick replaced it.
        QVERIFY(flag(kiosk, QStringLiteral("mealOption:0:0"), "picked"));
        // No sheet lies beneath to customise: the meal step offers no "Customize".
        QVERIFY(!isShown(kiosk, QStringLiteral("mealCustomize")));
        kiosk.screenshot(QStringLiteral("meal_deal_milkshake_flavour"));

        QVERIFY(tapThen(kiosk, QStringLiteral("mealCancel"), [&] { return kiosk.routeDepth() == dealDepth; }));
        // The flavour picked beforehand does not count as a choice: after "Cancel" the milkshake
        // is still not in the deal.
        QVERIFY(!flag(kiosk, milkshake, "chosen"));

        QVERIFY(tapInListUntil(kiosk, list, milkshake, [&] { return isShown(kiosk, QStringLiteral("mealStepSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("mealStepSheet")));
        // The flavour taken closes its section.
        QVERIFY(openSection(kiosk, QStringLiteral("mealList"), QStringLiteral("mealSection:choose_0"),
                            QStringLiteral("mealSectionHeader:choose_0"), "open"));
        // The third flavour, Vanilla, which is neither the one picked beforehand nor the one taken
        // in the order test.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("mealList"), QStringLiteral("mealOption:0:2"),
                               [&] { return !flag(kiosk, QStringLiteral("mealSection:choose_0"), "open"); }));
        QVERIFY(tapThen(kiosk, QStringLiteral("mealAdd"), [&] { return kiosk.routeDepth() == dealDepth; }));
        QVERIFY(kiosk.waitUntil([&] { return flag(kiosk, QStringLiteral("dealGroup:2"), "satisfied"); }));
        // The group's summary gives the drink alone; the flavour is in the item's own summary,
        // read below.
        QCOMPARE(itemText(kiosk, QStringLiteral("dealGroupSummary:2")), QStringLiteral("Milkshake"));

        // The chosen milkshake opens its flavour again, as it was chosen.
        if (!flag(kiosk, QStringLiteral("dealGroup:2"), "expanded"))
            QVERIFY(tapInListUntil(kiosk, list, QStringLiteral("dealGroupHeader:2"),
                                   [&] { return flag(kiosk, QStringLiteral("dealGroup:2"), "expanded"); }));
        QCOMPARE(kiosk.find(milkshake)->property("summary").toString(), QStringLiteral("Vanilla"));
        QVERIFY(tapInListUntil(kiosk, list, milkshake, [&] { return isShown(kiosk, QStringLiteral("mealStepSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("mealStepSheet")));
        QCOMPARE(kiosk.routeDepth(), dealDepth + 1);
        // The label shows that the sheet is changing a drink already chosen, not adding another.
        QCOMPARE(itemText(kiosk, QStringLiteral("mealAddLabel")), QStringLiteral("Update Cart"));
        QVERIFY(openSection(kiosk, QStringLiteral("mealList"), QStringLiteral("mealSection:choose_0"),
                            QStringLiteral("mealSectionHeader:choose_0"), "open"));
        // The section has just opened, so its options may still be moving.
        QVERIFY(kiosk.waitUntilStill(QStringLiteral("mealOption:0:2")));
        QVERIFY(flag(kiosk, QStringLiteral("mealOption:0:2"), "picked"));
        // Vanilla took the place of the first flavour and was not added beside it.
        QVERIFY(!flag(kiosk, QStringLiteral("mealOption:0:0"), "picked"));
    }

    // Two burgers of a group of two through one child sheet: its "+" stops at the group's maximum.
    void childSheetStopsAtTheGroupMaximum()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(openProduct(kiosk, QStringLiteral("Meal Deals"), QStringLiteral("Burger Box for Two")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        // The title tells that the burger's own sheet is on top, as the deal's sheet has the same
        // object name.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("optionsList"), QStringLiteral("dealItem:0:3"), [&] {
            return itemText(kiosk, QStringLiteral("optionsTitle")) == QStringLiteral("Peri Peri Chicken Burger");
        }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("quantityPlus"),
                         [&] { return itemText(kiosk, QStringLiteral("quantityValue")) == QStringLiteral("2"); }));
        // The group takes two, so at 2 the button turns inactive; the tap that follows must leave
        // the value at 2.
        QVERIFY(!flag(kiosk, QStringLiteral("quantityPlus"), "active"));
        QVERIFY(kiosk.tap(QStringLiteral("quantityPlus")));
        // A tap is handled before the next frame is drawn.
        QVERIFY(kiosk.waitForFrame());
        QCOMPARE(itemText(kiosk, QStringLiteral("quantityValue")), QStringLiteral("2"));
        // The child sheet's total is what its burgers add to the deal, £1.00 for the two, not the
        // price of the deal, which the deal's sheet shows as £22.99 below.
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£1.00"));
        kiosk.screenshot(QStringLiteral("meal_deal_child_sheet_at_maximum"));

        // Both burgers enter the group in one step, so the group is full, closes, and the next one
        // opens.
        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] {
            return itemText(kiosk, QStringLiteral("dealGroupSummary:0")) == QStringLiteral("2x Peri Peri Chicken Burger");
        }));
        QVERIFY(kiosk.waitUntil([&] { return flag(kiosk, QStringLiteral("dealGroup:1"), "expanded"); }));
        QVERIFY(!flag(kiosk, QStringLiteral("dealGroup:0"), "expanded"));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£22.99"));
    }

    void makeAMealBurgerWithItsSideAndDrink()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        // The base for the depths below: menuDepth + 2 is a product's sheet above the suggestions,
        // and menuDepth is the bare menu with both closed.
        const int menuDepth = kiosk.routeDepth();
        QVERIFY(openProduct(kiosk, QStringLiteral("Burgers"), QStringLiteral("Classic Beef Burger")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("mealQuestionSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("mealQuestionMakeMeal"),
                         [&] { return isShown(kiosk, QStringLiteral("productOptionsSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTitle")), QStringLiteral("Classic Beef Burger - Meal"));
        // "Next" and not an add: the burger's own options come first, and the sides and drinks
        // follow on the meal step.
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsPrimaryLabel")), QStringLiteral("Next"));
        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return isShown(kiosk, QStringLiteral("mealStepSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("mealStepSheet")));
        kiosk.screenshot(QStringLiteral("meal_step"));

        // The dip is picked already; a side fills the sides and the drinks open by themselves.
        QVERIFY(flag(kiosk, QStringLiteral("mealSection:choose_0"), "complete"));
        // The sides do not open by themselves at the start, so their header is tapped.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("mealList"), QStringLiteral("mealSectionHeader:sides"),
                               [&] { return flag(kiosk, QStringLiteral("mealSection:sides"), "open"); }));
        // The third side is the Onion Rings and the first drink the Cola 330ml that the cart line
        // lists below.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("mealList"), QStringLiteral("mealSide:2"),
                               [&] { return flag(kiosk, QStringLiteral("mealSection:sides"), "complete"); }));
        QVERIFY(!flag(kiosk, QStringLiteral("mealSection:sides"), "open"));
        QVERIFY(kiosk.waitUntil([&] { return flag(kiosk, QStringLiteral("mealSection:drinks"), "open"); }));
        // The list scrolls the opened drinks into view.
        QVERIFY(kiosk.waitUntilStill(QStringLiteral("mealList")));
        kiosk.screenshot(QStringLiteral("meal_step_drinks"));
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("mealList"), QStringLiteral("mealDrink:0"),
                               [&] { return flag(kiosk, QStringLiteral("mealSection:drinks"), "complete"); }));
        // Burger, side and drink together; the cart line must show the same £9.49.
        QCOMPARE(itemText(kiosk, QStringLiteral("mealTotal")), QStringLiteral("£9.49"));

        // The burger's suggestions follow the add, with the banner.
        QVERIFY(tapThen(kiosk, QStringLiteral("mealAdd"), [&] { return isShown(kiosk, QStringLiteral("suggestionsSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("suggestionsSheet")));
        QCOMPARE(itemText(kiosk, QStringLiteral("suggestionsBannerText")), QStringLiteral("Classic Beef Burger added to cart"));
        // The meal counts as one line, with its side and drink inside it.
        QCOMPARE(cartLines(kiosk), 1);
        kiosk.screenshot(QStringLiteral("suggestions_sheet"));

        // A suggestion added closes the suggestions and is confirmed by name.
        QVERIFY(tapThen(kiosk, QStringLiteral("suggestion:Onion Rings"), [&] { return kiosk.routeDepth() == menuDepth + 2; }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        // One tap adds the product and takes the kiosk from menuDepth + 2 straight back to the
        // menu.
        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return kiosk.routeDepth() == menuDepth; }));
        QVERIFY(kiosk.waitUntil([&] {
            return itemText(kiosk, QStringLiteral("snackBarText")) == QStringLiteral("Onion Rings added to cart");
        }));
        // The suggested Onion Rings are a line of their own, although the meal already has Onion
        // Rings as its side.
        QCOMPARE(cartLines(kiosk), 2);

        QVERIFY(openCart(backend, kiosk));
        QQuickItem* line = kiosk.waitFor(QStringLiteral("cartLine:0"));
        QVERIFY(KioskHarness::showsText(line, QStringLiteral("Classic Beef Burger - Meal")));
        // The kept toppings come first, then the dip picked beforehand, the side and the drink.
        QVERIFY(KioskHarness::showsText(line, QStringLiteral("Lettuce (Regular), Tomato (Regular), Onion (Regular), "
                                                             "Pickles (Regular), House Sauce (Regular), Ketchup, "
                                                             "Onion Rings, Cola 330ml")));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartLinePrice:0")), QStringLiteral("£9.49"));
        QVERIFY(KioskHarness::showsText(kiosk.waitFor(QStringLiteral("cartLine:1")), QStringLiteral("Onion Rings")));
        kiosk.screenshot(QStringLiteral("meal_cart"));
    }

    // The shop serves a suggestion as the whole product: Cola after a pizza asks for its size.
    void aSuggestedColaAsksForItsSize()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        const int menuDepth = kiosk.routeDepth();
        QVERIFY(openProduct(kiosk, QStringLiteral("Pizzas"), QStringLiteral("Margherita")));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        // The pizza is added with what its sheet has picked already, as only the suggestions after
        // it matter here.
        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return isShown(kiosk, QStringLiteral("suggestionsSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("suggestionsSheet")));

        QVERIFY(tapThen(kiosk, QStringLiteral("suggestion:Cola"), [&] { return kiosk.routeDepth() == menuDepth + 2; }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTitle")), QStringLiteral("Cola"));
        QVERIFY(flag(kiosk, QStringLiteral("sizeTile:0"), "selected"));
        // A third tile shows that the suggestion came with its sizes, not as a single fixed drink.
        QVERIFY(isShown(kiosk, QStringLiteral("sizeTile:2")));
        QCOMPARE(itemText(kiosk, QStringLiteral("optionsTotal")), QStringLiteral("£1.59"));
        kiosk.screenshot(QStringLiteral("suggestion_sizes"));
        // The second size is the 500ml Bottle: the total goes from £1.59 to £2.29, and the cart
        // must show that price.
        QVERIFY(tapInListUntil(kiosk, QStringLiteral("optionsList"), QStringLiteral("sizeTile:1"),
                               [&] { return itemText(kiosk, QStringLiteral("optionsTotal")) == QStringLiteral("£2.29"); }));

        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return kiosk.routeDepth() == menuDepth; }));
        QVERIFY(kiosk.waitUntil([&] { return itemText(kiosk, QStringLiteral("snackBarText")) == QStringLiteral("Cola added to cart"); }));
        QVERIFY(openCart(backend, kiosk));
        QVERIFY(KioskHarness::showsText(kiosk.waitFor(QStringLiteral("cartLine:1")), QStringLiteral("500ml Bottle")));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartLinePrice:1")), QStringLiteral("£2.29"));
    }
};

// The moc output for the Q_OBJECT class above is included last, since it needs the full class
// definition.
KIOSK_E2E_MAIN(TestMeal)
#include "tst_e2e_meal.moc"
