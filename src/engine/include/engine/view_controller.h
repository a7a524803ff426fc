#pragma once

#include <engine/binary_messenger.h>
#include <engine/engine_project.h>
#include <engine/plugin_registrar.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The running engine: the messenger, one plug-in registrar per name, the frame callback.
class Engine
{
public:
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    BinaryMessenger* messenger() const;
    // The registrar for a plug-in name, made on first request; the engine owns it.
    PluginRegistrar* registrarForPlugin(const std::string& pluginName);
    // Runs the callback once, on the main thread, after the next frame was drawn. A new callback
    // replaces one that has not run yet.
    void setNextFrameCallback(std::function<void()> callback);
    void reloadSystemFonts();

private:
    friend class ViewController;
    struct Private;
    explicit Engine(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// The engine's view: one Qt Quick window.
class View
{
public:
    using NativeWindow = std::uintptr_t;

    ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The window the host shows: the Qt Quick window's id, or on Windows the HWND of a child window
    // that the Qt Quick window fills, for the host to put inside its own window.
    NativeWindow nativeWindow() const;
    // The QQuickWindow*, for the app entry and test harnesses.
    void* qtWindow() const;
    // For hosts where the Qt Quick window is the top-level window itself (POSIX).
    void showMaximized();
    void showFullScreen();
    // Shown at the size it was made with.
    void showNormal();

private:
    friend class ViewController;
    struct Private;
    explicit View(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

// Creates the engine and its view of the given size in physical pixels, then loads the project's app library and
// starts it. When any step fails the reason is printed on stderr, followed by
// "Failed to create view controller.", and engine() and view() are null.
class ViewController
{
public:
    ViewController(int width, int height, const EngineProject& project);
    // The view goes first, then the engine with its plug-ins and messenger.
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() const { return m_engine.get(); }
    View* view() const { return m_view.get(); }

    // Asks for a frame even when nothing changed, so a frame callback set late still runs.
    void forceRedraw();

    // Offers a top-level window message to the engine first; a value is the engine's result for a
    // message it handled.
    std::optional<std::intptr_t> handleTopLevelWindowProc(void* window, unsigned int message,
                                                          std::uintptr_t wparam, std::intptr_t lparam);

private:
    bool start(int width, int height);

    EngineProject m_project;  // the entry arguments' strings live here
    std::vector<const char*> m_entryArguments;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<View> m_view;
};

}  // namespace engine
