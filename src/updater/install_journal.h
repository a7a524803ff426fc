#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

// What an update is doing to the installation, written beside it (<installation>.update) before
// its first rename and kept until the installation is whole again, so that whoever starts the kiosk
// after a power cut or a crash at any moment can finish or undo the update.
namespace install_journal {

enum class Phase {
    Swapping,     // the installation goes to the backup, then the staged folder into its place
    Trial,        // the new version is in place and has yet to draw its first screen
    RollingBack,  // the new version failed: it goes aside and the backup comes back
};

// One update's folders and mark, each beside the installation and named after it: the
// installation's name, a point and the suffix kept here. The two folders' identities
// (folder_identity.h) tell them from anything put under their names since; a record of the first
// format, written by an earlier version's updater, has none.
struct Journal {
    Phase phase = Phase::Swapping;
    std::string version;
    std::string staged;  // "new-<stamp>": the unpacked package, whole on the disk
    std::string backup;  // "old-<stamp>": the installation as it was before the update
    std::string failed;  // "failed-<stamp>": a new version on its way out after a rollback
    std::string mark;    // "healthy-<stamp>": left by the new host once its first screen is drawn
    std::string stagedIdentity;
    std::string backupIdentity;  // the installation's, which the backup keeps
};

// A journal that is there but is not one; the text says why.
class JournalError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The journal of a new update to that version, its names used by nothing beside the installation.
Journal fresh(const std::filesystem::path& installation, const std::string& version);

// The entry beside the installation with that suffix.
std::filesystem::path beside(const std::filesystem::path& installation, const std::string& suffix);

// The journal's own file.
std::filesystem::path fileOf(const std::filesystem::path& installation);

// Whether a suffix is one an update gives the folders and marks beside the installation: "new-",
// "old-", "failed-" or "healthy-" and a stamp of digits ("<ms>" or "<ms>-<n>").
bool isUpdateSuffix(const std::string& suffix);

// None when no update is under way. Reads the first format too. Throws JournalError for a file
// that is not a journal.
std::optional<Journal> read(const std::filesystem::path& installation);

// Writes the journal so that it holds after a power cut. Throws std::filesystem::filesystem_error.
void write(const std::filesystem::path& installation, const Journal& journal);

// The update is over: the journal goes, durably. Throws std::filesystem::filesystem_error.
void remove(const std::filesystem::path& installation);

// Moves a journal that cannot be read aside (<installation>.update.bad-<stamp>), where it no longer
// holds back updates and clean-ups and stays for whoever looks into it; its new path. Throws
// std::filesystem::filesystem_error.
std::filesystem::path setAside(const std::filesystem::path& installation);

// The start of the suffix of a journal set aside.
inline constexpr const char* setAsideSuffix = "update.bad-";

}  // namespace install_journal
