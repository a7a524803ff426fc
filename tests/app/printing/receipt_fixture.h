/*
 * Builds the fixed sample orders that the receipt tests print. Each cart line pairs a product with
 * the customer's choices, and those choices are mostly indexes into the product's own lists, so
 * reordering a list changes what a line means. order() gathers the four lines, and keptForLater()
 * sends an order through its stored form and back. Prices and totals are literals that nothing
 * here computes. Each call builds new objects, so a test may alter its copy freely. Call
 * pinClock() before printing, as the documents show the time.
 */
#pragma once

#include "printing/receipt_order.h"
#include "core/base/clock.h"

#include <QDateTime>

#include <memory>

// A shop, a menu and one order that together reach every part of the printed documents: a name
// that wraps, savings, ingredient changes, extras, crusts, spicy levels, choice groups, a meal
// deal with repeated items, a meal line with sides and drinks, a coupon and a card receipt.
namespace fixture {

// Without an addon the product has no options at all, which differs from an addon with empty
// lists.
inline MenuProductPtr product(const QString& name, double price, std::optional<ProductAddon> addon = std::nullopt)
{
    auto made = std::make_shared<MenuProduct>();
    made->name = name;
    made->price = price;
    made->addon = std::move(addon);
    return made;
}

// The values are all text and are matched to fields by position, so two swapped entries would
// still compile.
inline ShopDetails shop()
{
    return {QStringLiteral("£"),
            QStringLiteral("Tavrello Foods"),
            QStringLiteral("High Street"),
            QStringLiteral("12 High Street, Leeds LS1 4AB"),
            QStringLiteral("0113 496 0000"),
            QStringLiteral("highstreet@example.com"),
            QStringLiteral("Kiosk 1")};
}

// Only the currency symbol is set, because prices still need it when the shop's name, address and
// contacts are left out.
inline ShopDetails emptyShop()
{
    ShopDetails details;
    details.currencySymbol = QStringLiteral("£");
    return details;
}

inline CartItem burger()
{
    ProductAddon addon;
    addon.customizeGroups = {{QStringLiteral("Toppings"),
                              {{QStringLiteral("Onion"), 0},
                               {QStringLiteral("Cheese"), 0.50},
                               {QStringLiteral("Pickles"), 0}}}};
    addon.extraIngredients = {{QStringLiteral("Bacon"), 1.00, 3}, {QStringLiteral("Jalapeños"), 0.40, 3}};
    // Copied into a product held by a non-const pointer, so that fields product() has no argument
    // for can still be set.
    auto made = std::make_shared<MenuProduct>(*product(QStringLiteral("Chicken Burger"), 5.99, addon));
    made->strikePrice = 7.99;
    // Option keys are "group_item", counted from zero: "0_0" removes Onion and "0_1" asks for
    // extra Cheese. extraQty maps an extra's index to its count, here two Bacon and one Jalapeños.
    return {.product = made,
            .quantity = 2,
            .unitPrice = 6.49,
            .ingredientOptions = IngredientChoices{{QStringLiteral("0_0"), QStringLiteral("remove")},
                                                   {QStringLiteral("0_1"), QStringLiteral("extra")}},
            .extraQty = IndexMap{{0, 2}, {1, 1}}};
}

inline CartItem pizza()
{
    ProductAddon addon;
    addon.sizes = {{QStringLiteral("Medium"), 10.99, 12.99}, {QStringLiteral("Large"), 13.49, 15.49}};
    addon.spicyGroups = {{7, QStringLiteral("Spice"), {{QStringLiteral("Mild")}, {QStringLiteral("Hot")}}}};
    addon.crustGroups = {{9, QStringLiteral("Crust"), false, false,
                          {{QStringLiteral("Thin"), false, 0}, {QStringLiteral("Stuffed"), false, 1.50}}}};
    addon.chooseGroups = {{QStringLiteral("Sauces"), QStringLiteral("multiple"), 0, 3,
                           {{QStringLiteral("BBQ"), 0.50}, {QStringLiteral("Garlic"), 0}}},
                          {QStringLiteral("Choose your side"), QStringLiteral("single"), 1, 1,
                           {{QStringLiteral("Fries"), 0}, {QStringLiteral("Coleslaw"), 0.75}}}};
    // Spicy and crust choices are keyed by the group's number, 7 and 9, while chooseSelections is
    // keyed by the group's position. The values are item indexes: 1 gives Hot and Stuffed. A
    // repeated index counts as quantity, so {0, 0, 1, 0} means three BBQ and one Garlic. Size 1 is
    // Large, whose 13.49 is also the product's price.
    return {.product = product(QStringLiteral("Large Pepperoni Pizza with Extra Mozzarella"), 13.49, addon),
            .quantity = 1,
            .unitPrice = 17.74,
            .selectedSize = 1,
            .selectedSpicyGroups = IndexMap{{7, 1}},
            .selectedCrustGroups = IndexListMap{{9, {1}}},
            .chooseSelections = IndexListMap{{0, {0, 0, 1, 0}}, {1, {1}}}};
}

inline CartItem mealDeal()
{
    ProductAddon burgerAddon;
    burgerAddon.customizeGroups = {{QStringLiteral("Toppings"), {{QStringLiteral("Lettuce"), 0}}}};
    auto deal = std::make_shared<MenuProduct>(*product(QStringLiteral("Burger Box for Two"), 19.99));
    deal->isCombo = true;
    // Every group after the first counts as sides and drinks, whatever its name.
    deal->comboGroups = {{QStringLiteral("Burgers"), 2, 2,
                          {{product(QStringLiteral("Classic Beef Burger"), 0, burgerAddon)},
                           {product(QStringLiteral("Cheeseburger"), 0, burgerAddon)}}},
                         {QStringLiteral("Main"), 1, 1,
                          {{product(QStringLiteral("Fries"), 0)}, {product(QStringLiteral("Onion Rings"), 0)}}},
                         {QStringLiteral("Drinks"), 2, 2,
                          {{product(QStringLiteral("Cola"), 0)}, {product(QStringLiteral("Lemonade"), 0)}}}};
    // Both numbers count from zero, the first over comboGroups and the second over that group's
    // items.
    const auto pick = [](int group, int item) { return ComboItemSelection{.groupIndex = group, .itemIndex = item}; };
    // The second burger is a Cheeseburger with its own changes. Here "0_0" points into that
    // burger's addon, so only this one loses its Lettuce.
    ComboItemSelection noLettuce = pick(0, 1);
    noLettuce.ingredientOptions = IngredientChoices{{QStringLiteral("0_0"), QStringLiteral("remove")}};
    // The last selection points outside the deal and is left out.
    return {.product = deal,
            .quantity = 1,
            .unitPrice = 19.99,
            .comboSelections =
                QList<ComboItemSelection>{pick(0, 0), pick(1, 1), noLettuce, pick(2, 0), pick(2, 0), pick(5, 0)}};
}

inline CartItem wrapMeal()
{
    ProductAddon addon;
    addon.sides = {{QStringLiteral("Fries"), 0}, {QStringLiteral("Coleslaw"), 0.75}};
    addon.drinks = {{QStringLiteral("Water"), 0}, {QStringLiteral("Cola"), 1.20}};
    // Index 1 is taken once from the sides and twice from the drinks: 6.99 + 0.75 + 2 x 1.20 =
    // 10.14.
    return {.product = product(QStringLiteral("Chicken Shawarma Wrap"), 6.99, addon),
            .quantity = 1,
            .unitPrice = 10.14,
            .selectedSides = IndexMap{{1, 1}},
            .selectedDrinks = IndexMap{{1, 2}},
            .isMeal = true};
}

// The totals are set by hand, 60.80 - 2.50 = 58.30, so a change to a line does not carry through
// to them.
inline ReceiptOrder order(ShopDetails details = shop())
{
    ReceiptOrder placed;
    placed.orderNumber = QStringLiteral("A-1042");
    placed.orderType = 1;
    placed.paymentLabel = QStringLiteral("Pay by Card");
    // The terminal's text arrives with CR LF line ends, a tab and a stray command byte.
    placed.worldpayReceiptText = QStringLiteral("MERCHANT: TAVRELLO\r\nVISA ****1234\tCONTACTLESS\r\nAMOUNT "
                                                "£60.80  \r\n\x1b" "d\x05" "APPROVED\r\n");
    placed.lines = {burger(), pizza(), mealDeal(), wrapMeal()};
    placed.subtotal = 60.80;
    placed.discount = 2.50;
    placed.couponApplied = true;
    placed.couponCode = QStringLiteral("SAVE10");
    placed.total = 58.30;
    placed.shop = std::move(details);
    return placed;
}

// The order as kept for a print after a restart, its number and terminal receipt given back at
// placement.
inline ReceiptOrder keptForLater(const ReceiptOrder& live)
{
    // Printed details that stored() failed to keep would be missing from here on, which is how the
    // comparison with the live order's receipt finds them. The shop comes from the live order, not
    // from the stored data.
    ReceiptOrder kept = ReceiptOrder::fromStored(live.stored(), live.shop);
    kept.orderNumber = live.orderNumber;
    kept.worldpayReceiptText = live.worldpayReceiptText;
    return kept;
}

// The wall clock the documents print, pinned.
inline void pinClock()
{
    // A local time, so its digits are the same in whatever time zone the tests run.
    Clock::setNow(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 7)));
}

}  // namespace fixture

// Lets test tables hold these types in columns. The macro specialises a Qt template and has to
// stay outside namespace fixture.
Q_DECLARE_METATYPE(ReceiptOrder)
Q_DECLARE_METATYPE(CartItem)
