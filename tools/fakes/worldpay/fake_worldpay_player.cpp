/*
 * Plays a list of steps through the callback given to start(). A delay or a hold leaves the loop
 * in next(), and the timer or release() enters it again.
 */
#include "fake_worldpay_player.h"

#include <QTimer>

FakeWorldpayPlayer::FakeWorldpayPlayer(QObject* parent) : QObject(parent) {}

void FakeWorldpayPlayer::start(FakeWorldpayTimeline timeline, Play play)
{
    m_timeline = std::move(timeline);
    m_play = std::move(play);
    m_next = 0;
    m_holding = false;
    m_delayDone = false;
    m_stopped = false;
    next();
}

void FakeWorldpayPlayer::release()
{
    if (!m_holding)
        return;
    m_holding = false;
    next();
}

void FakeWorldpayPlayer::stop()
{
    m_stopped = true;
    m_holding = false;
}

void FakeWorldpayPlayer::next()
{
    while (!m_stopped && !m_holding && m_next < m_timeline.size()) {
        const FakeWorldpayStep& step = m_timeline[m_next];
        // The flag lets the timer's second pass play the step instead of waiting again.
        if (step.delayMs > 0 && !m_delayDone) {
            m_delayDone = true;
            QTimer::singleShot(step.delayMs, this, &FakeWorldpayPlayer::next);
            return;
        }
        m_delayDone = false;
        // Moved on before the call, so release() resumes after the held step.
        ++m_next;
        m_holding = m_play(step);
    }
}
