#include "print_worker.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

namespace {

// The host's main thread runs the engine's Qt event loop; tasks reach it as queued calls.
class QtMainThreadQueue final : public MainThreadQueue
{
public:
    void Post(std::function<void()> task) override
    {
        QMetaObject::invokeMethod(&context, std::move(task), Qt::QueuedConnection);
    }

    void PostAfter(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        QTimer::singleShot(delay, &context, std::move(task));
    }

private:
    // Lives on the main thread; what is still queued for it goes with it.
    QObject context;
};

}  // namespace

std::unique_ptr<MainThreadQueue> CreateMainThreadQueue()
{
    return std::make_unique<QtMainThreadQueue>();
}
