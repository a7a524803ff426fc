#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Pushes a file's written bytes to the disk, so that a rename after it never publishes a file whose
// content is still only in the cache. fd is the C runtime descriptor of the open file.
bool syncFileToDisk(int fd);

// Puts the file `from` in the place of `to` in one step, and returns once that step is on the disk
// as well: a power cut afterwards brings back the new file under its name, never the one it
// replaced. The text of the failure when it could not; the rename itself may have been done then.
std::optional<std::string> replaceFileDurably(const std::filesystem::path& from, const std::filesystem::path& to);
