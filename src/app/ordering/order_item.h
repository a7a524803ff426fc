#pragma once

#include "ordering/cart_item.h"
#include "core/base/json.h"

#include <QList>

// One entry of the "items" array that the order log and the order placement send: a cart line as
// the backend stores it. Keys are inserted in a fixed order and option keys only with content, so
// the same cart always gives the same bytes.
struct OrderItem
{
    // The entries of the cart's lines, in cart order.
    static Json listFrom(const QList<CartItem>& lines);
    static Json fromCartItem(const CartItem& line);

    // The option keys of one line ("size" ... "drinks"); selections pointing outside the product's
    // current lists are left out.
    static Json _extractCustomizations(const CartItem& line, const ProductAddon& addon);
    // The "groups" of a meal-deal line: its chosen items per deal group, equal items counted.
    static Json _comboGroups(const CartItem& line);
};
