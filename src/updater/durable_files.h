#pragma once

#include <filesystem>
#include <string>

// Files that must hold after a power cut the moment the call returns: written whole or not at all
// (a temporary file beside them, flushed to the disk, then renamed over them), and the change to
// their folder on the disk too. POSIX and Windows implementations beside this file.
namespace durable_files {

// Replaces the file with the bytes. Throws std::filesystem::filesystem_error.
void write(const std::filesystem::path& file, const std::string& bytes);

// Replaces `to` with a copy of `from`, which keeps its permissions. Throws
// std::filesystem::filesystem_error.
void copy(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the file; a missing one is no error. Throws std::filesystem::filesystem_error.
void remove(const std::filesystem::path& file);

// Renames a file to a name not taken yet. Throws std::filesystem::filesystem_error.
void rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Pushes a file written with ordinary writes (appended to, say) to the disk, and, when those writes
// created it, its entry in its folder. Throws std::filesystem::filesystem_error.
void syncFile(const std::filesystem::path& file, bool created);

// Pushes every file and folder under the folder, the folder itself and its entry in its parent to
// the disk: written with ordinary writes, they may otherwise still be only in the cache when a rename
// that relies on them has reached the disk. Throws std::filesystem::filesystem_error.
void syncTree(const std::filesystem::path& folder);

// syncTree for the folder of the running program. Windows lets no one open a program or library it
// has mapped to run for writing, which a flush needs: those files (the program and the libraries it
// has loaded) are left to the system there, every other file and folder is pushed. Throws
// std::filesystem::filesystem_error.
void syncRunningInstallation(const std::filesystem::path& folder);

}  // namespace durable_files
