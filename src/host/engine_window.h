#pragma once

#include "printer_system.h"

#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <memory>

// The kiosk's one window where Qt owns the top-level window: the engine's view itself, covering
// the primary screen.
class EngineWindow
{
public:
    EngineWindow(engine::EngineProject project, std::unique_ptr<PrinterSystem> printerSystem);
    // Shuts the engine down (the app stops).
    ~EngineWindow();
    EngineWindow(const EngineWindow&) = delete;
    EngineWindow& operator=(const EngineWindow&) = delete;

    // Creates the engine and its view at the primary screen's size (or KIOSK_WINDOW_SIZE), which
    // starts the app, and registers the plug-ins and the printer channel. False when the engine or
    // its view could not be created (the engine has said why on stderr).
    bool Create();
    // Full screen; at the asked size in a normal window when KIOSK_WINDOW_SIZE is set.
    void Show();

    engine::ViewController* GetViewController() const { return viewController.get(); }

private:
    engine::EngineProject project;
    std::unique_ptr<PrinterSystem> printerSystem;
    std::unique_ptr<engine::ViewController> viewController;
    bool fullScreen = true;
};
