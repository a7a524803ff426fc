#pragma once

#include "ordering/cart_item.h"
#include "printing/receipt_order.h"
#include "core/base/json.h"

#include <QList>
#include <QString>

#include <optional>

// The order as the customer answered the allergy question, once no coupon verification or
// availability re-check was still out. The order log, the payment and the order all read this
// copy, so nothing that changes the cart afterwards can make them disagree.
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

    // The amounts as the cart computes them, before rounding.
    static CheckoutOrder of(QList<CartItem> lines, int orderType, double subtotal, double discount, bool couponApplied,
                            QString couponCode);

    // The order-log creation, status "pending".
    Json orderLogBody(const std::optional<QString>& guestRef) const;
    // The order itself, without its order log. paymentMethod is "COD" for pay at the counter,
    // anything else is a card order.
    Json placeOrderBody(const QString& paymentMethod, const std::optional<QString>& guestRef) const;
    // The same lines, amounts and coupon.
    bool sameOrderAs(const CheckoutOrder& other) const;
    // What its receipts print besides the number and the card terminal's receipt.
    ReceiptOrder receipt(const QString& paymentLabel) const;
};
