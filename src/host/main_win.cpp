#include "command_line_win.h"
#include "console_win.h"
#include "engine_window_win.h"
#include "host_project.h"
#include "trial_sync.h"

#include <engine/application.h>
#include <engine/engine_project.h>

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int)
{
    // Started from a console, write there; under a debugger without one, open a console of our own.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole();

    // A version whose files may not be on the disk must not tell the updater it is healthy.
    const std::string programFolder = engine::programFolder();
    if (const std::optional<std::string> failure =
            SyncInstallationOnTrial(std::filesystem::path(std::u8string(programFolder.begin(), programFolder.end())))) {
        std::fprintf(stderr, "The installation could not be written to the disk: %s\n", failure->c_str());
        return EXIT_FAILURE;
    }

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
