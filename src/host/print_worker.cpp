#include "print_worker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

struct PrintWorker::Pending {
    uint64_t id = 0;
    Job job;
    std::atomic<bool> abandoned{false};  // the time limit passed before the worker took it
};

struct PrintWorker::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<Pending>> queue;
    bool busy = false;      // a job runs
    bool stopping = false;  // set: the owner is gone, post nothing more
};

PrintWorker::PrintWorker(std::unique_ptr<MainThreadQueue> mainThread, std::chrono::milliseconds timeLimit)
    : mainThread(std::move(mainThread)), timeLimit(timeLimit), shared(std::make_shared<Shared>())
{
    thread = std::thread(Work, shared, this);
}

PrintWorker::~PrintWorker()
{
    bool busy = false;
    {
        std::lock_guard lock(shared->mutex);
        shared->stopping = true;
        busy = shared->busy;
    }
    shared->wake.notify_all();
    // A job blocked in the printer system cannot be interrupted; waiting for it would freeze the
    // shutdown the same way it would have frozen the window.
    if (busy)
        thread.detach();
    else
        thread.join();
}

void PrintWorker::Submit(Job job, std::unique_ptr<engine::MethodResult> reply, Answer timedOut)
{
    auto pending = std::make_shared<Pending>();
    pending->id = nextId++;
    pending->job = std::move(job);
    waiting.emplace(pending->id, Open{std::move(reply), std::move(timedOut)});
    mainThread->PostAfter(timeLimit, [this, pending] {
        pending->abandoned = true;
        const auto it = waiting.find(pending->id);
        if (it != waiting.end())
            Finish(pending->id, Answer(it->second.timedOut));
    });
    {
        std::lock_guard lock(shared->mutex);
        shared->queue.push_back(std::move(pending));
    }
    shared->wake.notify_one();
}

void PrintWorker::Finish(uint64_t id, const Answer& answer)
{
    // Whichever of the job and the time limit comes second finds nothing to do.
    const auto it = waiting.find(id);
    if (it == waiting.end())
        return;
    const std::unique_ptr<engine::MethodResult> reply = std::move(it->second.reply);
    waiting.erase(it);
    answer(*reply);
}

void PrintWorker::Work(std::shared_ptr<Shared> shared, PrintWorker* owner)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&shared] { return shared->stopping || !shared->queue.empty(); });
        if (shared->stopping)
            return;
        const std::shared_ptr<Pending> pending = std::move(shared->queue.front());
        shared->queue.pop_front();
        if (pending->abandoned)
            continue;
        shared->busy = true;
        lock.unlock();
        Answer answer = pending->job();
        lock.lock();
        shared->busy = false;
        // Under the lock, so the owner cannot go while the answer is being posted.
        if (shared->stopping)
            return;
        const uint64_t id = pending->id;
        owner->mainThread->Post([owner, id, answer = std::move(answer)] { owner->Finish(id, answer); });
    }
}
