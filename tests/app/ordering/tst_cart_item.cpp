/*
 * Checks the cart line: when two lines count as the same, what a line costs, how it is named and
 * whether it holds meal choices, along with the product add-on queries, size price and ordered map
 * it builds on. Most tests are pairs: a _data slot fills a table, and the slot of the same name
 * runs once per row. The helpers at the top build lines around one shared product, so a row spells
 * out just the fields it is about.
 */
#include "ordering/cart_item.h"

#include <QTest>

// Test data columns travel as QVariant, so the line type is registered before addColumn and QFETCH
// use it.
Q_DECLARE_METATYPE(CartItem)

namespace {

// Allocates a new product on every call. Two calls with equal arguments therefore give separate
// objects, which lets a row show that products are compared by id and name and not by pointer.
MenuProductPtr makeProduct(std::optional<int> id, const QString& name)
{
    return std::make_shared<const MenuProduct>(MenuProduct{.id = id, .name = name});
}

const MenuProductPtr kBurger = makeProduct(1, QStringLiteral("Burger"));

// Fills in the shared burger when the row names no product, so rows can leave it out and never
// compare lines with a null product.
CartItem line(const CartItem& item)
{
    CartItem result = item;
    if (!result.product)
        result.product = kBurger;
    return result;
}

// Units built here agree in group, price and spicy choice. Only the item index and the summary
// vary, so a failing meal deal row points at one of those two, at the order or at the count.
ComboItemSelection drinkUnit(int itemIndex, const QString& summary = {})
{
    return {.groupIndex = 1, .itemIndex = itemIndex, .addonSummary = summary, .unitPrice = 0.5,
            .selectedSpicyGroups = IndexMap{{4, 0}}};
}

}  // namespace

class TestCartItem : public QObject
{
    Q_OBJECT

private slots:
    void isSameAs_data()
    {
        QTest::addColumn<CartItem>("a");
        QTest::addColumn<CartItem>("b");
        QTest::addColumn<bool>("same");

        QTest::newRow("quantity, summary and price take no part")
            << line({.quantity = 1, .addonSummary = "Large", .unitPrice = 5})
            << line({.quantity = 2, .addonSummary = "Other", .unitPrice = 7}) << true;
        QTest::newRow("other product id")
            << line({}) << line({.product = makeProduct(2, "Burger")}) << false;
        // The names differ by one trailing blank, so an equal id is not enough and the name is not
        // trimmed before comparing.
        QTest::newRow("other name, same id")
            << line({}) << line({.product = makeProduct(1, "Burger ")}) << false;
        // Without ids the name decides: these are two separate objects, and the lines still count
        // as the same.
        QTest::newRow("two products without id, equal names")
            << line({.product = makeProduct(std::nullopt, "Tea")})
            << line({.product = makeProduct(std::nullopt, "Tea")}) << true;
        QTest::newRow("id against no id")
            << line({}) << line({.product = makeProduct(std::nullopt, "Burger")}) << false;
        QTest::newRow("meal against plain") << line({.isMeal = true}) << line({}) << false;
        // Index 0 is a real choice, the first size, and must stay distinct from no size chosen.
        QTest::newRow("size none against 0") << line({.selectedSize = 0}) << line({}) << false;
        QTest::newRow("sizes differ") << line({.selectedSize = 0}) << line({.selectedSize = 1}) << false;
        QTest::newRow("spicy absent against empty")
            << line({.selectedSpicyGroups = IndexMap{}}) << line({}) << false;
        // The map remembers insertion order, but equality looks at the entries only: 4 to 1 and 9
        // to 0 match whichever was put in first.
        QTest::newRow("spicy entries in another order")
            << line({.selectedSpicyGroups = IndexMap{{4, 1}, {9, 0}}})
            << line({.selectedSpicyGroups = IndexMap{{9, 0}, {4, 1}}}) << true;
        QTest::newRow("spicy level differs")
            << line({.selectedSpicyGroups = IndexMap{{4, 1}}})
            << line({.selectedSpicyGroups = IndexMap{{4, -1}}}) << false;
        QTest::newRow("spicy extra entry")
            << line({.selectedSpicyGroups = IndexMap{{4, 1}}})
            << line({.selectedSpicyGroups = IndexMap{{4, 1}, {5, 0}}}) << false;
        // Order is ignored between the keys of a map but counts within the list under one key, so
        // {1, 2} and {2, 1} differ here while the next row, with its groups swapped, is equal.
        QTest::newRow("crust choices in another order")
            << line({.selectedCrustGroups = IndexListMap{{5, {1, 2}}}})
            << line({.selectedCrustGroups = IndexListMap{{5, {2, 1}}}}) << false;
        QTest::newRow("crust groups in another order")
            << line({.selectedCrustGroups = IndexListMap{{5, {1}}, {6, {}}}})
            << line({.selectedCrustGroups = IndexListMap{{6, {}}, {5, {1}}}}) << true;
        QTest::newRow("ingredient choice differs")
            << line({.ingredientOptions = IngredientChoices{{"0_1", "extra"}}})
            << line({.ingredientOptions = IngredientChoices{{"0_1", "remove"}}}) << false;
        QTest::newRow("extras equal")
            << line({.extraQty = IndexMap{{0, 2}}}) << line({.extraQty = IndexMap{{0, 2}}}) << true;
        // Choosing item 1 twice is not the same as choosing it once, so the lists must not be
        // compared as sets.
        QTest::newRow("choose repeats differ")
            << line({.chooseSelections = IndexListMap{{0, {1, 1}}}})
            << line({.chooseSelections = IndexListMap{{0, {1}}}}) << false;
        QTest::newRow("sides differ")
            << line({.selectedSides = IndexMap{{0, 1}}}) << line({.selectedSides = IndexMap{{1, 1}}}) << false;
        // An absent map and an empty one are different for isSameAs, although hasMealSelections
        // answers false for both.
        QTest::newRow("drinks absent against empty")
            << line({.selectedDrinks = IndexMap{}}) << line({}) << false;

        QTest::newRow("meal deals with equal selections")
            << line({.comboSelections = QList{drinkUnit(0), drinkUnit(0)}})
            << line({.comboSelections = QList{drinkUnit(0), drinkUnit(0)}}) << true;
        QTest::newRow("meal deals differing in one item")
            << line({.comboSelections = QList{drinkUnit(0), drinkUnit(0)}})
            << line({.comboSelections = QList{drinkUnit(0), drinkUnit(1)}}) << false;
        QTest::newRow("meal deal selections in another order")
            << line({.comboSelections = QList{drinkUnit(0), drinkUnit(1)}})
            << line({.comboSelections = QList{drinkUnit(1), drinkUnit(0)}}) << false;
        // The summary of a unit inside a meal deal does count, in contrast to the summary of the
        // line itself in the first row.
        QTest::newRow("meal deal unit summary differs")
            << line({.comboSelections = QList{drinkUnit(0, "Ice")}})
            << line({.comboSelections = QList{drinkUnit(0)}}) << false;
        QTest::newRow("meal deal unit with another count")
            << line({.comboSelections = QList{drinkUnit(0)}})
            << line({.comboSelections = QList{drinkUnit(0), drinkUnit(0)}}) << false;
        QTest::newRow("meal deal absent against empty")
            << line({.comboSelections = QList<ComboItemSelection>{}}) << line({}) << false;
    }

