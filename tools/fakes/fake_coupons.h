#pragma once

#include "demo_store.h"
#include "fake_http_reply.h"

#include <QDate>
#include <QString>

// The backend's coupon check ("menu/verify-coupon") over the demo shop's coupons: the coupon's
// record for a known code (any letter case), a refusal for an unknown or expired one.
namespace FakeCoupons {

FakeHttpReply verify(const DemoStore& store, const QString& code, const QDate& today);

}  // namespace FakeCoupons
