#include "app_library.h"

#include <cstdio>

namespace engine {

std::string appEntrySymbol(const EngineProject& project)
{
    return project.entrypoint.empty() ? KIOSK_APP_ENTRY_SYMBOL : project.entrypoint;
}

bool runAppEntry(KioskAppEntryFn entry, const KioskAppEntryArgs& args)
{
    // The library stays loaded for the rest of the process once its code has run: Qt keeps its
    // types and resources registered.
    const int result = entry(&args);
    if (result != 0) {
        std::fprintf(stderr, "[Engine] The app's entry point returned %d\n", result);
        return false;
    }
    return true;
}

}  // namespace engine
