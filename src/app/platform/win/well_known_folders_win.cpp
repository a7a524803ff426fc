/*
 * Finds the shared and the documents folder through the Windows API and returns them as UTF-8.
 */
#include "platform/well_known_folders.h"

#include "platform/win/utf8_text.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

std::string WellKnownFolders::publicFolder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"PUBLIC", buffer, MAX_PATH);
    // Zero means missing or empty; a value too long for the buffer reports the size it needs, so
    // it falls through to the fixed path too.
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
    // The path has to be freed whether or not the call succeeded, and null is accepted. On failure
    // the result stays empty.
    CoTaskMemFree(path);
    return result;
}
