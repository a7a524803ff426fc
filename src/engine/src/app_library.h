#pragma once

#include <engine/app_entry.h>
#include <engine/engine_project.h>

namespace engine {

// Loads the project's app library and runs its entry point. On failure prints the reason on
// stderr and returns false.
bool startAppLibrary(const EngineProject& project, const KioskAppEntryArgs& args);

}  // namespace engine
