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
// installation's name, a point and the suffix kept here.
struct Journal {
    Phase phase = Phase::Swapping;
    std::string version;
    std::string staged;  // "new-<stamp>": the unpacked package
    std::string backup;  // "old-<stamp>": the installation as it was before the update
    std::string failed;  // "failed-<stamp>": a new version on its way out after a rollback
    std::string mark;    // "healthy-<stamp>": left by the new host once its first screen is drawn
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

// None when no update is under way. Throws JournalError for a file that is not a journal.
std::optional<Journal> read(const std::filesystem::path& installation);

// Writes the journal so that it holds after a power cut. Throws std::filesystem::filesystem_error.
void write(const std::filesystem::path& installation, const Journal& journal);

// The update is over: the journal goes, durably. Throws std::filesystem::filesystem_error.
void remove(const std::filesystem::path& installation);

}  // namespace install_journal
