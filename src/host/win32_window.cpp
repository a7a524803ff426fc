/*
 * Wraps one native window in a C++ object. CreateFullScreen hands the object's pointer to Windows,
 * the window procedure stores it in the window's user data at WM_NCCREATE, and later messages go
 * through it to the virtual HandleMessage. Destruction can start from the object or from
 * WM_DESTROY, and both paths meet in DestroyNativeWindow. All objects share one window class,
 * registered on the first creation and unregistered when the count of live objects reaches zero.
 */
#include "win32_window.h"

#include "resource.h"

#include <dwmapi.h>

namespace {

constexpr const wchar_t* windowClassName = L"HOST_MAIN_WINDOW";
// DWMWA_USE_IMMERSIVE_DARK_MODE, missing from older SDK headers.
constexpr DWORD immersiveDarkModeAttribute = 20;

// The window class, registered on first use and unregistered with the last window. Created once
// and never freed.
class WindowClassRegistrar
{
public:
    static WindowClassRegistrar& Instance()
    {
        // Because it is never freed, a window object with static lifetime can still reach it while
        // the program exits.
        static WindowClassRegistrar* instance = new WindowClassRegistrar();
        return *instance;
    }

    const wchar_t* GetWindowClass()
    {
        // UnregisterWindowClass clears the flag, so a window created later registers the class
        // again.
        if (!classRegistered) {
            WNDCLASSW windowClass{};
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = Win32Window::WindowProcedure;
            windowClass.cbClsExtra = 0;
            windowClass.cbWndExtra = 0;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            // Without a class brush Windows does not erase the client area, which is left to the
            // child content.
            windowClass.hbrBackground = nullptr;
            windowClass.lpszMenuName = nullptr;
            windowClass.lpszClassName = windowClassName;
            // Not retried and not inspected: a failed registration shows as a failed creation.
            RegisterClassW(&windowClass);
            classRegistered = true;
        }
        return windowClassName;
    }

    void UnregisterWindowClass()
    {
        UnregisterClassW(windowClassName, nullptr);
        classRegistered = false;
    }

private:
    bool classRegistered = false;
};

// Scales the non-client area with the monitor's DPI where Windows offers it.
void EnableNonClientDpiScalingIfAvailable(HWND window)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
    // Looked up at run time, so the program still starts where User32 lacks this function.
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

}  // namespace

// Counts objects, not native windows: an object whose window is gone still keeps the class
// registered.
int Win32Window::activeWindowCount = 0;

Win32Window::Win32Window()
{
    ++activeWindowCount;
}

Win32Window::~Win32Window()
{
    // Must come before DestroyNativeWindow, which unregisters the class only at a count of zero.
    --activeWindowCount;
    // Virtual calls made from a destructor stay in this class, so a derived OnDestroyed does not
    // run from here.
    DestroyNativeWindow();
}

bool Win32Window::CreateFullScreen(const std::wstring& title)
{
    // Keeps the object to one native window at a time. It also runs OnDestroyed before a first
    // creation, so overrides must cope with having nothing to clean up.
    DestroyNativeWindow();

    const wchar_t* windowClass = WindowClassRegistrar::Instance().GetWindowClass();

    // Physical pixels: the process is per-monitor DPI aware.
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    // Without WS_VISIBLE the window stays hidden until ShowMaximized. The last argument is the
    // pointer that WM_NCCREATE reads, and windowHandle is set there, during this call.
    HWND window = CreateWindowExW(0, windowClass, title.c_str(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                                  width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;

    ApplySystemTheme(window);
    // When an override returns false, the native window still exists until DestroyNativeWindow or
    // the destructor removes it.
    return OnCreated();
}

void Win32Window::DestroyNativeWindow()
{
    OnDestroyed();
    // DestroyWindow sends WM_DESTROY before it returns, and the handler there clears the handle
    // and enters this method again. This test ends the inner call, but OnDestroyed has then run
    // twice, so overrides must tolerate repeats.
    if (windowHandle) {
        DestroyWindow(windowHandle);
        windowHandle = nullptr;
    }
    // Each live object counts itself, so zero is seen only from the last one's destructor.
    if (activeWindowCount == 0)
        WindowClassRegistrar::Instance().UnregisterWindowClass();
}

void Win32Window::ShowMaximized()
{
    ShowWindow(windowHandle, SW_SHOWMAXIMIZED);
}

void Win32Window::SetQuitOnDestroy(bool quitOnDestroy)
{
    this->quitOnDestroy = quitOnDestroy;
}

void Win32Window::AttachChildContent(HWND child)
{
    childContent = child;
    // Comes before the move, because a child's position is relative to its parent.
    SetParent(child, windowHandle);
    const RECT frame = GetClientArea();
    MoveWindow(child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child);
}

RECT Win32Window::GetClientArea() const
{
    // Zeroed, so a failed query yields an empty rectangle.
    RECT frame{};
    GetClientRect(windowHandle, &frame);
    return frame;
}

bool Win32Window::OnCreated()
{
    return true;
}

void Win32Window::OnDestroyed()
{
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Arrives while CreateWindowExW is still running. Storing the pointer and the handle now lets
    // the messages sent during the rest of the creation reach a usable object.
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        EnableNonClientDpiScalingIfAvailable(window);
        static_cast<Win32Window*>(creation->lpCreateParams)->windowHandle = window;
    } else if (auto* that = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return that->HandleMessage(window, message, wparam, lparam);
    }
    // Handles WM_NCCREATE itself, whose default result lets the creation go on, and messages that
    // come before any object is stored.
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Windows is already destroying this window; with the handle cleared, DestroyNativeWindow
        // does not destroy it again.
        windowHandle = nullptr;
        DestroyNativeWindow();
        if (quitOnDestroy)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // Windows supplies the rectangle that suits the new DPI.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Sizes can arrive during creation, before any content is attached.
        if (childContent) {
            const RECT frame = GetClientArea();
            MoveWindow(childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (childContent)
            SetFocus(childContent);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplySystemTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

void ApplySystemTheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    // With the value missing or of another type, the title bar is left as it is.
    if (status != ERROR_SUCCESS)
        return;
    // The registry value says "light", so it is inverted: 0 gives TRUE, 1 gives FALSE.
    const BOOL darkMode = lightTheme == 0;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &darkMode, sizeof(darkMode));
}
