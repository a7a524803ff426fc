/*
 * Brings up a view and an engine on one Qt window, then starts the app library with that window
 * and the engine's messenger. When a step of start fails, the constructor drops whatever was
 * already made, so the object still exists but has neither view nor engine, and its user must
 * check for that.
 */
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
    // Explicit resets fix the order, view before engine, whatever order the members are declared
    // in.
    m_view.reset();
    m_engine.reset();
}

bool ViewController::start(int width, int height)
{
    if (!ensureApplication())
        return false;
    auto quickView = std::make_unique<QQuickView>();
    // Stays valid after the moves below: they pass on ownership, while the QQuickView itself stays
    // where it is.
    QQuickView* window = quickView.get();
    auto content = std::make_unique<ContentWindow>(window, width, height);
    if (!content->handle()) {
        std::fprintf(stderr, "[Engine] Cannot create the view's window\n");
        return false;
    }
    m_view.reset(new View(std::make_unique<View::Private>(std::move(content), std::move(quickView))));
    m_engine.reset(new Engine(std::make_unique<Engine::Private>(window)));

    // The pointers refer to m_project's own strings and are kept in a member, so they outlast this
    // call; changing entrypointArguments afterwards could leave them dangling.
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
    // The view is a window of its own, a child of the host's on Windows: Qt receives its input,
    // paint and DPI messages directly, and nothing of the top-level window's is needed.
    return std::nullopt;
}

}  // namespace engine
