/*
 * Creates the view controller, connects the plug-ins and the printer channel to its engine, and
 * leaves showing the view to the next-frame callback. Whether a window size was asked for decides
 * both the size of the view and how Show presents it. Create gives the printer system away, so it
 * is meant to be called once per object.
 */
#include "engine_window.h"

#include "platform_plugins.h"
#include "printer_plugin.h"
#include "window_size.h"

#include <engine/application.h>

EngineWindow::EngineWindow(engine::EngineProject project, std::unique_ptr<PrinterSystem> printerSystem)
    : project(std::move(project)), printerSystem(std::move(printerSystem))
{
}

EngineWindow::~EngineWindow()
{
    // Done while the other members still exist, since the frame callback holds this.
    viewController.reset();
}

bool EngineWindow::Create()
{
    const std::optional<engine::ScreenSize> askedSize = WindowSizeFromEnvironment();
    fullScreen = !askedSize;
    const engine::ScreenSize size = askedSize ? *askedSize : engine::primaryScreenSize();
    viewController = std::make_unique<engine::ViewController>(size.width, size.height, project);
    // A failed start still leaves a controller object, but one without engine or view, so both are
    // checked before use.
    engine::Engine* engine = viewController->engine();
    if (!engine || !viewController->view())
        return false;

    RegisterPlatformPlugins(*engine);
    PrinterPlugin::Register(engine->registrarForPlugin(printerChannelName), std::move(printerSystem));
    engine->setNextFrameCallback([this] { Show(); });
    // A first frame drawn before the callback was set still leads to one that runs it.
    viewController->forceRedraw();
    return true;
}

void EngineWindow::Show()
{
    if (fullScreen)
        viewController->view()->showFullScreen();
    else
        viewController->view()->showNormal();
}
