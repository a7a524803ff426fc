#pragma once

#include <filesystem>
#include <string>

// What tells a folder an update made from one put in its place under the same name: its inode (on
// Windows its file index), which a rename keeps and no other folder on its volume shares. It is
// written "<device>:<inode>" ("<volume serial>:<file index>"), the only form the previous release's
// start program reads, but the device is never compared: a rename never leaves its volume, the same
// disk can come back under another device number after a power cut, and a volume serial can be
// rewritten by a disk tool or a restored image. POSIX and Windows implementations beside this file.
namespace folder_identity {

// The folder's identity; empty when the path is not a folder of its own (missing, a file, a
// symbolic link or another reparse point, whatever it leads to).
std::string of(const std::filesystem::path& folder);

// The inode an identity names: what follows its last colon, or all of it.
inline std::string inodeOf(const std::string& identity)
{
    return identity.substr(identity.rfind(':') + 1);
}

// Whether the folder has that identity's inode: as of() gives it, whatever its device, or the inode
// alone.
inline bool matches(const std::filesystem::path& folder, const std::string& identity)
{
    const std::string inode = inodeOf(identity);
    return !inode.empty() && inodeOf(of(folder)) == inode;
}

}  // namespace folder_identity
