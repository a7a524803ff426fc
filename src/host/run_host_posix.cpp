#include "run_host_posix.h"

#include "engine_window.h"
#include "host_project.h"
#include "trial_sync.h"

#include <engine/application.h>

#include <filesystem>
#include <iostream>

std::vector<std::string> PosixCommandLineArguments(int argc, char** argv)
{
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

int RunPosixHost(std::vector<std::string> arguments)
{
    // The console, COM and the raised priority class of the Windows start-up have no part here: a
    // POSIX process keeps the terminal it was started from, and raising its priority needs
    // privileges a kiosk user does not have.
    const std::filesystem::path programFolder = engine::programFolder();
    // A version whose files may not be on the disk must not tell the updater it is healthy.
    if (const std::optional<std::string> failure = SyncInstallationOnTrial(programFolder)) {
        std::cerr << "The installation could not be written to the disk: " << *failure << std::endl;
        return 1;
    }
    engine::EngineProject project = MakeEngineProject((programFolder / "data").string());
    project.entrypointArguments = std::move(arguments);

    EngineWindow window(std::move(project), CreateSystemPrinterSystem());
    if (!window.Create())
        return 1;
    window.Show();
    return engine::runMessageLoop();
}
