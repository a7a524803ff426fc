#pragma once

#include "features/cart/cart_screen.h"

#include <QObject>

#include <utility>

// The menu screen's side of the cart page: it owns the cart list, changes it in its four
// callbacks exactly as the menu does, and remembers every call.
class CartMenuDouble : public QObject
{
public:
    QList<CartItem> cart;
    QList<std::pair<int, int>> quantityCalls;
    QList<int> removedProductIds;
    QList<int> editedIndexes;
    int clears = 0;

    CartScreen screen(int orderType = 1)
    {
        return {.cartItems = &cart,
                .orderType = orderType,
                .onClearCart = [this] { cart.clear(), ++clears; },
                .onUpdateQuantity = [this](int index, int quantity) { updateQuantity(index, quantity); },
                .onRemoveProductId = [this](int productId) { removedProductIds.append(productId); },
                .onEditItem = [this](int index, CartItem line) { return editLine(index, std::move(line)); },
                .owner = this};
    }

private:
    void updateQuantity(int index, int quantity)
    {
        quantityCalls.append({index, quantity});
        if (quantity > 0)
            cart[index].quantity = quantity;
        else
            cart.removeAt(index);
    }

    // The sheet confirms the line with a new quantity.
    QCoro::Task<> editLine(int index, CartItem line)
    {
        editedIndexes.append(index);
        line.quantity = 5;
        cart[index] = line;
        co_return;
    }
};
