#pragma once

#include "ordering/cart_item.h"
#include "core/base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

// Which cart lines a coupon covers: the sum it discounts and the product names either way.
struct CouponEligibility
{
    double eligibleSum = 0;
    QStringList eligibleNames;   // each name once, in cart order
    QStringList excludedNames;
    bool someExcluded = false;

    bool applicable() const { return !eligibleNames.isEmpty() && eligibleSum > 0; }
};

// The coupon rules of the cart. A coupon is a `CouponRecord` object as the backend sends it, in the
// stored "coupons" list of a guest and as the verification's data; every reader here tolerates
// missing and odd values.
class CouponService
{
public:
    // POST "menu/verify-coupon" {"code"}: the coupon's record, an empty object for an unknown code;
    // throws with the text of the refusal or the failure.
    static QCoro::Task<Json> verify(QString code);

    static QString code(const Json& coupon);
    static bool isPercent(const Json& coupon);
    // "coupon_price" read as a decimal number; 0 when absent or not a number.
    static double price(const Json& coupon);
    // An "allow_" flag: absent means allowed; "0", "false", "no" and "" (any case) refuse.
    static bool parseBool(const Json* value);

    static bool isAllowedForOrderType(const Json& coupon, int orderType);
    // The refusal for an order type the coupon does not allow, else none.
    static std::optional<QString> orderTypeRefusal(const Json& coupon, int orderType);

    static CouponEligibility eligibility(const Json& coupon, const QList<CartItem>& lines);
    // A percentage of the eligible sum (rounded to cents) or a fixed amount, held within 0 and the sum.
    static double discount(const Json& coupon, double eligibleSum);

    // The code of the first stored coupon that suits the order type, to pre-fill the field with.
    static std::optional<QString> prefillCode(const Json& storedCoupons, int orderType);
    // What the stored coupon with the typed code is worth ("10% off your order"), else none.
    static std::optional<QString> infoText(const Json& storedCoupons, const QString& fieldText, int orderType,
                                           const QString& currencySymbol);
    // The text shown under the field when the verification failed.
    static QString failureMessage(const std::exception& error);
};
