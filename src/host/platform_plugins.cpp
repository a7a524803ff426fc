#include "platform_plugins.h"

void RegisterPlatformPlugins(engine::Engine&)
{
    // Nothing to register: the app uses no cloud-services, time-zone, permissions or URL-launcher
    // plug-in, and it plays its screensaver video through libmpv itself, in its own view.
}
