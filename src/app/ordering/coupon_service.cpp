/*
 * Reads coupon records tolerantly and applies the coupon rules of the cart. The small helpers turn
 * odd or missing JSON into text, lists or null, and the public readers build on them. For a cart,
 * eligibility sums the covered lines and discount turns that sum into an amount. For stored
 * coupons, prefillCode and infoText pick one that suits the order type. Nothing is kept between
 * calls.
 */
#include "ordering/coupon_service.h"

#include "core/base/error_text.h"
#include "core/base/item_fields.h"
#include "core/backend/kiosk_api.h"
#include "core/base/money.h"
#include "core/base/transport_error.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

const QString kNetworkFailureMessage = QStringLiteral("Invalid coupon code or network error.");
const QString kVerifyPath = QStringLiteral("menu/verify-coupon");

// Outside the coroutine: GCC 12 cannot compile a braced list of string literals inside one.
Json verifyBody(const QString& code)
{
    return {{"code", toStdString(code)}};
}

QString couponText(const Json& coupon, const char* key)
{
    const Json* value = coupon.is_object() ? item_fields::valueAt(coupon, key) : nullptr;
    return value ? item_fields::textOf(*value) : QString();
}

const Json* flagValue(const Json& coupon, const char* key)
{
    return coupon.is_object() ? item_fields::valueAt(coupon, key) : nullptr;
}

// The elements of a list of category ids as text; a value that is not a list names none.
QStringList categoryIds(const Json& coupon, const char* key)
{
    // A missing or odd value ends as an empty list, which eligibility takes as no restriction for
    // the included categories and as nothing barred for the excluded ones.
    QStringList ids;
    const Json* list = flagValue(coupon, key);
    if (list && list->is_array()) {
        for (const Json& id : *list)
            ids.append(item_fields::textOf(id));
    }
    return ids;
}

void appendOnce(QStringList& names, const QString& name)
{
    if (!names.contains(name))
        names.append(name);
}

}  // namespace

QCoro::Task<Json> CouponService::verify(QString code)
{
    co_return co_await KioskApi::post(kVerifyPath, verifyBody(code));
}

QString CouponService::code(const Json& coupon)
{
    return couponText(coupon, "coupon_code");
}

bool CouponService::isPercent(const Json& coupon)
{
    return couponText(coupon, "coupon_type") == QLatin1String("percent");
}

double CouponService::price(const Json& coupon)
{
    bool ok = false;
    const double value = couponText(coupon, "coupon_price").toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

bool CouponService::parseBool(const Json* value)
{
    if (!value || value->is_null())
        return true;
    if (value->is_boolean())
        return value->get<bool>();
    // The value is judged by its lower-cased text, so "No" refuses while an unknown word such as
    // "maybe" allows.
    const QString text = item_fields::textOf(*value).toLower();
    return !(text == QLatin1String("0") || text == QLatin1String("false") || text == QLatin1String("no") || text.isEmpty());
}

bool CouponService::isAllowedForOrderType(const Json& coupon, int orderType)
{
    return !orderTypeRefusal(coupon, orderType);
}

std::optional<QString> CouponService::orderTypeRefusal(const Json& coupon, int orderType)
{
    // Order type 2 is dine-in, 1 takeaway and 3 delivery; another number meets no condition and is
    // not refused.
    if (orderType == 2 && !parseBool(flagValue(coupon, "allow_dine_in")))
        return QStringLiteral("This coupon is not valid for dine-in orders.");
    if (orderType == 1 && !parseBool(flagValue(coupon, "allow_takeaway")))
        return QStringLiteral("This coupon is not valid for takeaway orders.");
    if (orderType == 3 && !parseBool(flagValue(coupon, "allow_delivery")))
        return QStringLiteral("This coupon is not valid for delivery orders.");
    return std::nullopt;
}

CouponEligibility CouponService::eligibility(const Json& coupon, const QList<CartItem>& lines)
{
    const QStringList include = categoryIds(coupon, "category_ids");
    const QStringList exclude = categoryIds(coupon, "exclude_category_ids");
    CouponEligibility result;
    for (const CartItem& line : lines) {
        const QString& category = line.product->categoryId;
        // Exclusion wins over inclusion, and an empty include list covers every category that is
        // not excluded. With include 4, 5 and exclude 5, a line of category 4 is covered and one
        // of category 5 is not.
        const bool covered = !exclude.contains(category) && (include.isEmpty() || include.contains(category));
        if (covered) {
            // Two lines of one product both add to the sum, though its name is listed once.
            result.eligibleSum += line.unitPrice * line.quantity;
            appendOnce(result.eligibleNames, line.product->name);
        } else {
            appendOnce(result.excludedNames, line.product->name);
            result.someExcluded = true;
        }
    }
    return result;
}

double CouponService::discount(const Json& coupon, double eligibleSum)
{
    double value = price(coupon);
    if (isPercent(coupon))
        value = money::round2(eligibleSum * value / 100);
    // The upper bound is raised to at least 0 because std::clamp needs its bounds in order. A
    // fixed 5.00 on a sum of 3.20 gives 3.20, 15 percent of 20.00 gives 3.00, and a negative price
    // gives 0.
    return std::clamp(value, 0.0, std::max(eligibleSum, 0.0));
}

std::optional<QString> CouponService::prefillCode(const Json& storedCoupons, int orderType)
{
    if (!storedCoupons.is_array())
        return std::nullopt;
    for (const Json& coupon : storedCoupons) {
        if (!coupon.is_object() || !isAllowedForOrderType(coupon, orderType))
            continue;
        // A suitable coupon without a code is passed over, so the search goes on to the next one.
        if (const QString text = code(coupon); !text.isEmpty())
            return text;
    }
    return std::nullopt;
}

std::optional<QString> CouponService::infoText(const Json& storedCoupons, const QString& fieldText, int orderType,
                                               const QString& currencySymbol)
{
    // Typed text and stored codes are both lower-cased, and the typed text is trimmed too, so "
    // save10 " finds "SAVE10".
    const QString typed = fieldText.trimmed().toLower();
    if (typed.isEmpty() || !storedCoupons.is_array())
        return std::nullopt;
    const auto match = std::find_if(storedCoupons.begin(), storedCoupons.end(), [&typed](const Json& coupon) {
        return coupon.is_object() && code(coupon).toLower() == typed;
    });
    // Only the first stored coupon with the code speaks, even when a later one would suit the order.
    if (match == storedCoupons.end() || !isAllowedForOrderType(*match, orderType))
        return std::nullopt;
    const double value = price(*match);
    // The shortest form drops needless decimals: 10.0 shows as "10% off your order" and 12.5 as
    // "12.5% off your order".
    if (isPercent(*match))
        return QString::number(value, 'g', QLocale::FloatingPointShortest) + QStringLiteral("% off your order");
    return money::text(currencySymbol, value) + QStringLiteral(" off your order");
}

QString CouponService::failureMessage(const std::exception& error)
{
    // The client lets transport failures through typed; they are the network errors of this rule.
    if (dynamic_cast<const TransportError*>(&error))
        return kNetworkFailureMessage;
    // The prefixes are stripped before the emptiness test, so an error that has nothing else to
    // say falls back to the general message.
    const QString text = error_text::withoutExceptionPrefixes(QString::fromUtf8(error.what())).trimmed();
    if (text.isEmpty() || text.contains(QLatin1String("Network error:")))
        return kNetworkFailureMessage;
    return text;
}
