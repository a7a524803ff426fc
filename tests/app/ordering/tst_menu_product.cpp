/*
 * Checks how menu JSON becomes product objects, mostly by feeding small inline texts to
 * MenuProduct::fromApiJson and comparing the resulting fields. Table-driven cases keep their rows
 * in a slot ending in _data, and the slot of the same base name runs once per row. Two outcomes
 * are kept apart: some odd values fall back to a default, while a wrong type in a price, quantity
 * or list makes the whole item throw MenuDataError. The page tests go through parseMenuProducts
 * instead, where a bad entry is logged and dropped and its neighbours survive. No state is shared
 * between tests, so they can run in any order.
 */
#include "ordering/menu_product.h"

#include <QTest>

namespace {

Json parse(const QByteArray& text)
{
    return Json::parse(text.toStdString());
}

// Builds one product from a single item's text. A MenuDataError is let through to the caller,
// which typeErrorFailsTheItem relies on.
MenuProductPtr product(const QByteArray& itemText)
{
    return MenuProduct::fromApiJson(parse(itemText));
}

// A product carrying every option family once.
const char* const kFullItem = R"({
    "id": 7, "name": "Pizza", "price": 9.5,
    "sizes": [{"name": "Large", "price": 2, "meal_price": 3.5, "image": "large.png"}],
    "kiosk_spicy_groups": [{"id": 4, "options": [{"name": "Mild"}, {"name": "Hot", "is_default": true}]}],
    "kiosk_crust_groups": [{"id": 5.9, "type_label": "Base", "mandatory": true, "multiple_select": 1,
                            "options": [{"name": "Thin", "extra_price": 1, "is_default": "true"}]}],
    "customize_groups": [{"ingredients": [{"name": "Onion", "takeaway_price": 0.3, "price": 9}]}],
    "additional_ingredients": [{"name": "Cheese", "takeaway_price": 0, "extra_price": 0.8, "max_qty": 3},
                               {"name": "Ham", "takeaway_price": 1.2, "extra_price": 0.8}],
    "choose_groups": [{"name": "Dip", "options": [{"name": "Garlic", "price": 0.5, "is_default": true}]}],
    "sides": {"items": [{"name": "Fries", "price": 1.5}]},
    "drinks": {"items": [{"name": "Cola", "price": 1}], "min_qty": 0, "max_qty": 0}
})";

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests. The _data slots
// only fill tables, so the column names and types there must match what the paired slot fetches.
class TestMenuProduct : public QObject
{
    Q_OBJECT

private slots:
    // The lower of the two values is expected as the price and the higher as the strike price,
    // whichever key held it: price 12 with strike_price 10 gives price 10 and strike 12.
    void strikePrice_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<double>("price");
        QTest::addColumn<bool>("hasStrike");
        QTest::addColumn<double>("strike");
        QTest::newRow("strike above price") << QByteArray(R"({"price": 10, "strike_price": 12})") << 10.0 << true << 12.0;
        QTest::newRow("strike below price swaps") << QByteArray(R"({"price": 12, "strike_price": 10})") << 10.0 << true << 12.0;
        // Equal values still keep a strike price, so its presence alone does not mean a discount.
        QTest::newRow("equal values") << QByteArray(R"({"price": 8, "strike_price": 8})") << 8.0 << true << 8.0;
        // A strike price of zero or less counts as absent and must be ruled out before the swap.
        // Otherwise price 10 with strike_price 0 would end up as price 0, struck from 10.
        QTest::newRow("strike zero") << QByteArray(R"({"price": 10, "strike_price": 0})") << 10.0 << false << 0.0;
        QTest::newRow("strike negative") << QByteArray(R"({"price": 10, "strike_price": -2})") << 10.0 << false << 0.0;
        QTest::newRow("strike null") << QByteArray(R"({"price": 10, "strike_price": null})") << 10.0 << false << 0.0;
        // A missing price counts as 0, which is already below 5, so nothing is swapped and the
        // product stays at 0.
        QTest::newRow("no price, only strike") << QByteArray(R"({"strike_price": 5})") << 0.0 << true << 5.0;
        QTest::newRow("nothing") << QByteArray("{}") << 0.0 << false << 0.0;
    }

    void strikePrice()
    {
        QFETCH(QByteArray, item);
        QFETCH(double, price);
        QFETCH(bool, hasStrike);
        QFETCH(double, strike);
        const MenuProductPtr p = product(item);
        QCOMPARE(p->price, price);
        QCOMPARE(p->strikePrice.has_value(), hasStrike);
        // The strike column holds only a filler 0.0 when no strike is expected, and reading an
        // empty optional would be undefined.
        if (hasStrike)
            QCOMPARE(*p->strikePrice, strike);
    }

    // The flags have opposite defaults. isCombo and availableTimeEnabled start false and need
    // true, 1 or "1" to turn on; withoutMeal and customization start true and need false, 0 or "0"
    // to turn off.
    void flags_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("isCombo");
        QTest::addColumn<bool>("withoutMeal");
        QTest::addColumn<bool>("customization");
        QTest::addColumn<bool>("timeEnabled");
        QTest::newRow("defaults") << QByteArray("{}") << false << true << true << false;
        QTest::newRow("true values") << QByteArray(R"({"is_combo": true, "available_time_enabled": true})") << true << true << true << true;
        QTest::newRow("number one") << QByteArray(R"({"is_combo": 1, "available_time_enabled": 1.0})") << true << true << true << true;
        QTest::newRow("text one") << QByteArray(R"({"is_combo": "1", "available_time_enabled": "1"})") << true << true << true << true;
        // Only one counts as a true number, so 2 leaves the flag off, as does the word "true".
        QTest::newRow("text true is not one") << QByteArray(R"({"is_combo": "true", "available_time_enabled": 2})") << false << true << true << false;
        QTest::newRow("false values") << QByteArray(R"({"without_meal": false, "customization": false})") << false << false << false << false;
        QTest::newRow("number zero") << QByteArray(R"({"without_meal": 0, "customization": 0.0})") << false << false << false << false;
        QTest::newRow("text zero") << QByteArray(R"({"without_meal": "0", "customization": "0"})") << false << false << false << false;
        // Neither an unknown word nor null turns a default-true flag off.
        QTest::newRow("other values keep true") << QByteArray(R"({"without_meal": "no", "customization": null})") << false << true << true << false;
    }

    void flags()
    {
        QFETCH(QByteArray, item);
        const MenuProductPtr p = product(item);
        // QTEST compares with the named column of the current row, so these columns need no
        // QFETCH.
        QTEST(p->isCombo, "isCombo");
        QTEST(p->withoutMeal, "withoutMeal");
        QTEST(p->customization, "customization");
        QTEST(p->availableTimeEnabled, "timeEnabled");
    }

    // An invalid QVariant in the id or image column means the optional must be empty. The category
    // id is plain text instead: the number 3 becomes "3", and a missing or null value becomes an
    // empty string.
    void textFields_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QString>("categoryId");
        QTest::addColumn<QVariant>("image");
        QTest::newRow("integer id") << QByteArray(R"({"id": 12, "category_id": 3, "image": "a.png"})") << QVariant(12) << "3" << QVariant("a.png");
        QTest::newRow("id as text") << QByteArray(R"({"id": "42", "category_id": "c7"})") << QVariant(42) << "c7" << QVariant();
        // A product id must be an integer or text holding one, so even 12.0 gives no id. This is
        // stricter than the group ids in optionFamilies, where 5.9 is accepted and cut to 5.
        QTest::newRow("real id gives none") << QByteArray(R"({"id": 12.0})") << QVariant() << "" << QVariant();
        QTest::newRow("word id gives none") << QByteArray(R"({"id": "abc"})") << QVariant() << "" << QVariant();
        QTest::newRow("null id") << QByteArray(R"({"id": null, "category_id": null})") << QVariant() << "" << QVariant();
        QTest::newRow("empty image") << QByteArray(R"({"image": ""})") << QVariant() << "" << QVariant();
        // The spaces stay here, unlike in the images of sides and drinks, which mealExtraImage
        // expects trimmed.
        QTest::newRow("image kept untrimmed") << QByteArray(R"({"image": " b.png "})") << QVariant() << "" << QVariant(" b.png ");
        // Only text can name a picture. Other types leave the image empty rather than being turned
        // into text such as "-1", and they do not fail the item.
        QTest::newRow("a number is no picture") << QByteArray(R"({"image": -1})") << QVariant() << "" << QVariant();
        QTest::newRow("true is no picture") << QByteArray(R"({"image": true})") << QVariant() << "" << QVariant();
        QTest::newRow("a list is no picture") << QByteArray(R"({"image": [[1], [2]]})") << QVariant() << "" << QVariant();
        QTest::newRow("an object is no picture") << QByteArray(R"({"image": {"url": "a.png"}})") << QVariant() << "" << QVariant();
    }

    void textFields()
    {
        QFETCH(QByteArray, item);
        QFETCH(QVariant, id);
        QFETCH(QVariant, image);
        const MenuProductPtr p = product(item);
        // Presence is compared first. QCOMPARE leaves the function on a mismatch, so the
        // dereference below is never reached with an empty optional.
        QCOMPARE(p->id.has_value(), id.isValid());
        if (id.isValid())
            QCOMPARE(*p->id, id.toInt());
        QTEST(p->categoryId, "categoryId");
        QCOMPARE(p->image.has_value(), image.isValid());
        if (image.isValid())
            QCOMPARE(*p->image, image.toString());
    }

    void optionFamilies()
    {
        const MenuProductPtr p = product(kFullItem);
        // Leaves the test if there is no addon, which guards the dereference on the next line.
        QVERIFY(p->addon);
        const ProductAddon& a = *p->addon;

        QCOMPARE(a.sizes.size(), 1);
        QCOMPARE(a.sizes[0].name, "Large");
        // The flag picks between the two prices of a size: false gives price, 2, and true gives
        // meal_price, 3.5.
        QCOMPARE(a.sizes[0].getEffectivePrice(false), 2.0);
        QCOMPARE(a.sizes[0].getEffectivePrice(true), 3.5);
        QCOMPARE(a.sizes[0].image, std::optional<QString>("large.png"));

        QCOMPARE(a.spicyGroups[0].id, 4);
        // The group in kFullItem has no type_label, so this is the default label.
        QCOMPARE(a.spicyGroups[0].typeLabel, "Spicy Level");
        QCOMPARE(a.spicyGroups[0].levels.size(), 2);
        QVERIFY(!a.spicyGroups[0].levels[0].isDefault);
        QVERIFY(a.spicyGroups[0].levels[1].isDefault);

        const CrustGroup& crust = a.crustGroups[0];
        QCOMPARE(crust.id, 5);  // a real id is cut toward zero
        QCOMPARE(crust.typeLabel, "Base");
        QVERIFY(crust.mandatory);
        QVERIFY(!crust.multipleSelect);           // only the value true counts
        QVERIFY(!crust.options[0].isDefault);     // the text "true" is not true
        QCOMPARE(crust.options[0].extraPrice, 1.0);

        QCOMPARE(a.customizeGroups[0].typeName, "Customize");
        // The ingredient carries both takeaway_price 0.3 and price 9, and the takeaway price wins.
        QCOMPARE(a.customizeGroups[0].ingredients[0].price, 0.3);

        QCOMPARE(a.extraIngredients[0].price, 0.8);  // takeaway price 0 falls back to the extra price
        QCOMPARE(a.extraIngredients[0].maxQty, 3);
        // Both prices are above zero here, so takeaway 1.2 is taken over extra 0.8; the fallback
        // applies to the zero in the entry before.
        QCOMPARE(a.extraIngredients[1].price, 1.2);
        QCOMPARE(a.extraIngredients[1].maxQty, 0);

        const ChooseGroup& choose = a.chooseGroups[0];
        // The group gives no selection settings, so these three values are the defaults: a single,
        // optional choice.
        QCOMPARE(choose.selectionType, "single");
        QCOMPARE(choose.minChoices, 0);
        QCOMPARE(choose.maxChoices, 1);
        QVERIFY(choose.options[0].isDefault);

        QCOMPARE(a.sides[0].name, "Fries");
        // Sides give no quantities and get the defaults 1 and 2. Drinks give 0 and 0, which must
        // be kept: a zero that is present is not the same as a missing key.
        QCOMPARE(a.sidesMinQty, 1);
        QCOMPARE(a.sidesMaxQty, 2);
        QCOMPARE(a.drinks[0].price, 1.0);
        QCOMPARE(a.drinksMinQty, 0);
        QCOMPARE(a.drinksMaxQty, 0);
    }

    void addonAbsentWhenAllListsEmpty_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("hasAddon");
        QTest::newRow("no lists") << QByteArray(R"({"name": "Tea"})") << false;
        QTest::newRow("empty lists and null") << QByteArray(R"({"sizes": [], "choose_groups": null})") << false;
        // Quantities do not make an addon by themselves; at least one list needs an entry.
        QTest::newRow("side quantities alone") << QByteArray(R"({"sides": {"items": [], "min_qty": 2, "max_qty": 4}})") << false;
        QTest::newRow("one drink") << QByteArray(R"({"drinks": {"items": [{"name": "Cola"}]}})") << true;
        QTest::newRow("one size") << QByteArray(R"({"sizes": [{"name": "S"}]})") << true;
    }

    void addonAbsentWhenAllListsEmpty()
    {
        QFETCH(QByteArray, item);
        QTEST(product(item)->addon.has_value(), "hasAddon");
    }

    // The picture of a side or drink may sit under several keys, which are tried in a fixed order.
    // These rows pin what ends the search and what lets it go on.
    void mealExtraImage_data()
    {
        QTest::addColumn<QByteArray>("side");
        QTest::addColumn<QVariant>("image");
        QTest::newRow("image") << QByteArray(R"({"image": "fries.png"})") << QVariant("fries.png");
        // An empty text ends the search with no image, although photo holds one. Null or a
        // non-text value under the same key is passed over, and the search goes on to p.png.
        QTest::newRow("empty image stops the search") << QByteArray(R"({"image": "", "photo": "p.png"})") << QVariant();
        QTest::newRow("null image is skipped") << QByteArray(R"({"image": null, "photo": "p.png"})") << QVariant("p.png");
        QTest::newRow("thumbnail trimmed") << QByteArray(R"({"thumbnail": "  t.png  "})") << QVariant("t.png");
        QTest::newRow("image_url") << QByteArray(R"({"image_url": "u.png", "img": "i.png"})") << QVariant("u.png");
        QTest::newRow("none") << QByteArray(R"({"name": "Fries"})") << QVariant();
        QTest::newRow("a value that is not text is passed over") << QByteArray(R"({"image": 5, "photo": "p.png"})") << QVariant("p.png");
        QTest::newRow("no text at all") << QByteArray(R"({"image": true, "img": [1]})") << QVariant();
    }

    void mealExtraImage()
    {
        QFETCH(QByteArray, side);
        QFETCH(QVariant, image);
        // The same object is placed in both lists, so one row proves that sides and drinks follow
        // the same image rules.
        const QByteArray item = R"({"sides": {"items": [)" + side + R"(]}, "drinks": {"items": [)" + side + "]}}";
        // Copied, because the pointer returned by product() is a temporary that ends with this
        // statement.
        const ProductAddon addon = *product(item)->addon;
        for (const std::optional<QString>& found : {addon.sides[0].image, addon.drinks[0].image}) {
            QCOMPARE(found.has_value(), image.isValid());
            if (image.isValid())
                QCOMPARE(*found, image.toString());
        }
    }

    // A suggestion whose final price is 0 is dropped. "Struck" shows that a strike price does not
    // help: 0 and 5 stay as they are, so the price is still 0.
    void suggestionsNeedAPrice()
    {
        const MenuProductPtr p = product(R"({"suggestions": [
            {"name": "Free", "price": 0},
            {"name": "Struck", "price": 0, "strike_price": 5},
            {"name": "Cookie", "price": 1.2}]})");
        QCOMPARE(p->suggestions.size(), 1);
        QCOMPARE(p->suggestions[0]->name, "Cookie");
    }

    // Of six entries in "Main" three remain: those whose status is 1, true or missing. Here the
    // text "1" does not count as on, unlike for the product flags. Null counts as missing, which
    // keeps "Cola".
    void comboGroups()
    {
        const MenuProductPtr p = product(R"({"is_combo": 1, "groups": [
            {"name": "Main", "min_items": 1, "items": [
                {"id": 900, "item_id": 31, "name": "Burger", "status": 1},
                {"id": 901, "name": "No item id", "has_customization": true},
                {"item_id": 32, "name": "Off", "status": 0},
                {"item_id": 33, "name": "Text one", "status": "1"},
                {"item_id": 34, "name": "False", "status": false},
                {"item_id": 35, "name": "True", "status": true}]},
            {"name": "All off", "items": [{"item_id": 40, "status": 0}]},
            {"name": "Drink", "max_items": 0, "items": [{"item_id": 50, "name": "Cola", "status": null}]}]})");
        // "All off" loses its only item and goes with it, so three groups become two and "Drink"
        // moves up to index 1.
        QCOMPARE(p->comboGroups.size(), 2);

        const ComboGroup& main = p->comboGroups[0];
        QCOMPARE(main.name, "Main");
        QCOMPARE(main.minItems, 1);
        // The group gives no max_items, so 1 is the default; the explicit 0 of "Drink" is kept
        // further down.
        QCOMPARE(main.maxItems, 1);
        QCOMPARE(main.items.size(), 3);
        // The product id comes from item_id, 31, and not from the entry's own id, 900. Without an
        // item_id the id stays empty, as for the second entry, and 901 is not used in its place.
        QCOMPARE(main.items[0].product->id, std::optional<int>(31));
        QVERIFY(!main.items[0].hasCustomization);
        QCOMPARE(main.items[1].product->id, std::nullopt);
        QVERIFY(main.items[1].hasCustomization);
        QCOMPARE(main.items[2].product->name, "True");

        QCOMPARE(p->comboGroups[1].name, "Drink");
        QCOMPARE(p->comboGroups[1].maxItems, 0);
    }

    // Each row holds one value of the wrong type, which must fail the item instead of being
    // converted or replaced by a default.
    void typeErrorFailsTheItem_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("price as text") << QByteArray(R"({"price": "9.99"})");
        QTest::newRow("price as bool") << QByteArray(R"({"price": true})");
        // Text is an error here, while null in strikePrice_data simply means no strike price.
        QTest::newRow("strike price as text") << QByteArray(R"({"strike_price": "5"})");
        QTest::newRow("meal price as text") << QByteArray(R"({"meal_price": "5"})");
        QTest::newRow("sizes as object") << QByteArray(R"({"sizes": {"name": "S"}})");
        QTest::newRow("size entry not an object") << QByteArray(R"({"sizes": ["S"]})");
        QTest::newRow("size price as text") << QByteArray(R"({"sizes": [{"price": "1"}]})");
        // Group ids do not accept text, although a product's own id may be written as "42".
        QTest::newRow("spicy group id as text") << QByteArray(R"({"kiosk_spicy_groups": [{"id": "4"}]})");
        QTest::newRow("crust options as text") << QByteArray(R"({"kiosk_crust_groups": [{"options": "none"}]})");
        QTest::newRow("ingredient price as text") << QByteArray(R"({"customize_groups": [{"ingredients": [{"takeaway_price": "1"}]}]})");
        QTest::newRow("extra max as text") << QByteArray(R"({"additional_ingredients": [{"max_qty": "2"}]})");
        QTest::newRow("choose max as text") << QByteArray(R"({"choose_groups": [{"max_choices": "2"}]})");
        QTest::newRow("sides as array") << QByteArray(R"({"sides": []})");
        QTest::newRow("drinks min as text") << QByteArray(R"({"drinks": {"min_qty": "1"}})");
        // An error in a nested product is not contained: one bad suggestion, or one bad entry in a
        // combo group, fails the outer item as well.
        QTest::newRow("bad suggestion") << QByteArray(R"({"suggestions": [{"price": "1"}]})");
        QTest::newRow("groups as object") << QByteArray(R"({"groups": {}})");
        QTest::newRow("group max as text") << QByteArray(R"({"groups": [{"max_items": "2", "items": [{"item_id": 1}]}]})");
        QTest::newRow("bad meal-deal entry") << QByteArray(R"({"groups": [{"items": [{"item_id": 1, "price": "2"}]}]})");
        QTest::newRow("item not an object") << QByteArray(R"([1, 2])");
    }

    void typeErrorFailsTheItem()
    {
        QFETCH(QByteArray, item);
        QVERIFY_THROWS_EXCEPTION(MenuDataError, product(item));
    }

    // These keys tolerate a wrong type or null: the number 5 becomes the name "5", a null
    // description becomes empty, and timing_slots that is not a list gives no slots. A null
    // type_label gets the same default as a missing one, and a spicy group without options is
    // still enough to create the addon.
    void lenientKeys()
    {
        const MenuProductPtr p = product(R"({"name": 5, "description": null, "timing_slots": 17,
                                             "kiosk_spicy_groups": [{"type_label": null}]})");
        QCOMPARE(p->name, "5");
        QCOMPARE(p->description, "");
        QVERIFY(p->timingSlots.isEmpty());
        QCOMPARE(p->addon->spicyGroups[0].typeLabel, "Spicy Level");
    }

    void pageSkipsOnlyTheBadItem()
    {
        const Json items = parse(R"([
            {"id": 1, "name": "Burger", "price": 5},
            {"id": 2, "name": "Broken", "price": "5"},
            "not an item",
            {"id": 3, "name": "Fries", "price": 2}])");
        // Expected messages must be registered before the call that logs them. The test also fails
        // if one never arrives, so these lines prove that both skips are reported, the first with
        // the item's id and the offending key.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(^\[Menu\] Skipped item 2 - .*"price")"));
        // The plain text entry has no id to report, so a question mark takes its place.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(^\[Menu\] Skipped item \? - )"));
        const QList<MenuProductPtr> products = parseMenuProducts(items);
        // The good items on both sides of the bad ones are kept, in their input order.
        QCOMPARE(products.size(), 2);
        QCOMPARE(products[0]->name, "Burger");
        QCOMPARE(products[1]->name, "Fries");
    }

    // A null value is treated like an empty list, so a page without items gives no products and no
    // error.
    void pageOfNothing()
    {
        QVERIFY(parseMenuProducts(Json()).isEmpty());
        QVERIFY(parseMenuProducts(Json::array()).isEmpty());
    }
};

// Provides a main function with a core application only, so no display is needed. The moc include
// has to follow because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMenuProduct)
#include "tst_menu_product.moc"
