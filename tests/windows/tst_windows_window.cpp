// The host's top-level window on a portrait screen (Wine on Xvfb, 1080 x 1920): its window class
// registered with the program's icon and unregistered with the last window, the borderless window
// over the whole screen, the child content kept filling it, and the quit message on destruction.
#include "check.h"

#include "resource.h"
#include "win32_window.h"

#include <windows.h>

namespace {

// Counts what the base class hands its subclass.
class CountingWindow : public Win32Window
{
public:
    int created = 0;
    int destroyed = 0;

protected:
    bool OnCreated() override
    {
        ++created;
        return Win32Window::OnCreated();
    }
    void OnDestroyed() override { ++destroyed; }
};

bool classRegistered(WNDCLASSEXW* info = nullptr)
{
    WNDCLASSEXW local{};
    WNDCLASSEXW& found = info ? *info : local;
    found.cbSize = sizeof found;
    return GetClassInfoExW(GetModuleHandleW(nullptr), L"HOST_MAIN_WINDOW", &found) != 0;
}

bool quitPosted()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return true;
        DispatchMessageW(&message);
    }
    return false;
}

void windowCoversThePortraitScreen()
{
    CHECK(!classRegistered());
    {
        CountingWindow window;
        CHECK(window.CreateFullScreen(L"Tavrello"));
        CHECK_EQUAL(window.created, 1);

        WNDCLASSEXW info{};
        CHECK(classRegistered(&info));
        CHECK_EQUAL(info.style, UINT(CS_HREDRAW | CS_VREDRAW));
        CHECK(info.hIcon != nullptr);
        CHECK(info.hIcon != LoadIconW(nullptr, IDI_APPLICATION));
        CHECK(info.hbrBackground == nullptr);

        const HWND handle = window.GetHandle();
        CHECK(handle != nullptr);
        CHECK(!IsWindowVisible(handle));
        const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
        CHECK_EQUAL(style & (WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_THICKFRAME),
                    LONG_PTR(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
        RECT frame{};
        GetWindowRect(handle, &frame);
        CHECK_EQUAL(GetSystemMetrics(SM_CXSCREEN), 1080);
        CHECK_EQUAL(GetSystemMetrics(SM_CYSCREEN), 1920);
        CHECK_EQUAL(frame.left, 0L);
        CHECK_EQUAL(frame.top, 0L);
        CHECK_EQUAL(frame.right, 1080L);
        CHECK_EQUAL(frame.bottom, 1920L);

        // The engine's view stands in as a plain child: it fills the client area, now and after a
        // resize.
        const HWND child = CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, handle,
                                           nullptr, GetModuleHandleW(nullptr), nullptr);
        CHECK(child != nullptr);
        window.AttachChildContent(child);
        CHECK(GetParent(child) == handle);
        RECT childFrame{};
        GetClientRect(child, &childFrame);
        CHECK_EQUAL(childFrame.right, 1080L);
        CHECK_EQUAL(childFrame.bottom, 1920L);
        SetWindowPos(handle, nullptr, 0, 0, 800, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(child, &childFrame);
        CHECK_EQUAL(childFrame.right, 800L);
        CHECK_EQUAL(childFrame.bottom, 600L);

        // Destroyed before SetQuitOnDestroy(true): the message loop goes on.
        DestroyWindow(handle);
        CHECK(window.GetHandle() == nullptr);
        CHECK(window.destroyed >= 1);
        CHECK(!quitPosted());
        // The class stays while a window object lives.
        CHECK(classRegistered());
    }
    CHECK(!classRegistered());
}

void destroyedWindowEndsTheMessageLoopWhenAsked()
{
    CountingWindow window;
    CHECK(window.CreateFullScreen(L"Tavrello"));
    window.SetQuitOnDestroy(true);
    DestroyWindow(window.GetHandle());
    CHECK(quitPosted());
    CHECK(window.GetHandle() == nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    return check::runCases({{"windowCoversThePortraitScreen", windowCoversThePortraitScreen},
                            {"destroyedWindowEndsTheMessageLoopWhenAsked", destroyedWindowEndsTheMessageLoopWhenAsked}},
                           argc, argv);
}
