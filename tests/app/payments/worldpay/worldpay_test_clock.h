#pragma once

#include "core/base/clock.h"

#include "fake_worldpay.h"

#include <QObject>

// Kiosk time runs at this scale from the moment the fake takes a connection: the connection opens
// within its limit at the scale it started with, and the waits after it pass quickly.
inline void speedUpOnceConnected(FakeWorldpay& fake, double scale)
{
    QObject::connect(&fake, &FakeWorldpay::connectionOpened, &fake, [scale] { Clock::setTimeScale(scale); });
}
