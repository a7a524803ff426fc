#include "platform/file_sync.h"

#include <windows.h>

#include <io.h>

#include <system_error>

bool syncFileToDisk(int fd)
{
    // FlushFileBuffers on the descriptor's handle.
    return _commit(fd) == 0;
}

std::optional<std::string> replaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Write-through: the call returns once the rename has been flushed to the disk.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return std::nullopt;
    return "cannot replace the file: " + std::system_category().message(int(GetLastError()));
}
