#include "content_window.h"

#include <QQuickWindow>
#include <QWindow>

#include <windows.h>

namespace engine {

namespace {

constexpr const wchar_t* contentClassName = L"KIOSK_ENGINE_CONTENT";

HWND viewHandle(QQuickWindow* view)
{
    return reinterpret_cast<HWND>(view->winId());
}

}  // namespace

struct ContentWindow::Native {
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

    QQuickWindow* view = nullptr;
    HWND window = nullptr;
    // The content window as Qt knows it: the view's parent, so Qt makes the view a real child
    // window and places it in the content window's coordinates.
    QWindow* foreignParent = nullptr;
};

LRESULT CALLBACK ContentWindow::Native::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto* native = reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (native && native->view) {
        switch (message) {
        case WM_SIZE:
            // In physical pixels, whatever the monitor's scale: Qt follows its window's new size.
            MoveWindow(viewHandle(native->view), 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
            return 0;
        case WM_SETFOCUS:
            SetFocus(viewHandle(native->view));
            return 0;
        case WM_ERASEBKGND:
            // The view covers the whole window; erasing first would flash.
            return 1;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

ContentWindow::ContentWindow(QQuickWindow* view, int width, int height) : m_native(new Native)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW contentClass{};
    contentClass.lpfnWndProc = Native::WindowProcedure;
    contentClass.hInstance = instance;
    contentClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    contentClass.lpszClassName = contentClassName;
    // Fails harmlessly when an earlier view registered the class.
    RegisterClassW(&contentClass);

    // A child from the start, parked under the message-only window until the host adopts it.
    m_native->window = CreateWindowExW(0, contentClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                       width, height, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!m_native->window)
        return;
    m_native->foreignParent = QWindow::fromWinId(WId(m_native->window));
    view->setParent(m_native->foreignParent);
    view->show();
    MoveWindow(viewHandle(view), 0, 0, width, height, FALSE);
    m_native->view = view;
    SetWindowLongPtrW(m_native->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_native.get()));
}

ContentWindow::~ContentWindow()
{
    if (!m_native->window)
        return;
    SetWindowLongPtrW(m_native->window, GWLP_USERDATA, 0);
    delete m_native->foreignParent;
    DestroyWindow(m_native->window);
}

std::uintptr_t ContentWindow::handle() const
{
    return reinterpret_cast<std::uintptr_t>(m_native->window);
}

}  // namespace engine
