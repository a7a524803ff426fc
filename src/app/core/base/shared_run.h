#pragma once

#include <QObject>

#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

// Tells the callers that share a run that it has ended.
class SharedRunEnd : public QObject
{
    Q_OBJECT

signals:
    void ended();
};

// One run of a task at a time, for callers that must not start a second beside it: whoever asks
// while it runs shares it, and every caller gets its outcome, its value or what it failed with.
template <typename T>
class SharedRun
{
public:
    bool isUnderWay() const { return bool(m_underWay); }

    // Runs the task as the one under way; only while none is.
    QCoro::Task<T> run(QCoro::Task<T> task)
    {
        const std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
        m_underWay = outcome;
        try {
            T value = co_await std::move(task);
            outcome->value.emplace(std::move(value));
        } catch (...) {
            outcome->failure = std::current_exception();
        }
        m_underWay.reset();
        emit outcome->ended();
        co_return outcome->get();
    }

    // The outcome of the run under way, once it has ended; only while one is.
    QCoro::Task<T> share()
    {
        const std::shared_ptr<Outcome> outcome = m_underWay;
        co_await qCoro(outcome.get(), &SharedRunEnd::ended);
        co_return outcome->get();
    }

private:
    struct Outcome : SharedRunEnd
    {
        std::optional<T> value;
        std::exception_ptr failure;

        // A copy for each caller: QCoro moves from an lvalue given to co_return.
        T get() const
        {
            if (failure)
                std::rethrow_exception(failure);
            return *value;
        }
    };

    std::shared_ptr<Outcome> m_underWay;
};
