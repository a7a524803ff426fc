/*
 * Searches the shop's coupons in order and lets the first one whose code matches decide the reply.
 */
#include "fake_coupons.h"

#include "backend_envelope.h"

namespace FakeCoupons {

FakeHttpReply verify(const DemoStore& store, const QString& code, const QDate& today)
{
    using Json = nlohmann::ordered_json;
    for (const Json& coupon : store.coupons) {
        const QString known = QString::fromStdString(coupon.value("coupon_code", std::string()));
        if (known.compare(code, Qt::CaseInsensitive) != 0)
            continue;
        const QDate expires = QDate::fromString(QString::fromStdString(coupon.value("expires_at", std::string())), Qt::ISODate);
        // A coupon still works on its expiry date itself. A missing or unreadable date gives an
        // invalid QDate, and such a coupon does not expire.
        if (expires.isValid() && expires < today)
            return BackendEnvelope::failure(422, "This coupon has expired.");
        return BackendEnvelope::success(coupon, "Coupon is valid.");
    }
    return BackendEnvelope::failure(404, "Invalid coupon code.");
}

}  // namespace FakeCoupons
