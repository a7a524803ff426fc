#include "program_file.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace engine {

std::filesystem::path programFile()
{
    // The buffer grows until the whole path fits: a path may be longer than MAX_PATH.
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, file.data(), DWORD(file.size()));
        if (length == 0) {
            std::fprintf(stderr, "[Engine] Cannot find the running program: error %lu\n", GetLastError());
            return {};
        }
        if (length < file.size()) {
            file.resize(length);
            return std::filesystem::path(file);
        }
        file.resize(file.size() * 2);
    }
}

}  // namespace engine
