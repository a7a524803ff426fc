/*
 * Forwards the view's calls to its private Qt windows: the native handle comes from the content
 * window, everything else goes to the QQuickView.
 */
#include "engine_private.h"

namespace engine {

View::View(std::unique_ptr<Private> d) : d(std::move(d))
{
}

View::~View() = default;

View::NativeWindow View::nativeWindow() const
{
    return NativeWindow(d->content->handle());
}

void* View::qtWindow() const
{
    // Converted to QQuickWindow before the type is lost, so a caller must cast the pointer back to
    // exactly that type.
    return static_cast<QQuickWindow*>(d->quickView.get());
}

void View::showMaximized()
{
    d->quickView->showMaximized();
}

void View::showFullScreen()
{
    d->quickView->showFullScreen();
}

void View::showNormal()
{
    d->quickView->showNormal();
}

}  // namespace engine
