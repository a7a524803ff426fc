/*
 * Opens the app library with dlopen, looks up the entry symbol and passes it to runAppEntry, whose
 * result is the answer.
 */
#include "app_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace engine {

bool startAppLibrary(const EngineProject& project, const KioskAppEntryArgs& args)
{
    const std::string path = resolveProjectPath(project.appLibraryPath);
    // RTLD_NOW binds every undefined symbol here, so an unresolved one fails the load with a
    // dlerror text rather than a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "[Engine] Cannot load the app library: %s\n", dlerror());
        return false;
    }
    const std::string symbol = appEntrySymbol(project);
    const auto entry = reinterpret_cast<KioskAppEntryFn>(dlsym(library, symbol.c_str()));
    if (!entry) {
        std::fprintf(stderr, "[Engine] The app library %s has no entry point %s\n", path.c_str(), symbol.c_str());
        // The entry point has not run yet, so unloading is still possible.
        dlclose(library);
        return false;
    }
    return runAppEntry(entry, args);
}

}  // namespace engine
