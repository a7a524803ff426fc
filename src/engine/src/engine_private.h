#pragma once

#include "content_window.h"

#include <engine/queued_messenger.h>
#include <engine/view_controller.h>

#include <QObject>
#include <QQuickView>

#include <map>

namespace engine {

struct Engine::Private {
    explicit Private(QQuickWindow* window);

    QueuedMessenger messenger;
    // Declared after the messenger: plug-ins and their channels go before it.
    std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars;
    QObject frameContext;
    std::function<void()> nextFrameCallback;
};

struct View::Private {
    // Declared before the view, so it goes after it: on Windows the view is its child.
    std::unique_ptr<ContentWindow> content;
    std::unique_ptr<QQuickView> quickView;
};

}  // namespace engine
