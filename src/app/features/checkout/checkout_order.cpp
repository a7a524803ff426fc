#include "features/checkout/checkout_order.h"

#include "ordering/order_item.h"
#include "features/cart/cart_screen.h"
#include "core/base/money.h"

namespace {

// The fields the order log and the order share, in the order both send them.
void addCouponAndGuest(Json& body, const CheckoutOrder& order, const std::optional<QString>& guestRef)
{
    if (order.discount > 0)
        body["coupon_amount"] = order.discount;
    if (!order.couponCode.isEmpty())
        body["coupon_code"] = order.couponCode.toStdString();
    if (guestRef)
        body["guest_ref"] = guestRef->toStdString();
}

}  // namespace

CheckoutOrder CheckoutOrder::from(const CartScreenState& cart)
{
    CheckoutOrder order;
    order.lines = cart.items();
    order.orderType = cart.orderType();
    order.subtotal = money::round2(cart._subTotal());
    order.discount = money::round2(cart.discount());
    order.total = money::round2(cart._total());
    order.couponApplied = cart.couponApplied();
    order.couponCode = cart.couponCode();
    order.items = OrderItem::listFrom(order.lines);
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

Json CheckoutOrder::placeOrderBody(const QString& paymentMethod, const std::optional<QString>& guestRef,
                                   std::optional<int> orderLogId) const
{
    Json body = {{"order_type", orderType},
                 {"payment_method", paymentMethod == QLatin1String("COD") ? 1 : 2},
                 {"total", total},
                 {"subtotal", subtotal}};
    addCouponAndGuest(body, *this, guestRef);
    body["items"] = items;
    if (orderLogId)
        body["order_log_id"] = *orderLogId;
    return body;
}

bool CheckoutOrder::sameOrderAs(const CheckoutOrder& other) const
{
    return orderType == other.orderType && subtotal == other.subtotal && discount == other.discount && total == other.total
           && couponCode == other.couponCode && items == other.items;
}

ReceiptOrder CheckoutOrder::receipt(const QString& orderNumber, const QString& paymentLabel,
                                    const std::optional<QString>& worldpayReceiptText) const
{
    return {.orderNumber = orderNumber,
            .orderType = orderType,
            .paymentLabel = paymentLabel,
            .worldpayReceiptText = worldpayReceiptText,
            .subtotal = subtotal,
            .total = total,
            .discount = discount,
            .couponApplied = couponApplied,
            .couponCode = couponCode,
            .lines = lines,
            .shop = ShopDetails::fromConfig()};
}
