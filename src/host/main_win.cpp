#include "command_line_win.h"
#include "console_win.h"
#include "engine_window_win.h"
#include "host_project.h"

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

    MSG message;
    // GetMessageW returns -1 on failure; only a positive result is a message to dispatch.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
