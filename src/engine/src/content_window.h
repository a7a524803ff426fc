#pragma once

#include <cstdint>
#include <memory>

class QQuickWindow;

namespace engine {

// The native window the host holds for the engine's view. Where Qt owns the top-level window it
// is the Qt Quick window itself; on Windows it is a child window that the host puts inside its
// own top-level window, with the Qt Quick window filling it and taking its focus.
class ContentWindow
{
public:
    // Sizes the view to width x height physical pixels.
    ContentWindow(QQuickWindow* view, int width, int height);
    // Only after the view has gone: on Windows the view is a child of this window.
    ~ContentWindow();
    ContentWindow(const ContentWindow&) = delete;
    ContentWindow& operator=(const ContentWindow&) = delete;

    // The platform's window id (an HWND on Windows); 0 when the window could not be made.
    std::uintptr_t handle() const;

private:
    struct Native;
    std::unique_ptr<Native> m_native;
};

}  // namespace engine