    void isSameAs()
    {
        QFETCH(CartItem, a);
        QFETCH(CartItem, b);
        QFETCH(bool, same);
        // Both directions are checked because a comparison that walks only one side's entries
        // would miss an extra entry on the other.
        QCOMPARE(a.isSameAs(b), same);
        QCOMPARE(b.isSameAs(a), same);
    }

    void comboUnitMapsCompareAsMaps()
    {
        ComboItemSelection a = drinkUnit(0);
        ComboItemSelection b = drinkUnit(0);
        // The same two extras, put in by opposite orders. The units must still be equal, just as
        // the maps directly on a line are.
        a.extraQty = IndexMap{{0, 1}, {2, 3}};
        b.extraQty = IndexMap{{2, 3}, {0, 1}};
        QVERIFY(line({.comboSelections = QList{a}}).isSameAs(line({.comboSelections = QList{b}})));
        // A unit's price takes part in the comparison, 0.5 against 0.6, while a line's own
        // unitPrice does not.
        b.unitPrice = 0.6;
        QVERIFY(!line({.comboSelections = QList{a}}).isSameAs(line({.comboSelections = QList{b}})));
    }

    void total_data()
    {
        QTest::addColumn<double>("unitPrice");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<double>("total");
        QTest::newRow("2.5 times 3") << 2.5 << 3 << 7.5;
        QTest::newRow("meal deal 6.00 times 2") << 6.0 << 2 << 12.0;
        QTest::newRow("free") << 0.0 << 4 << 0.0;
    }

    void total()
    {
        QFETCH(double, unitPrice);
        QFETCH(int, quantity);
        // QTEST compares with the named column of the current row. Doubles are compared with a
        // small tolerance, so a rounding error in the last digits of price times quantity would
        // not fail the row.
        QTEST(line({.quantity = quantity, .unitPrice = unitPrice}).total(), "total");
    }

    void displayName()
    {
        QCOMPARE(line({.isMeal = true}).displayName(), "Burger - Meal");
        QCOMPARE(line({}).displayName(), "Burger");
    }

