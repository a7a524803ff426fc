#pragma once

#include "ordering/cart_item.h"
#include "printing/receipt_order.h"
#include "core/base/json.h"

#include <QList>
#include <QString>

#include <optional>

class CartScreenState;

// The order as the payment step took it, once no coupon verification or availability re-check was
// still out. The order log, the payment and the order all read this copy, so nothing that changes
// the cart afterwards can make them disagree.
struct CheckoutOrder
{
    QList<CartItem> lines;
    int orderType = 1;
    // Rounded to two decimals, as every request sends them.
    double subtotal = 0;
    double discount = 0;
    double total = 0;
    bool couponApplied = false;
    QString couponCode;
    Json items = Json::array();  // the lines as OrderItem entries

    static CheckoutOrder from(const CartScreenState& cart);

    // The order-log creation, status "pending".
    Json orderLogBody(const std::optional<QString>& guestRef) const;
    // The order itself. paymentMethod is "COD" for pay at the counter, anything else is a card order.
    Json placeOrderBody(const QString& paymentMethod, const std::optional<QString>& guestRef,
                        std::optional<int> orderLogId) const;
    // The same lines, amounts and coupon.
    bool sameOrderAs(const CheckoutOrder& other) const;
    ReceiptOrder receipt(const QString& orderNumber, const QString& paymentLabel,
                         const std::optional<QString>& worldpayReceiptText) const;
};
