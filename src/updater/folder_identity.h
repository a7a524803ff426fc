#pragma once

#include <filesystem>
#include <string>

// What tells a folder an update made from one put in its place under the same name: its inode (on
// Windows its file index), which a rename keeps and no other folder on its volume shares. A rename
// never leaves its volume, so the volume's own number (device, volume serial) is not part of it: the
// same disk can come back under another device number after a power cut, and a volume serial can be
// rewritten by a disk tool or a restored image. POSIX and Windows implementations beside this file.
namespace folder_identity {

// The folder's identity; empty when the path is not a folder of its own (missing, a file, a
// symbolic link or another reparse point, whatever it leads to).
std::string of(const std::filesystem::path& folder);

// Whether the folder has that identity: as of() gives it, or in the form earlier versions recorded,
// "<device>:<inode>", whose device is not compared.
inline bool matches(const std::filesystem::path& folder, const std::string& identity)
{
    const std::string inode = identity.substr(identity.rfind(':') + 1);
    return !inode.empty() && of(folder) == inode;
}

}  // namespace folder_identity
