/*
 * Reads the running program's product version from its own file. The version block is loaded
 * whole, its translation table gives the language and code page, and these form the key of the
 * string. Any step that fails ends the search without a value.
 */
#include "platform/host_version.h"

#include "platform/win/utf8_text.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

// The "ProductVersion" string of the program's version resource, in its first translation.
std::optional<std::string> HostVersion::productVersion()
{
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A path that does not fit is cut off and reported as exactly MAX_PATH, so that length counts
    // as failure.
    if (length == 0 || length == MAX_PATH)
        return std::nullopt;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(program, &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> info(size);
    if (!GetFileVersionInfoW(program, 0, size, info.data()))
        return std::nullopt;

    struct Translation {
        WORD language;
        WORD codePage;
    };
    // The query returns pointers into info, which must stay alive and unchanged until the value is
    // copied.
    Translation* translations = nullptr;
    UINT translationBytes = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &translationBytes)
        || translationBytes < sizeof(Translation))
        return std::nullopt;

    // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\ProductVersion, 39
    // characters, well within the buffer.
    wchar_t key[64];
    swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", translations[0].language,
             translations[0].codePage);
    wchar_t* value = nullptr;
    UINT valueChars = 0;
    if (!VerQueryValueW(info.data(), key, reinterpret_cast<void**>(&value), &valueChars) || valueChars == 0)
        return std::nullopt;
    return toUtf8(value, int(wcslen(value)));
}
