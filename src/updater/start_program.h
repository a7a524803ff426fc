#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The start program (kiosk-start) that the autostart entry runs from beside the installation. The
// installation brings its own copy; it is put beside the installation only once that installation
// is the one that stays (no update under way) and only after it has shown that it runs, so that a
// new version's damaged start program never replaces one that works.
namespace start_program {

// "kiosk-start", or "kiosk-start.exe" on Windows.
std::string fileName();

// The argument with which it only says that it runs (exit code 0).
inline constexpr const char* checkArgument = "--check";

// The copy the autostart entry runs, beside the installation folder.
std::filesystem::path besideInstallation(const std::filesystem::path& installation);

// Puts the installation's start program beside it when the copy there differs, no update is under
// way and the new one passes its check; the copy there stays otherwise. Why it could not, when it
// should have; none when it is in place or has nothing to do.
std::optional<std::string> putBeside(const std::filesystem::path& installation);

}  // namespace start_program
