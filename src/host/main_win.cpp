#include "command_line_win.h"
#include "console_win.h"
#include "engine_window_win.h"
#include "host_project.h"

#include <engine/application.h>

#include <objbase.h>
#include <windows.h>

#include <cstdlib>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    // Started from a console, write there; under a debugger without one, open a console of our own.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole();

    // The result is not acted on: start-up goes on either way.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    engine::EngineProject project = MakeEngineProject("data");
    project.entrypointArguments = CommandLineArgumentsUtf8();

    EngineWindow window(project);
    if (!window.CreateFullScreen(L"Kiosk"))
        return EXIT_FAILURE;
    // Shown at once; the first frame shows it again.
    window.ShowMaximized();
    SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
    window.SetQuitOnDestroy(true);

    // The thread's message loop is Qt's: it dispatches this window's messages as well as the
    // engine's timers, posted events and coroutine resumptions, and ends at the quit message that
    // the destroyed window posts.
    const int exitCode = engine::runMessageLoop();

    CoUninitialize();
    return exitCode;
}
