/*
 * Bounds a wait without cancelling the work: the task runs detached in a wrapper that marks a
 * shared completion object when it ends, and the caller waits for that object's signal or the
 * limit.
 */
#include "core/base/await_at_most.h"

#include "core/base/fire_and_forget.h"
#include "core/base/signal_within.h"

#include <QObject>

#include <memory>

namespace {

// Tells a waiter that a task it stopped waiting for has ended.
class Completion : public QObject
{
    Q_OBJECT

public:
    bool done = false;
    void finish()
    {
        done = true;
        emit finished();
    }

signals:
    void finished();
};

QCoro::Task<> runToCompletion(QCoro::Task<> task, std::shared_ptr<Completion> completion)
{
    co_await std::move(task);
    completion->finish();
}

}  // namespace

QCoro::Task<> awaitAtMost(QCoro::Task<> task, Clock::Duration limit)
{
    auto completion = std::make_shared<Completion>();
    fireAndForget(runToCompletion(std::move(task), completion));
    // A task that ended without suspending has already sent its signal, so waiting for it now
    // would last the whole limit.
    if (!completion->done) {
        auto ending = signalWithin(completion.get(), &Completion::finished, limit);
        co_await std::move(ending);
    }
}

#include "await_at_most.moc"
