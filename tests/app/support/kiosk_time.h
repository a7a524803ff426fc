#pragma once

#include "core/base/clock.h"

#include <QTestEventLoop>

// Lets the given kiosk time pass (at the time scale) with the event loop running. QTest::qWait
// sleeps in 10 ms steps, too coarse for scaled timers.
inline void waitKioskTime(Clock::Duration duration)
{
    QTestEventLoop::instance().enterLoopMSecs(Clock::realMs(duration));
}
