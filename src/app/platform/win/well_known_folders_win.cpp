#include "platform/well_known_folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace {

std::string toUtf8(const wchar_t* text, int length)
{
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string WellKnownFolders::publicFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"PUBLIC", buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return toUtf8(buffer, int(length));
    return "C:\\Users\\Public";
}

std::string WellKnownFolders::documentsFolder()
{
    PWSTR path = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)))
        result = toUtf8(path, int(wcslen(path)));
    CoTaskMemFree(path);
    return result;
}
