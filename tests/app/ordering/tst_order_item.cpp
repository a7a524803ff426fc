/*
 * Pins down the exact JSON text that OrderItem builds from cart lines. A data table pairs a cart
 * line with its expected text, and one test method runs once per row, turns the line into an order
 * item and compares the dumped text. Because whole texts are compared, key order, number
 * formatting and absent keys count as much as the values do. A separate test covers a list of
 * lines, where the order of the cart has to be kept.
 */
#include "cart_fixture.h"
#include "ordering/order_item.h"

#include <QTest>

// Lets a CartItem travel through QVariant, which addColumn and QFETCH need. The macro has to stand
// at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(CartItem)

using namespace cart_fixture;

namespace {

// With the default empty summary the item's name stands alone in the JSON, as in "Pepperoni"; with
// "Large" it becomes "Margherita - Large".
ComboItemSelection unit(int groupIndex, int itemIndex, double unitPrice, const QString& summary = {})
{
    return {.groupIndex = groupIndex, .itemIndex = itemIndex, .addonSummary = summary, .unitPrice = unitPrice};
}

}  // namespace

// The bytes of each order item as the order log and the order send them.
class TestOrderItem : public QObject
{
    Q_OBJECT

private slots:
    void fromCartItem_data()
    {
        QTest::addColumn<CartItem>("line");
        QTest::addColumn<QString>("json");

        // The total is taken from the unrounded price: 3 × 1.666… gives 5.0, where 3 × 1.67 would
        // give 5.01. Choice indexes {1, 0, 1} are counted per option in order of first use, so BBQ
        // has quantity 2 and comes before Garlic. The ingredient keys "bad", "0_9", "1_0" and
        // "0_1_2" match nothing and leave no entry, and neither do quantities of zero.
        QTest::newRow("plain line with every option family, in the product's and the sheet's order")
            << CartItem{.product = kPizza, .quantity = 3, .addonSummary = QStringLiteral("Large"), .unitPrice = 5.0 / 3.0,
                        .selectedSize = 1,
                        .selectedSpicyGroups = IndexMap{{9, 1}, {7, 2}},
                        .selectedCrustGroups = IndexListMap{{5, {1, 2}}},
                        .ingredientOptions = IngredientChoices{{"0_1", "remove"}, {"0_0", "regular"}, {"bad", "extra"},
                                                               {"0_9", "extra"}, {"1_0", "extra"}, {"0_1_2", "extra"}},
                        .extraQty = IndexMap{{1, 2}, {0, 0}},
                        .chooseSelections = IndexListMap{{0, {1, 0, 1}}},
                        .selectedSides = IndexMap{{1, 1}, {0, 0}},
                        .selectedDrinks = IndexMap{{0, 2}}}
            << R"({"item_type":1,"item_id":101,"item_name":"Margherita","quantity":3,"item_price":1.67,)"
               R"("item_total_price":5.0,"size":{"name":"Large","price":11.5},"spicy_level":"Hot, Chilli flakes",)"
               R"("crust":[{"name":"Stuffed","extra_price":1.5},{"name":"Gluten free","extra_price":0.13}],)"
               R"("customize_groups":[{"type_name":"Tomato","selected":"remove"},{"type_name":"Cheese","selected":"regular"}],)"
               R"("additional_ingredients":[{"name":"Jalapenos","qty":2,"extra_price":0.5}],)"
               R"("choose_groups":[{"name":"Dip","selected_options":[{"name":"BBQ","price":0.5,"qty":2},)"
               R"({"name":"Garlic","price":0.5,"qty":1}]}],"sides":[{"name":"Coleslaw","price":1.0,"qty":1}],)"
               R"("drinks":[{"name":"Cola","qty":2,"price":1.59}]})";

        // The size carries its own price of 8.99 while item_price stays the line's 10.49, so the
        // two are independent. A side that costs nothing is still listed, with price 0.0.
        QTest::newRow("meal line: name with - Meal, the size's meal price")
            << CartItem{.product = kBurger, .quantity = 1, .unitPrice = 10.49, .selectedSize = 0,
                        .selectedSides = IndexMap{{0, 1}}, .selectedDrinks = IndexMap{{1, 1}}, .isMeal = true}
            << R"({"item_type":1,"item_id":201,"item_name":"Classic Beef Burger - Meal","quantity":1,"item_price":10.49,)"
               R"("item_total_price":10.49,"size":{"name":"Regular","price":8.99},"sides":[{"name":"Fries","price":0.0,"qty":1}],)"
               R"("drinks":[{"name":"Milkshake","qty":1,"price":1.5}]})";

        // Drinks come before Pizzas because the first selection is in group 1. Prices of equal
        // items are added up without rounding: 2 × 1.59 gives 3.18, and three times 0.1 gives
        // 0.30000000000000004, unlike item_price, which is rounded to two decimals. Group 5, group
        // -1 and item 7 are dropped. The isMeal flag adds no suffix to combo_name.
        QTest::newRow("meal deal: groups by first use, equal items counted, bad indexes left out")
            << CartItem{.product = kPizzaNightDeal, .quantity = 2, .unitPrice = 19.99,
                        .comboSelections = QList<ComboItemSelection>{
                            unit(1, 0, 1.59), unit(0, 0, 2.0, QStringLiteral("Large")), unit(1, 0, 1.59),
                            unit(0, 1, 0), unit(1, 1, 0.1), unit(5, 0, 9), unit(0, 7, 9), unit(-1, 0, 9),
                            unit(1, 1, 0.1), unit(1, 1, 0.1)},
                        .isMeal = true}
            << R"({"item_type":2,"combo_id":401,"combo_name":"Pizza Night Deal","quantity":2,"item_price":19.99,)"
               R"("item_total_price":39.98,"groups":[{"name":"Drinks","selected_items":[{"name":"2 × Cola","price":3.18},)"
               R"({"name":"3 × Cloudy Lemonade","price":0.30000000000000004}]},{"name":"Pizzas","selected_items":)"
               R"([{"name":"Margherita - Large","price":2.0},{"name":"Pepperoni","price":0.0}]}]})";

        QTest::newRow("meal deal without selections has no groups")
            << CartItem{.product = kPizzaNightDeal, .quantity = 1, .unitPrice = 19.99}
            << R"({"item_type":2,"combo_id":401,"combo_name":"Pizza Night Deal","quantity":1,"item_price":19.99,"item_total_price":19.99})";

        // Once the invalid selections are dropped nothing remains, and the groups key is then left
        // out rather than sent as an empty array.
        QTest::newRow("meal deal whose selections all point outside has no groups")
            << CartItem{.product = kPizzaNightDeal, .quantity = 1, .unitPrice = 19.99,
                        .comboSelections = QList<ComboItemSelection>{unit(2, 0, 1)}}
            << R"({"item_type":2,"combo_id":401,"combo_name":"Pizza Night Deal","quantity":1,"item_price":19.99,"item_total_price":19.99})";

        // 0.125 has an exact binary form, so this is a true tie: it gives 0.13, where rounding
        // half to even would give 0.12.
        QTest::newRow("a tie on the stored value rounds away from zero")
            << plain(kCola, 1, 0.125)
            << R"({"item_type":1,"item_id":801,"item_name":"Cola","quantity":1,"item_price":0.13,"item_total_price":0.13})";

        // The nearest double to 1.005 lies slightly below it, so the price becomes 1.0. Doubling
        // before rounding gives just under 2.01, hence a total of 2.01 and not 2 × 1.0.
        QTest::newRow("1.005 is stored below the tie")
            << plain(kCola, 2, 1.005)
            << R"({"item_type":1,"item_id":801,"item_name":"Cola","quantity":2,"item_price":1.0,"item_total_price":2.01})";

        // This product is given a name and no id. The item_id key stays in the text with null,
        // unlike empty options, whose keys disappear.
        QTest::newRow("product id that is not an integer is sent as null")
            << plain(product({.name = QStringLiteral("Special")}), 1, 2)
            << R"({"item_type":1,"item_id":null,"item_name":"Special","quantity":1,"item_price":2.0,"item_total_price":2.0})";

        // Size 4, spicy index -1 and choice option 5 are examples of selections that resolve to
        // nothing. The expected text then equals that of a line with no options at all.
        QTest::newRow("empty maps, zero quantities and a choice group without a valid option give no keys")
            << CartItem{.product = kPizza, .quantity = 1, .unitPrice = 7.99, .selectedSize = 4,
                        .selectedSpicyGroups = IndexMap{{7, -1}, {8, 0}}, .selectedCrustGroups = IndexListMap{{6, {0}}},
                        .ingredientOptions = IngredientChoices{}, .extraQty = IndexMap{{0, 0}},
                        .chooseSelections = IndexListMap{{0, {5}}, {3, {0}}}, .selectedSides = IndexMap{{0, 0}},
                        .selectedDrinks = IndexMap{{4, 1}}}
            << R"({"item_type":1,"item_id":101,"item_name":"Margherita","quantity":1,"item_price":7.99,"item_total_price":7.99})";

        QTest::newRow("selections on a product without option lists give no keys")
            << CartItem{.product = kCola, .quantity = 1, .unitPrice = 1.59, .selectedSize = 0,
                        .selectedSides = IndexMap{{0, 1}}}
            << R"({"item_type":1,"item_id":801,"item_name":"Cola","quantity":1,"item_price":1.59,"item_total_price":1.59})";
    }

    void fromCartItem()
    {
        QFETCH(CartItem, line);
        QFETCH(QString, json);
        // The text is compared rather than parsed JSON, so a change in the order in which keys are
        // added fails here even when the values agree.
        QCOMPARE(QString::fromStdString(OrderItem::fromCartItem(line).dump()), json);
    }

    void listFollowsTheCartOrder()
    {
        // The ids come out as 802, then 801, so the list is not sorted by id. An empty cart gives
        // "[]" and not null.
        const Json items = OrderItem::listFrom({plain(kLemonade, 1, 1.79), plain(kCola, 2, 1.59)});
        QCOMPARE(items.size(), 2u);
        QCOMPARE(items[0]["item_id"].get<int>(), 802);
        QCOMPARE(items[1]["item_id"].get<int>(), 801);
        QCOMPARE(QString::fromStdString(OrderItem::listFrom({}).dump()), QStringLiteral("[]"));
    }
};

QTEST_GUILESS_MAIN(TestOrderItem)
#include "tst_order_item.moc"
