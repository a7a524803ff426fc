#pragma once

#include "win32_window.h"

#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <memory>

// The top-level window hosting the engine: it creates the engine's view controller for its client
// area, registers the plug-ins and the printer channel, puts the engine's view inside and shows
// itself maximised once the first frame is drawn.
class EngineWindow : public Win32Window
{
public:
    explicit EngineWindow(const engine::EngineProject& project);
    // Destroys the view controller first, which shuts the engine down.
    ~EngineWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroyed() override;

private:
    engine::EngineProject project;
    // Owns the engine and its view.
    std::unique_ptr<engine::ViewController> viewController;
};
