/*
 * Opens the folder without following a link and joins its volume serial number and file index in
 * decimal; a path that cannot be opened or queried gives the empty string, not an exception.
 */
#include "folder_identity.h"

#include <windows.h>

namespace folder_identity {

std::string of(const std::filesystem::path& folder)
{
    // The reparse point itself, not what it leads to: a junction or a link is refused below.
    const HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool read = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!read || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return {};
    // The index comes in two 32-bit halves; the high one is widened before the shift, so high 1
    // and low 5 give 4294967301.
    const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return std::to_string(info.dwVolumeSerialNumber) + ':' + std::to_string(index);
}

}  // namespace folder_identity
