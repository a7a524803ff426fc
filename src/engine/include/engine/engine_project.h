#pragma once

#include <string>
#include <vector>

namespace engine {

// What the host tells the engine to load. Paths are UTF-8; a relative path is taken from the
// folder of the running program, never from the working directory.
struct EngineProject {
    std::string assetsPath;
    std::string icuDataPath;
    std::string appLibraryPath;
    std::string entrypoint;  // the app library's entry symbol; empty for KIOSK_APP_ENTRY_SYMBOL
    std::vector<std::string> entrypointArguments;
};

// The folder of the running program, UTF-8.
std::string programFolder();
// An absolute path as it stands, a relative one against programFolder().
std::string resolveProjectPath(const std::string& path);

}  // namespace engine
