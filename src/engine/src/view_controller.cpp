#include <engine/view_controller.h>

#include "app_library.h"
#include "application_private.h"
#include "engine_private.h"

#include <cstdio>

namespace engine {

ViewController::ViewController(int width, int height, const EngineProject& project) : m_project(project)
{
    if (!start(width, height)) {
        m_view.reset();
        m_engine.reset();
        std::fprintf(stderr, "Failed to create view controller.\n");
    }
}

ViewController::~ViewController()
{
    m_view.reset();
    m_engine.reset();
}

bool ViewController::start(int width, int height)
{
    if (!ensureApplication())
        return false;
    auto quickView = std::make_unique<QQuickView>();
    quickView->resize(width, height);
    QQuickView* window = quickView.get();
    m_view.reset(new View(std::make_unique<View::Private>(std::move(quickView))));
    m_engine.reset(new Engine(std::make_unique<Engine::Private>(window)));

    for (const std::string& argument : m_project.entrypointArguments)
        m_entryArguments.push_back(argument.c_str());
    const KioskAppEntryArgs args{int(m_entryArguments.size()), m_entryArguments.data(), window,
                                 m_engine->messenger()};
    return startAppLibrary(m_project, args);
}

void ViewController::forceRedraw()
{
    if (m_view)
        m_view->d->quickView->update();
}

std::optional<std::intptr_t> ViewController::handleTopLevelWindowProc(void*, unsigned int, std::uintptr_t,
                                                                      std::intptr_t)
{
    // Only a Win32 host routes its top-level window messages through the engine; here Qt owns the
    // window and handles its own events.
    return std::nullopt;
}

}  // namespace engine
