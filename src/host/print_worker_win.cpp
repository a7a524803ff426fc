/*
 * Brings tasks to the main thread through its Windows message loop. A posted task goes into a
 * locked queue and a message wakes the window, whose procedure drains the queue on the thread that
 * made the window. A delayed task waits in a map under its timer id until WM_TIMER names that id.
 * Only the posted queue is shared between threads, so the mutex guards nothing else.
 */
#include "print_worker.h"

#include <windows.h>

#include <deque>
#include <mutex>

namespace {

constexpr UINT runPostedMessage = WM_APP + 1;
constexpr const wchar_t* queueClassName = L"KioskMainThreadQueue";

// A message-only window on the main thread: posted tasks arrive as a window message, delayed ones
// as its timers, so they also run inside modal loops.
class Win32MainThreadQueue final : public MainThreadQueue
{
public:
    Win32MainThreadQueue()
    {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = queueClassName;
        // Fails harmlessly when a queue made before registered the class.
        RegisterClassW(&windowClass);
        window = CreateWindowExW(0, queueClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    // Windows lets only the thread that made a window destroy it. The window goes before the
    // members do, so no message can reach a half-destroyed queue; tasks still held are dropped
    // with the members.
    ~Win32MainThreadQueue() override { DestroyWindow(window); }

    void Post(std::function<void()> task) override
    {
        {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(task));
        }
        PostMessageW(window, runPostedMessage, 0, 0);
    }

    void PostAfter(std::chrono::milliseconds delay, std::function<void()> task) override
    {
        const UINT_PTR timerId = nextTimerId++;
        timers.emplace(timerId, std::move(task));
        SetTimer(window, timerId, UINT(delay.count()), nullptr);
    }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
    {
        // Null for the messages CreateWindowExW sends before the constructor has stored the
        // pointer; those take the default handling.
        auto* queue = reinterpret_cast<Win32MainThreadQueue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (queue && message == runPostedMessage) {
            queue->RunPosted();
            return 0;
        }
        if (queue && message == WM_TIMER) {
            queue->RunTimer(wparam);
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void RunPosted()
    {
        std::deque<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex);
            // Taking the whole batch lets the tasks run without the lock, so a task may call Post
            // without deadlocking. With two quick posts the first message may run both tasks, and
            // the second then finds an empty queue.
            tasks.swap(posted);
        }
        for (const std::function<void()>& task : tasks)
            task();
    }

    void RunTimer(UINT_PTR timerId)
    {
        // A Windows timer repeats until it is killed, and a WM_TIMER already queued can still
        // arrive afterwards; the lookup below ignores it. Ids count up from 1 and are not reused,
        // so a late message cannot start another task.
        KillTimer(window, timerId);
        const auto it = timers.find(timerId);
        if (it == timers.end())
            return;
        const std::function<void()> task = std::move(it->second);
        timers.erase(it);
        task();
    }

    HWND window = nullptr;
    std::mutex mutex;
    std::deque<std::function<void()>> posted;         // filled from any thread
    std::map<UINT_PTR, std::function<void()>> timers;  // main thread only
    UINT_PTR nextTimerId = 1;
};

}  // namespace

std::unique_ptr<MainThreadQueue> CreateMainThreadQueue()
{
    return std::make_unique<Win32MainThreadQueue>();
}
