#pragma once

#include <filesystem>
#include <string>

// What tells a folder an update made from one put in its place under the same name: its identity on
// its volume (device and inode, or volume serial and file index), which a rename keeps and no other
// folder shares. POSIX and Windows implementations beside this file.
namespace folder_identity {

// The folder's identity; empty when the path is not a folder of its own (missing, a file, a
// symbolic link or another reparse point, whatever it leads to).
std::string of(const std::filesystem::path& folder);

}  // namespace folder_identity
