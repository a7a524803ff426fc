#pragma once

#include "core/base/clock.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <coroutine>
#include <memory>
#include <utility>

#include <qcoro/qcorosignal.h>

// Waits until the object emits the signal, at most this long (kiosk time): what the signal carried
// (as qCoro gives it), or nothing once the time is up. The wait ends once. Its calls are queued on
// an object of its own, which goes with the wait, so a signal that comes as the time runs out, or
// once more before its first call has run, reaches nothing. qCoro's own wait with a time limit
// queues them on the emitter, where they outlive the wait and resume a coroutine that has moved on
// or ended.
template <typename T, typename Signal>
class SignalWithin
{
public:
    using Result = typename QCoro::detail::QCoroSignal<T, Signal>::result_type;

    SignalWithin(T* object, Signal signal, Clock::Duration limit)
        : m_object(object)
        , m_signal(signal)
        , m_limit(limit)
    {
    }

    bool await_ready() const noexcept { return m_object.isNull(); }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_calls = std::make_unique<QObject>();
        QObject::connect(
            m_object.data(), m_signal, m_calls.get(),
            [this, waiter](auto&&... carried) {
                if (m_ended)
                    return;
                m_result.emplace(std::forward<decltype(carried)>(carried)...);
                end(waiter);
            },
            Qt::QueuedConnection);
        QTimer::singleShot(Clock::realDuration(m_limit), m_calls.get(), [this, waiter] {
            if (!m_ended)
                end(waiter);
        });
    }

    Result await_resume() { return std::move(m_result); }

private:
    void end(std::coroutine_handle<> waiter)
    {
        m_ended = true;
        waiter.resume();
    }

    QPointer<T> m_object;
    Signal m_signal;
    Clock::Duration m_limit;
    std::unique_ptr<QObject> m_calls;
    bool m_ended = false;
    Result m_result;
};

template <typename T, typename Signal>
SignalWithin<T, Signal> signalWithin(T* object, Signal signal, Clock::Duration limit)
{
    return SignalWithin<T, Signal>(object, signal, limit);
}
