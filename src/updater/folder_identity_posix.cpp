#include "folder_identity.h"

#include <sys/stat.h>

namespace folder_identity {

std::string of(const std::filesystem::path& folder)
{
    struct stat status {};
    // lstat: a link is not the folder it names.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    return std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
}

}  // namespace folder_identity