    void hasMealSelections_data()
    {
        QTest::addColumn<CartItem>("item");
        QTest::addColumn<bool>("has");
        QTest::newRow("all absent") << line({}) << false;
        QTest::newRow("all empty")
            << line({.chooseSelections = IndexListMap{}, .selectedSides = IndexMap{}, .selectedDrinks = IndexMap{}})
            << false;
        // The entry for group 0 is enough, even with nothing in its list: the answer depends on
        // the map having entries, not on what the entries hold.
        QTest::newRow("choose entry with an empty list")
            << line({.chooseSelections = IndexListMap{{0, {}}}}) << true;
        QTest::newRow("a side") << line({.selectedSides = IndexMap{{0, 1}}}) << true;
        QTest::newRow("a drink") << line({.selectedDrinks = IndexMap{{2, 1}}}) << true;
        QTest::newRow("other maps do not count")
            << line({.selectedSpicyGroups = IndexMap{{1, 0}}, .extraQty = IndexMap{{0, 1}}}) << false;
    }

    void hasMealSelections()
    {
        QFETCH(CartItem, item);
        QTEST(item.hasMealSelections(), "has");
    }

    void addonTests_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("trueCustomizations");
        QTest::addColumn<bool>("any");
        QTest::addColumn<bool>("sidesOrDrinks");
        // Each row gives the product one kind of add-on only, so the four answers show which kinds
        // each query looks at. Sides and drinks count as any customisation but not as a true one.
        QTest::newRow("only sides") << QByteArray(R"({"sides": {"items": [{"name": "Fries"}]}})") << false << false << true << true;
        QTest::newRow("only drinks") << QByteArray(R"({"drinks": {"items": [{"name": "Cola"}]}})") << false << false << true << true;
        QTest::newRow("only customise groups") << QByteArray(R"({"customize_groups": [{}]})") << false << true << true << false;
        QTest::newRow("only extras") << QByteArray(R"({"additional_ingredients": [{}]})") << false << true << true << false;
        QTest::newRow("only choose groups") << QByteArray(R"({"choose_groups": [{}]})") << true << false << true << false;
        // Sizes and crusts are both required and true customisations, unlike choose groups, which
        // are only required, and extras, which are never required.
        QTest::newRow("only sizes") << QByteArray(R"({"sizes": [{}]})") << true << true << true << false;
        QTest::newRow("only crusts") << QByteArray(R"({"kiosk_crust_groups": [{}]})") << true << true << true << false;
    }

    void addonTests()
    {
        QFETCH(QByteArray, item);
        const MenuProductPtr p = MenuProduct::fromApiJson(Json::parse(item.toStdString()));
        // The add-on is an optional part of the product, so it is checked before the queries reach
        // through it.
        QVERIFY(p->addon);
        QTEST(p->addon->hasRequiredSelections(), "required");
        QTEST(p->addon->hasTrueCustomizations(), "trueCustomizations");
        QTEST(p->addon->hasAnyCustomizations(), "any");
        QTEST(p->addon->hasSidesOrDrinks(), "sidesOrDrinks");
    }

    void effectiveSizePrice_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("mealPrice");
        QTest::addColumn<bool>("isMeal");
        QTest::addColumn<double>("effective");
        QTest::newRow("plain") << 1.5 << 2.5 << false << 1.5;
        QTest::newRow("meal") << 1.5 << 2.5 << true << 2.5;
        // A meal price of 0 is used as it stands. It does not fall back to the plain price of 1.5.
        QTest::newRow("meal with meal price 0") << 1.5 << 0.0 << true << 0.0;
    }

    void effectiveSizePrice()
    {
        QFETCH(double, price);
        QFETCH(double, mealPrice);
        QFETCH(bool, isMeal);
        const ProductSize size{.name = "Large", .price = price, .mealPrice = mealPrice};
        QTEST(size.getEffectivePrice(isMeal), "effective");
    }

    void selectionMapsKeepInsertionOrder()
    {
        IndexMap sides;
        sides.insert(3, 1);
        sides.insert(0, 2);
        // Key 5 is new, so the access adds it with 0 at the end and the addition makes it 1.
        sides[5] += 1;
        sides.insert(3, 4);  // a known key keeps its place
        QCOMPARE(QList<IndexMap::Entry>(sides.begin(), sides.end()),
                 (QList<IndexMap::Entry>{{3, 4}, {0, 2}, {5, 1}}));
        sides.remove(3);
        sides.insert(3, 1);  // removed and inserted again: to the end
        QCOMPARE(QList<IndexMap::Entry>(sides.begin(), sides.end()),
                 (QList<IndexMap::Entry>{{0, 2}, {5, 1}, {3, 1}}));
        QCOMPARE(sides.value(9, -1), -1);
        // Runs after the lookup with a default on purpose: reading key 9 must not have added it.
        QVERIFY(!sides.contains(9));
    }
};

QTEST_GUILESS_MAIN(TestCartItem)
#include "tst_cart_item.moc"
