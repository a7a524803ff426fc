#pragma once

#include <QDateTime>

#include <chrono>

#include <qcoro/qcorotask.h>

// The kiosk's one source of time. Every duration the kiosk waits for is kiosk time; a test speeds
// kiosk time up (the time scale) or sets the wall clock, so minutes of kiosk life pass in seconds.
class Clock
{
public:
    using Duration = std::chrono::milliseconds;

    // Wall time, following the time scale from the moment it was last set.
    static QDateTime now();
    // Monotonic kiosk milliseconds, for "how long since"; never goes back.
    static qint64 monotonicMs();
    // The real duration a timer must run for the given kiosk duration (at least 1 ms when non-zero).
    static Duration realDuration(Duration kioskDuration);
    static int realMs(Duration kioskDuration) { return int(realDuration(kioskDuration).count()); }
    // Suspends the caller for the given kiosk duration.
    static QCoro::Task<> sleep(Duration kioskDuration);

    // For tests and benchmarks: kiosk milliseconds per real millisecond (1 is real time). The
    // environment variable KIOSK_TIME_SCALE sets the starting value.
    static void setTimeScale(double kioskMsPerRealMs);
    static double timeScale();
    // For tests: pins the wall clock to the given time, from which it runs on at the time scale.
    static void setNow(const QDateTime& wallTime);
    // Back to real time and the system's wall clock.
    static void reset();
};
