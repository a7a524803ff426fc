#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <engine/method_result.h>

// Runs tasks on the main thread. Tasks still queued when the queue goes are dropped.
class MainThreadQueue
{
public:
    virtual ~MainThreadQueue() = default;

    // From any thread while the queue lives: runs the task on the main thread soon.
    virtual void Post(std::function<void()> task) = 0;
    // From the main thread: runs the task there once the delay has passed.
    virtual void PostAfter(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// The running system's main-thread queue; made on the main thread.
std::unique_ptr<MainThreadQueue> CreateMainThreadQueue();

// Runs printer-system calls away from the main thread, one after another, so a printer or a
// spooler that blocks never freezes the window or the channel. Every call is answered on the main
// thread, exactly once, at the latest when its time limit has passed; a call still waiting for the
// worker then never starts, one already started is left to finish and its answer dropped. The
// channel's reply object never leaves the main thread.
class PrintWorker
{
public:
    // How to answer a call; runs on the main thread.
    using Answer = std::function<void(engine::MethodResult&)>;
    // Runs on the worker thread and gives the answer for what it found.
    using Job = std::function<Answer()>;

    PrintWorker(std::unique_ptr<MainThreadQueue> mainThread, std::chrono::milliseconds timeLimit);
    // Calls not yet answered are dropped unanswered; a job stuck in the system finishes on its own.
    ~PrintWorker();
    PrintWorker(const PrintWorker&) = delete;
    PrintWorker& operator=(const PrintWorker&) = delete;

    // From the main thread. timedOut answers instead when the time limit passes first.
    void Submit(Job job, std::unique_ptr<engine::MethodResult> reply, Answer timedOut);

private:
    struct Pending;
    struct Shared;
    struct Open {
        std::unique_ptr<engine::MethodResult> reply;
        Answer timedOut;
    };

    static void Work(std::shared_ptr<Shared> shared, PrintWorker* owner);
    // Answers the call unless it was answered already.
    void Finish(uint64_t id, const Answer& answer);

    std::unique_ptr<MainThreadQueue> mainThread;
    std::chrono::milliseconds timeLimit;
    std::map<uint64_t, Open> waiting;  // main thread only
    uint64_t nextId = 1;
    std::shared_ptr<Shared> shared;
    std::thread thread;
};
