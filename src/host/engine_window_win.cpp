/*
 * Runs the engine inside a Win32 window by way of its base class's hooks. OnCreated builds the
 * controller and connects everything to it, HandleMessage offers each message to the controller
 * before the base class sees it, and OnDestroyed ends the engine before the base class does its
 * own part. The hooks share viewController, which may be null or hold no engine.
 */
#include "engine_window_win.h"

#include "platform_plugins.h"
#include "printer_plugin.h"

#include <optional>

EngineWindow::EngineWindow(const engine::EngineProject& project) : project(project)
{
}

EngineWindow::~EngineWindow()
{
    viewController.reset();
}

bool EngineWindow::OnCreated()
{
    // The base class goes first, because the client area measured below needs a finished window.
    if (!Win32Window::OnCreated())
        return false;

    const RECT frame = GetClientArea();
    viewController =
        std::make_unique<engine::ViewController>(frame.right - frame.left, frame.bottom - frame.top, project);
    engine::Engine* engine = viewController->engine();
    if (!engine || !viewController->view())
        return false;

    RegisterPlatformPlugins(*engine);
    PrinterPlugin::Register(engine->registrarForPlugin(printerChannelName), CreateSystemPrinterSystem());
    AttachChildContent(reinterpret_cast<HWND>(viewController->view()->nativeWindow()));
    engine->setNextFrameCallback([this] { ShowMaximized(); });
    // A first frame drawn before the callback was set still leads to one that runs it.
    viewController->forceRedraw();
    return true;
}

void EngineWindow::OnDestroyed()
{
    if (viewController) {
        // Moving the controller out empties the member first, so a message arriving while the
        // engine shuts down finds no controller in HandleMessage.
        std::unique_ptr<engine::ViewController> controller = std::move(viewController);
        controller.reset();
    }
    Win32Window::OnDestroyed();
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (viewController) {
        const std::optional<LRESULT> result =
            viewController->handleTopLevelWindowProc(window, message, wparam, lparam);
        // A value means the message is dealt with and ends here; nullopt lets it continue to the
        // font check and the base class.
        if (result)
            return *result;
    }
    // A controller whose creation failed has no engine.
    if (message == WM_FONTCHANGE && viewController && viewController->engine())
        viewController->engine()->reloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
