#include "platform_plugins.h"

void RegisterPlatformPlugins(engine::Engine&)
{
    // Nothing to register: the app uses no cloud-services, time-zone, permissions or URL-launcher
    // plug-in, and it plays its screensaver video through libmpv itself, drawn in software into the
    // engine's view; the Windows build puts libmpv's library beside the program.
}
