#include "engine_private.h"

#include <QGuiApplication>

namespace engine {

Engine::Private::Private(QQuickWindow* window)
{
    // frameSwapped may come from the render thread; the callback runs on the main thread.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &frameContext,
        [this] {
            std::function<void()> callback = std::move(nextFrameCallback);
            nextFrameCallback = nullptr;
            if (callback)
                callback();
        },
        Qt::QueuedConnection);
}

Engine::Engine(std::unique_ptr<Private> d) : d(std::move(d))
{
}

Engine::~Engine() = default;

BinaryMessenger* Engine::messenger() const
{
    return &d->messenger;
}

PluginRegistrar* Engine::registrarForPlugin(const std::string& pluginName)
{
    std::unique_ptr<PluginRegistrar>& registrar = d->registrars[pluginName];
    if (!registrar)
        registrar = std::make_unique<PluginRegistrar>(&d->messenger);
    return registrar.get();
}

void Engine::setNextFrameCallback(std::function<void()> callback)
{
    d->nextFrameCallback = std::move(callback);
}

void Engine::reloadSystemFonts()
{
    // Qt keeps the system font list itself; the change event makes every window lay its text out
    // again with the fonts as they are now.
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(QGuiApplication::instance(), &change);
}

}  // namespace engine
