#pragma once

#include <engine/app_entry.h>
#include <engine/engine_project.h>

#include <string>

namespace engine {

// Loads the project's app library and runs its entry point. On failure prints the reason on
// stderr and returns false.
bool startAppLibrary(const EngineProject& project, const KioskAppEntryArgs& args);

// The entry point's name: the project's, else the standard one.
std::string appEntrySymbol(const EngineProject& project);
// Runs the loaded library's entry point; false (with the reason on stderr) when it refused to start.
bool runAppEntry(KioskAppEntryFn entry, const KioskAppEntryArgs& args);

}  // namespace engine
