/*
 * Computes fake time as a base plus the real time since that base, multiplied by the scale.
 */
#include "fake_clock.h"

FakeClock::FakeClock()
{
    m_real.start();
}

FakeClock::Duration FakeClock::now() const
{
    return Duration(qint64(m_fakeAtBase + double(m_real.elapsed() - m_realAtBase) * m_scale));
}

void FakeClock::setScale(double scale)
{
    const qint64 real = m_real.elapsed();
    // Banks elapsed time at the old scale: after 1000 ms at 1, switching to 10 continues from
    // 1000, not 10000.
    m_fakeAtBase += double(real - m_realAtBase) * m_scale;
    m_realAtBase = real;
    m_scale = scale;
}

double FakeClock::scale() const
{
    return m_scale;
}

void FakeClock::advance(Duration by)
{
    m_fakeAtBase += double(by.count());
}
