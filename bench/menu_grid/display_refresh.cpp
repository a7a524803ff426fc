/*
 * Replaces QThread::msleep for the whole executable: while pacing is on, the software render
 * thread sleeps to an absolute tick of the monotonic clock, numbered from that clock's zero.
 * Period, switch and last waited tick are atomics because the render thread uses them while other
 * threads may set them.
 */
#include "display_refresh.h"

#include <QThread>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

#include <time.h>

namespace {

struct Refresh {
    std::atomic<double> periodMs{1000.0 / 60.0};
    std::atomic<bool> paced{false};
    std::atomic<qint64> waitedTick{-1};
};

Refresh& refresh()
{
    static Refresh r;
    return r;
}

// Multiplying the tick number, not summing rounded periods, keeps errors from piling up: tick 3 at
// 60 Hz is 50,000,000 ns.
qint64 tickNs(qint64 tick)
{
    return qint64(std::llround(double(tick) * refresh().periodMs.load() * 1e6));
}

}  // namespace

namespace display_refresh {

void setPeriodMs(double ms)
{
    refresh().periodMs = ms;
}

void setPaced(bool paced)
{
    refresh().paced = paced;
}

bool paced()
{
    return refresh().paced;
}

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Reading and clearing in one exchange keeps one wait from counting for two frames.
qint64 takeWaitedTick()
{
    return refresh().waitedTick.exchange(-1);
}

// Strictly later, even on a tick: with a 20 ms period, 45 ms and exactly 40 ms both give tick 3.
qint64 tickAfter(qint64 renderedNs)
{
    return qint64(std::floor(double(renderedNs) / (refresh().periodMs.load() * 1e6))) + 1;
}

}  // namespace display_refresh

// Qt's own, but for the software render thread's wait while paced (the executable's definition is
// the one the Qt libraries call). Qt's other sleepers sleep as asked.
void QThread::msleep(unsigned long msecs)
{
    if (display_refresh::paced() && QThread::currentThread()->inherits("QSGSoftwareRenderThread")) {
        const qint64 next = display_refresh::tickAfter(display_refresh::nowNs());
        refresh().waitedTick = next;
        const qint64 tick = tickNs(next);
        const timespec until{time_t(tick / 1'000'000'000), long(tick % 1'000'000'000)};
        // The deadline is absolute, so a wait interrupted by a signal resumes towards the same
        // tick.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        }
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}
