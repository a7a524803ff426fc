#pragma once

#include <engine/engine_project.h>

#include <string>

// The engine project of the "data" folder: the engine's assets, its ICU data and the app library
// app.so, with no entry-point name (the app's default entry point).
engine::EngineProject MakeEngineProject(const std::string& dataFolder);
