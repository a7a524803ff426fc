#pragma once

#include "fake_worldpay_step.h"

#include <QObject>

#include <functional>

// Plays a timeline on the fake's own clock (real milliseconds): each step after its delay, in order,
// whether or not anyone on the kiosk's side still listens. A step the owner holds on stops the
// timeline until release().
class FakeWorldpayPlayer : public QObject
{
    Q_OBJECT

public:
    // Plays one step; true holds the timeline there.
    using Play = std::function<bool(const FakeWorldpayStep& step)>;

    explicit FakeWorldpayPlayer(QObject* parent = nullptr);

    void start(FakeWorldpayTimeline timeline, Play play);
    // A held timeline goes on.
    void release();
    // Nothing more is played.
    void stop();
    bool holding() const { return m_holding; }

private:
    void next();

    FakeWorldpayTimeline m_timeline;
    Play m_play;
    qsizetype m_next = 0;
    bool m_holding = false;
    bool m_delayDone = false;
    bool m_stopped = false;
};
