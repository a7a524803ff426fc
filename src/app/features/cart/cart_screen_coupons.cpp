/*
 * Keeps the cart's coupon: the text field, its keyboard, the applied coupon with its discount, and
 * the message shown when one fails. Applying verifies the typed code, then checks order type and
 * covered lines, and ends in either _setCouponApplied or _setCouponFailure. Discount, code,
 * message and coupon describe one state and are changed together there and in _dropCoupon. When
 * the cart changes, _followCartWithCoupon works the discount out again from the coupon kept here,
 * without another request.
 */
#include "features/cart/cart_screen.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/base/item_fields.h"
#include "features/cart/cart_sheets.h"
#include "ordering/coupon_service.h"
#include "core/base/fire_and_forget.h"

namespace {

// The texts live outside the coroutines: GCC 12 cannot compile QStringLiteral inside one.
const QString kEnterCode = QStringLiteral("Please enter a coupon code.");
const QString kInvalidCode = QStringLiteral("Invalid coupon code.");
const QString kNotApplicable = QStringLiteral("Not applicable to cart items.");
const QString kNothingCovered = QStringLiteral("This coupon is not applicable to any items currently in your cart.");
const QString kSomeExcluded =
    QStringLiteral("This coupon only applies to specific items in your cart. Some items will not receive a discount.");

}  // namespace

QString CartScreenState::couponSavingText() const
{
    return QStringLiteral("Coupon applied — You save ") + KioskConfig::priceText(m_discount);
}

void CartScreenState::editCouponText(const QString& text)
{
    m_couponController->setText(text);
}

// An edit after a coupon or a message drops both, so the old result does not stand beside a new
// code. Either branch emits changed() once, as _removeCoupon emits it itself.
void CartScreenState::_onCouponTextChanged()
{
    // The discount goes until the next "Apply".
    if (couponApplied() || !m_couponMessage.isEmpty())
        _removeCoupon();
    else
        emit changed();
}

void CartScreenState::openCouponKeyboard()
{
    // The guard keeps the signal to real changes of the flag.
    if (m_couponKeyboardShown)
        return;
    m_couponKeyboardShown = true;
    emit couponKeyboardChanged();
}

void CartScreenState::closeCouponKeyboard()
{
    if (!m_couponKeyboardShown)
        return;
    m_couponKeyboardShown = false;
    emit couponKeyboardChanged();
}

void CartScreenState::applyCoupon()
{
    fireAndForget(_applyCoupon());
}

void CartScreenState::applyCouponFromKeyboard()
{
    closeCouponKeyboard();
    applyCoupon();
}

QCoro::Task<> CartScreenState::_loadStoredCoupons()
{
    QPointer<CartScreenState> self(this);
    const Json stored = co_await KioskStorage::loadCoupons();
    if (!self || !self->_mounted())
        co_return;
    // Kept even when nothing is pre-filled, because _getCouponInfoText reads this list for
    // whatever text is in the field.
    self->m_storedCoupons = stored;
    // Only a field the customer has not typed into yet is pre-filled; the coupon is not applied.
    if (self->couponText().isEmpty()) {
        if (const std::optional<QString> code = CouponService::prefillCode(stored, self->m_screen.orderType))
            self->m_couponController->setText(*code);
    }
    emit self->changed();
}

