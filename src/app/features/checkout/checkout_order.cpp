/*
 * Turns the cart's lines and amounts into one fixed order and builds the request bodies and the
 * receipt from it. The amounts are rounded once, in of(), and the other methods only read them.
 */
#include "features/checkout/checkout_order.h"

#include "ordering/order_item.h"
#include "core/base/money.h"

#include <algorithm>

namespace {

// The fields the order log and the order share, in the order both send them.
void addCouponAndGuest(Json& body, const CheckoutOrder& order, const std::optional<QString>& guestRef)
{
    // A zero discount sends no amount, yet a coupon code is still sent if there is one.
    if (order.discount > 0)
        body["coupon_amount"] = order.discount;
    if (!order.couponCode.isEmpty())
        body["coupon_code"] = order.couponCode.toStdString();
    if (guestRef)
        body["guest_ref"] = guestRef->toStdString();
}

}  // namespace

CheckoutOrder CheckoutOrder::of(QList<CartItem> lines, int orderType, double subtotal, double discount, bool couponApplied,
                                QString couponCode)
{
    CheckoutOrder order;
    // Must come before the next line, which moves lines away.
    order.items = OrderItem::listFrom(lines);
    order.lines = std::move(lines);
    order.orderType = orderType;
    order.subtotal = money::round2(subtotal);
    order.discount = money::round2(discount);
    // Taken from the unrounded amounts, so it can differ by a cent from the rounded fields: 10.004
    // less 0.006 gives 10.00, not 10.00 less 0.01. A discount above the subtotal gives 0, which
    // the checkout places without a terminal.
    order.total = money::round2(std::max(0.0, subtotal - discount));
    order.couponApplied = couponApplied;
    order.couponCode = std::move(couponCode);
    return order;
}

Json CheckoutOrder::orderLogBody(const std::optional<QString>& guestRef) const
{
    Json body = {{"order_type", orderType}, {"total", total}, {"subtotal", subtotal}};
    addCouponAndGuest(body, *this, guestRef);
    body["status"] = "pending";
    body["items"] = items;
    return body;
}

Json CheckoutOrder::placeOrderBody(const QString& paymentMethod, const std::optional<QString>& guestRef) const
{
    Json body = {{"order_type", orderType},
                 {"payment_method", paymentMethod == QLatin1String("COD") ? 1 : 2},
                 {"total", total},
                 {"subtotal", subtotal}};
    addCouponAndGuest(body, *this, guestRef);
    body["items"] = items;
    return body;
}

bool CheckoutOrder::sameOrderAs(const CheckoutOrder& other) const
{
    // Exact comparison of doubles works here because of() rounds both sides the same way.
    return orderType == other.orderType && subtotal == other.subtotal && discount == other.discount && total == other.total
           && couponCode == other.couponCode && items == other.items;
}

ReceiptOrder CheckoutOrder::receipt(const QString& paymentLabel) const
{
    // The shop details are read from the configuration at each call, not fixed with the order.
    return {.orderType = orderType,
            .paymentLabel = paymentLabel,
            .subtotal = subtotal,
            .total = total,
            .discount = discount,
            .couponApplied = couponApplied,
            .couponCode = couponCode,
            .lines = lines,
            .shop = ShopDetails::fromConfig()};
}
