#include "core/base/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <limits>

namespace {

struct ClockState {
    QElapsedTimer real;
    qint64 anchorRealMs = 0;   // real elapsed ms when the scale or wall time was last set
    double anchorKioskMs = 0;  // kiosk monotonic ms at that moment
    double scale = 1.0;
    QDateTime pinnedWall;      // null: the system's clock
    double pinnedAtKioskMs = 0;

    ClockState()
    {
        real.start();
        // Demos and end-to-end runs speed the kiosk up from outside the process.
        const double fromEnvironment = qEnvironmentVariable("KIOSK_TIME_SCALE").toDouble();
        if (fromEnvironment > 0)
            scale = fromEnvironment;
    }

    double kioskMs() const { return anchorKioskMs + double(real.elapsed() - anchorRealMs) * scale; }

    void reanchor()
    {
        anchorKioskMs = kioskMs();
        anchorRealMs = real.elapsed();
    }
};

ClockState& state()
{
    static ClockState s;
    return s;
}

}  // namespace

QDateTime Clock::now()
{
    const ClockState& s = state();
    if (s.pinnedWall.isNull() && s.scale == 1.0)
        return QDateTime::currentDateTimeUtc();
    const QDateTime base = s.pinnedWall.isNull() ? QDateTime::currentDateTimeUtc() : s.pinnedWall;
    const double since = s.pinnedWall.isNull() ? 0 : s.kioskMs() - s.pinnedAtKioskMs;
    return base.addMSecs(qint64(since));
}

qint64 Clock::monotonicMs()
{
    return qint64(state().kioskMs());
}

Clock::Duration Clock::realDuration(Duration kioskDuration)
{
    if (kioskDuration.count() <= 0)
        return Duration(0);
    // Timers take an int of milliseconds: on a nearly held clock a longer wait would wrap to a short one.
    constexpr double longest = std::numeric_limits<int>::max();
    const double real = std::min(std::ceil(double(kioskDuration.count()) / state().scale), longest);
    return Duration(std::max<qint64>(1, qint64(real)));
}

QCoro::Task<> Clock::sleep(Duration kioskDuration)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(realDuration(kioskDuration));
    co_await timer;
}

void Clock::setTimeScale(double kioskMsPerRealMs)
{
    ClockState& s = state();
    s.reanchor();
    s.scale = kioskMsPerRealMs > 0 ? kioskMsPerRealMs : 1.0;
}

double Clock::timeScale()
{
    return state().scale;
}

void Clock::setNow(const QDateTime& wallTime)
{
    ClockState& s = state();
    s.pinnedWall = wallTime.toUTC();
    s.pinnedAtKioskMs = s.kioskMs();
}

void Clock::reset()
{
    ClockState& s = state();
    s.reanchor();
    s.scale = 1.0;
    s.pinnedWall = QDateTime();
}
