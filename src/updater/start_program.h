#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The start program (kiosk-start) that the autostart entry runs from beside the installation. The
// installation brings its own copy; it is put beside the installation only once that installation
// is the one that stays (no update under way) and only after it has shown that it does what a start
// does, so that a new version's damaged start program never replaces one that works.
namespace start_program {

// "kiosk-start", or "kiosk-start.exe" on Windows.
std::string fileName();

// The argument of its check, followed by the path of the stand-in installation prepareCheck() made:
// it reads and settles the record beside the stand-in as a start does (the record goes) and exits
// 0. Alone, as earlier versions ask it, it makes and checks a stand-in of its own.
inline constexpr const char* checkArgument = "--check";

// A stand-in installation in a fresh folder under `folder`, with the record of an update stopped
// before its first rename beside it: what a start finds and settles by removing the record. The
// stand-in's path. Throws std::filesystem::filesystem_error.
std::filesystem::path prepareCheck(const std::filesystem::path& folder);

// Whether the stand-in's record was settled; the stand-in's folder goes.
bool passedCheck(const std::filesystem::path& standIn);

// The copy the autostart entry runs, beside the installation folder.
std::filesystem::path besideInstallation(const std::filesystem::path& installation);

// Puts the installation's start program beside it when the copy there differs, no update is under
// way and the new one passes its check; the copy there stays otherwise. Why it could not, when it
// should have; none when it is in place or has nothing to do.
std::optional<std::string> putBeside(const std::filesystem::path& installation);

}  // namespace start_program
