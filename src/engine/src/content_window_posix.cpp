/*
 * Uses the Qt Quick window itself as the content window.
 */
#include "content_window.h"

#include <QQuickWindow>

namespace engine {

struct ContentWindow::Native {
    // Borrowed, not owned: destroying the ContentWindow leaves the view alone.
    QQuickWindow* view;
};

ContentWindow::ContentWindow(QQuickWindow* view, int width, int height) : m_native(new Native{view})
{
    view->resize(width, height);
}

ContentWindow::~ContentWindow() = default;

std::uintptr_t ContentWindow::handle() const
{
    return std::uintptr_t(m_native->view->winId());
}

}  // namespace engine
