#pragma once

#include "install_journal.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Where an update keeps its files, and clearing what earlier updates left behind: a folder staged or
// kept beside the installation that a crash or a lock kept from going, and the packages and copies
// of the updater that the app leaves in the temporary folder.
namespace update_files {

using Log = std::function<void(const std::string& line)>;

// A path's UTF-8 bytes, as the log, file names and the autostart entry take them.
std::string utf8(const std::filesystem::path& path);

// Removes a folder or file with all it holds; what cannot go is logged and left.
void removeQuietly(const std::filesystem::path& path, const Log& log);

// The updater's log, in the temporary folder.
inline constexpr const char* logName = "kiosk_update.log";

// The downloaded package, in the temporary folder.
std::string packageName(long long stampMs);
// The copy of the updater the app starts, in the temporary folder: the installation it replaces
// must not hold the running updater.
std::string updaterCopyName(long long stampMs, const std::string& updaterFileName);

// Which folders beside the installation may go.
enum class Backups {
    Remove,  // the installation's host runs: a backup is of no more use
    Keep,    // it could not be started: a backup may be the only copy that can
};

// Removes every folder or file beside the installation that an update made (staged, backup, failed
// folders, first-screen marks, a half-written journal), known by the names updates give them, except
// those the journal still needs; nothing while the installation itself is missing. A journal set
// aside stays.
void removeLeftovers(const std::filesystem::path& installation,
                     const std::optional<install_journal::Journal>& journal, Backups backups, const Log& log);

// Whether the backups beside the installation wait for a host to draw its first screen before they
// go: a journal set aside beside them may have named one as the only copy that runs.
bool backupsAwaitAFirstScreen(const std::filesystem::path& installation);

// Removes the packages and updater copies in the temporary folder. One still in use (the running
// updater on Windows) stays for the next time.
void removeTemporaryLeftovers(const std::filesystem::path& temporaryFolder, const Log& log);

}  // namespace update_files
