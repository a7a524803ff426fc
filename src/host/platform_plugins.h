#pragma once

#include <engine/view_controller.h>

// Registers the platform plug-ins with a new engine, before the host's own printer plug-in.
void RegisterPlatformPlugins(engine::Engine& engine);
