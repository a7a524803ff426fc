#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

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

// Prints away from the main thread, one job after another, so a printer that blocks never freezes
// the window or the channel. Every job is answered on the main thread, at the latest when its time
// limit has passed; a job still waiting for the worker then never starts, one already started is
// left to finish and its outcome dropped.
class PrintWorker
{
public:
    struct Outcome {
        bool printed = false;
        std::string message;  // set when not printed
    };
    using Job = std::function<Outcome()>;                // runs on the worker thread
    using Answer = std::function<void(const Outcome&)>;  // runs on the main thread, once

    // The answer when a job passes its time limit.
    static const std::string timedOutMessage;

    PrintWorker(std::unique_ptr<MainThreadQueue> mainThread, std::chrono::milliseconds timeLimit);
    // Jobs not yet answered are dropped unanswered; a job stuck in the system finishes on its own.
    ~PrintWorker();
    PrintWorker(const PrintWorker&) = delete;
    PrintWorker& operator=(const PrintWorker&) = delete;

    // From the main thread.
    void Submit(Job job, Answer answer);

private:
    struct Pending;
    struct Shared;

    static void Work(std::shared_ptr<Shared> shared, PrintWorker* owner);
    void Finish(uint64_t id, const Outcome& outcome);

    std::unique_ptr<MainThreadQueue> mainThread;
    std::chrono::milliseconds timeLimit;
    std::map<uint64_t, Answer> waiting;  // main thread only
    uint64_t nextId = 1;
    std::shared_ptr<Shared> shared;
    std::thread thread;
};
