#include "platform/file_sync.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

std::string failure(const char* step, int error)
{
    return std::string(step) + ": " + std::generic_category().message(error);
}

}  // namespace

bool syncFileToDisk(int fd)
{
    return ::fsync(fd) == 0;
}

std::optional<std::string> replaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        return failure("cannot rename the file", errno);
    // A name lives in its folder: until the folder is synced, a power cut can bring back the old file.
    const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return failure("cannot open the folder to sync it", errno);
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        return failure("cannot sync the folder", error);
    return std::nullopt;
}
