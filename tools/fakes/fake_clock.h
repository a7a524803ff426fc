#pragma once

#include <QElapsedTimer>

#include <chrono>

// The time a fake lives by, so that a terminal moves on by itself whether or not anyone reads it:
// real time at a scale (a kiosk sped up by KIOSK_TIME_SCALE meets a terminal sped up alike), plus
// whatever a test moves it on by hand. Scale 0 stops it, for tests that set every moment.
class FakeClock
{
public:
    using Duration = std::chrono::milliseconds;

    FakeClock();

    // Time since the clock started.
    Duration now() const;
    // Fake milliseconds per real millisecond from now on; the time so far stays.
    void setScale(double scale);
    double scale() const;
    void advance(Duration by);

private:
    QElapsedTimer m_real;
    qint64 m_realAtBase = 0;
    double m_fakeAtBase = 0;
    double m_scale = 1;
};