QCoro::Task<> CartScreenState::_applyCoupon()
{
    QPointer<CartScreenState> self(this);
    const QString typed = couponText().trimmed();
    if (typed.isEmpty()) {
        _setCouponFailure(kEnterCode);
        co_return;
    }
    // Made after the empty-text return, so a tap without a code holds nothing up; it is released
    // on whichever co_return ends the coroutine.
    const PendingCheck check(this);
    // Replies may arrive out of order: only the one to the latest "Apply" may decide.
    const int generation = ++m_applyGeneration;
    // Only the message goes here; a discount applied earlier stays until the reply decides.
    m_couponMessage.clear();
    emit changed();

    Json coupon;
    // The error becomes text first, so that the page and generation checks below cover a failed
    // request as well as an answered one.
    QString failure;
    try {
        coupon = co_await CouponService::verify(typed);
    } catch (const std::exception& error) {
        failure = CouponService::failureMessage(error);
    }
    // Two quick taps give generations 1 and 2; if the reply to 1 comes last, 1 no longer equals 2
    // and it is ignored.
    if (!self || !self->_mounted() || generation != self->m_applyGeneration)
        co_return;
    if (!failure.isEmpty()) {
        self->_setCouponFailure(failure);
        co_return;
    }
    // A reply that is no object, or an empty one, counts as an unknown code.
    if (!coupon.is_object() || coupon.empty()) {
        self->_setCouponFailure(kInvalidCode);
        co_return;
    }
    if (const std::optional<QString> refusal = CouponService::orderTypeRefusal(coupon, self->m_screen.orderType)) {
        self->_setCouponFailure(*refusal);
        co_return;
    }

    // Judged against the cart after the await, not the one at the tap.
    const CouponEligibility eligibility = CouponService::eligibility(coupon, self->items());
    if (!eligibility.applicable()) {
        self->_showCouponWarningModal(kNothingCovered, eligibility.eligibleNames, eligibility.excludedNames);
        self->_setCouponFailure(kNotApplicable);
        co_return;
    }
    // Partial cover is a notice, not a refusal: the coupon is still applied, with the discount
    // worked out from eligibleSum.
    if (eligibility.someExcluded) {
        self->_showCouponWarningModal(kSomeExcluded, eligibility.eligibleNames, eligibility.excludedNames);
    }
    // The code in the reply is preferred to the typed text, which stands in when the reply has no
    // coupon_code.
    const QString code = item_fields::valueAt(coupon, "coupon_code") ? CouponService::code(coupon) : typed;
    self->_setCouponApplied(coupon, code, CouponService::discount(coupon, eligibility.eligibleSum));
}

void CartScreenState::_removeCoupon()
{
    _dropCoupon(QString());
    emit changed();
}

std::optional<QString> CartScreenState::_getCouponInfoText() const
{
    return CouponService::infoText(m_storedCoupons, couponText(), m_screen.orderType, KioskConfig::currencySymbol());
}

void CartScreenState::_showCouponWarningModal(const QString& message, const QStringList& eligibleNames,
                                             const QStringList& excludedNames)
{
    cart_sheets::showCouponInformation(message, eligibleNames, excludedNames);
}

// Resets the four fields without emitting changed(): _removeCoupon and _setCouponFailure emit it
// afterwards, while _followCartWithCoupon leaves that to its caller.
void CartScreenState::_dropCoupon(const QString& message)
{
    m_discount = 0;
    m_couponCode.clear();
    m_couponMessage = message;
    m_appliedCoupon = nullptr;
}

void CartScreenState::_setCouponFailure(const QString& message)
{
    _dropCoupon(message);
    emit changed();
}

void CartScreenState::_setCouponApplied(const Json& coupon, const QString& code, double discount)
{
    // All four fields are set before the signal, so a listener does not see a new discount with an
    // old code.
    m_discount = discount;
    m_couponCode = code;
    m_couponMessage.clear();
    m_appliedCoupon = coupon;
    emit changed();
}

// The discount is worked out again from the lines as they are now, so removing or reducing
// covered lines never leaves a discount larger than what they cost; a coupon that covers nothing
// any more is dropped with its message.
void CartScreenState::_followCartWithCoupon()
{
    if (!couponApplied())
        return;
    // Uses the coupon kept by _setCouponApplied, so this runs without waiting and needs no
    // generation check.
    const CouponEligibility eligibility = CouponService::eligibility(m_appliedCoupon, items());
    if (!eligibility.applicable()) {
        _dropCoupon(kNotApplicable);
        return;
    }
    m_discount = CouponService::discount(m_appliedCoupon, eligibility.eligibleSum);
}
