/*
 * Loads the app library through the Windows loader and runs its entry point. Each failure before
 * the entry call prints its reason on stderr and returns false; a load failure carries the
 * system's own error text. Once the entry point is called, its result decides and the library
 * stays loaded.
 */
#include "app_library.h"

#include "program_file.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace engine {

namespace {

// The system's text for an error code, as UTF-8 without the trailing line break.
std::string errorText(DWORD code)
{
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function allocates the text itself and stores its address through
    // the pointer argument, hence the cast of &buffer. IGNORE_INSERTS leaves placeholders such as
    // %1 as they are, since no arguments are passed for them.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Nothing was allocated in this case, so there is nothing to free.
    if (length == 0)
        return "error " + std::to_string(code);
    std::wstring text(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    // The first call only measures, the second fills the string. The length is passed explicitly,
    // so the size counts no terminating null.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace

bool startAppLibrary(const EngineProject& project, const KioskAppEntryArgs& args)
{
    // LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR needs a full path, so a relative one must be resolved
    // first.
    const std::string path = resolveProjectPath(project.appLibraryPath);
    // The app's own dependencies come from its folder, the program's folder and the system's,
    // never from the working directory or PATH.
    HMODULE library = LoadLibraryExW(pathFromUtf8(path).c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!library) {
        std::fprintf(stderr, "[Engine] Cannot load the app library: %s: %s\n", path.c_str(),
                     errorText(GetLastError()).c_str());
        return false;
    }
    const std::string symbol = appEntrySymbol(project);
    const auto entry =
        reinterpret_cast<KioskAppEntryFn>(reinterpret_cast<void*>(GetProcAddress(library, symbol.c_str())));
    if (!entry) {
        std::fprintf(stderr, "[Engine] The app library %s has no entry point %s\n", path.c_str(), symbol.c_str());
        FreeLibrary(library);
        return false;
    }
    return runAppEntry(entry, args);
}

}  // namespace engine
