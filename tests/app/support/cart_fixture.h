/*
 * Builds a fixed set of read-only menu products and a helper that turns one of them into a cart
 * line. Each product is created once per program behind a shared pointer, and the meal deal refers
 * to the same pizza and drink objects that tests use on their own. The deal reads products
 * declared above it, so the declarations must keep their order. Nothing here works out a price:
 * the test hands in the unit price of a line.
 */
#pragma once

#include "ordering/cart_item.h"

#include <memory>

// A small shop for the cart tests: a pizza with every option family, a burger sold as a meal, two
// drinks and a meal deal.
namespace cart_fixture {

inline MenuProductPtr product(MenuProduct product)
{
    // The product arrives by value and is moved into the shared object; const stops one test from
    // changing a product that the next one uses.
    return std::make_shared<const MenuProduct>(std::move(product));
}

inline const MenuProductPtr kPizza = product({
    .id = 101,
    .name = QStringLiteral("Margherita"),
    .price = 7.99,
    .categoryId = QStringLiteral("11"),
    .addon = ProductAddon{
        .sizes = {{.name = QStringLiteral("Small"), .price = 7.99, .mealPrice = 9.99},
                  {.name = QStringLiteral("Large"), .price = 11.5, .mealPrice = 13.5}},
        .spicyGroups = {{.id = 7, .levels = {{.name = QStringLiteral("Mild")}, {.name = QStringLiteral("Medium")},
                                             {.name = QStringLiteral("Hot")}}},
                        {.id = 9, .levels = {{.name = QStringLiteral("No chilli")}, {.name = QStringLiteral("Chilli flakes")}}}},
        .crustGroups = {{.id = 5, .options = {{.name = QStringLiteral("Thin")},
                                              {.name = QStringLiteral("Stuffed"), .extraPrice = 1.5},
                                              {.name = QStringLiteral("Gluten free"), .extraPrice = 0.125}}}},
        .customizeGroups = {{.typeName = QStringLiteral("Toppings"),
                             .ingredients = {{.name = QStringLiteral("Cheese")}, {.name = QStringLiteral("Tomato")},
                                             {.name = QStringLiteral("Basil")}}}},
        .extraIngredients = {{.name = QStringLiteral("Olives"), .price = 0.75}, {.name = QStringLiteral("Jalapenos"), .price = 0.5}},
        .chooseGroups = {{.name = QStringLiteral("Dip"),
                          .options = {{.name = QStringLiteral("Garlic"), .price = 0.5}, {.name = QStringLiteral("BBQ"), .price = 0.5}}}},
        .sides = {{.name = QStringLiteral("Fries"), .price = 2.49}, {.name = QStringLiteral("Coleslaw"), .price = 1.005}},
        .drinks = {{.name = QStringLiteral("Cola"), .price = 1.59}},
    },
});

// Fries and cola are listed at 0 and the milkshake at 1.5, so the 8.99 meal plus that supplement
// makes 10.49.
inline const MenuProductPtr kBurger = product({
    .id = 201,
    .name = QStringLiteral("Classic Beef Burger"),
    .price = 6.49,
    .categoryId = QStringLiteral("12"),
    .addon = ProductAddon{
        .sizes = {{.name = QStringLiteral("Regular"), .price = 6.49, .mealPrice = 8.99}},
        .sides = {{.name = QStringLiteral("Fries"), .price = 0}},
        .drinks = {{.name = QStringLiteral("Cola"), .price = 0}, {.name = QStringLiteral("Milkshake"), .price = 1.5}},
    },
    .withoutMeal = false,
});

inline const MenuProductPtr kCola = product({.id = 801, .name = QStringLiteral("Cola"), .price = 1.59,
                                             .categoryId = QStringLiteral("18")});
inline const MenuProductPtr kLemonade = product({.id = 802, .name = QStringLiteral("Cloudy Lemonade"), .price = 1.79,
                                                 .categoryId = QStringLiteral("18")});
inline const MenuProductPtr kPepperoni = product({.id = 102, .name = QStringLiteral("Pepperoni"), .price = 9.49,
                                                  .categoryId = QStringLiteral("11")});

// The groups copy the pointers above, which are already set because these variables are
// initialised in order of declaration.
inline const MenuProductPtr kPizzaNightDeal = product({
    .id = 401,
    .name = QStringLiteral("Pizza Night Deal"),
    .price = 19.99,
    .categoryId = QStringLiteral("14"),
    .isCombo = true,
    .comboGroups = {{.name = QStringLiteral("Pizzas"), .items = {{.product = kPizza}, {.product = kPepperoni}}},
                    {.name = QStringLiteral("Drinks"), .items = {{.product = kCola}, {.product = kLemonade}}}},
});

// Sets only three members and leaves the others at their defaults. The unit price is not checked
// against the product's own, so a test may pass a different one.
inline CartItem plain(const MenuProductPtr& product, int quantity, double unitPrice)
{
    return {.product = product, .quantity = quantity, .unitPrice = unitPrice};
}

}  // namespace cart_fixture
