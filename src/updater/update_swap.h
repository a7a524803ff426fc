#pragma once

#include "install_journal.h"
#include "update_files.h"
#include "update_log.h"

#include <filesystem>
#include <optional>

// The installation's swap and what follows it, for the updater and for the start program alike:
// the staged folder put in place with the old installation kept as the backup, the new version
// held to its first screen, kept or rolled back; and, after a kill or a power cut at any of these
// moments, the installation made whole again from what the journal and the disk say. Every rename
// is recorded in the journal first, and each update's end is written to the log
// (update_log::installed, update_log::notInstalled) before the host that stays is started.
namespace update_swap {

using update_log::Log;

// The current folder of every program started here: never inside the installation, which Windows
// would then refuse to rename at the next update.
std::filesystem::path outsideInstallation(const std::filesystem::path& installation);

// Moves the installation to the journal's backup and the staged folder into its place, with the
// journal written before the first rename and set to the trial after the second, and each folder
// looked at right before it is moved. Throws; the installation is then as it was, or, when even
// putting it back failed, the journal says so.
void swapIn(const std::filesystem::path& installation, install_journal::Journal& journal, const Log& log);

enum class Trial {
    Kept,        // the new version drew its first screen
    RolledBack,  // it did not: the previous version is back and started
    Stuck,       // it did not and could not be ended: it stays, the backup beside it, for the next start
};

// Starts the host of the new version with the first-screen mark asked for, keeps the version once
// the mark is there and the installation is still the folder the update put in place, and otherwise
// ends it, puts the backup back and starts that. Throws when the rollback cannot finish; the journal
// then says where it stopped.
Trial holdToFirstScreen(const std::filesystem::path& program, install_journal::Journal& journal, const Log& log);

// The version in place stays: the journal goes, then the backup and the mark, and its start
// program is put beside the installation once it has shown that it runs.
void keep(const std::filesystem::path& installation, const install_journal::Journal& journal, const Log& log);

// The journal beside the installation; none when no update is under way. One that cannot be read
// is set aside and logged, so that it holds back neither updates nor clean-ups.
std::optional<install_journal::Journal> readJournal(const std::filesystem::path& installation, const Log& log);

// With no journal and no installation, a single backup an update left (never a link, never a second
// candidate) is the whole copy there is: it is put back. True when it was.
bool bringBackLoneBackup(const std::filesystem::path& installation, const Log& log);

enum class Settled {
    Whole,     // the installation is whole: the previous version, or a new one already proven
    Unproven,  // a new version is in place with its backup beside it and has yet to draw its first screen
};

// After an update stopped at any moment, brings back a whole installation: a swap that stopped
// halfway is undone, a rollback that stopped halfway is finished, and a new version in place is
// kept when its mark is there. Only folders the update made are moved or kept (their identities are
// in the journal; in one of the first format, any folder of its own): a link or a folder put under
// their names is never swapped in. Throws when the installation cannot be made whole.
Settled settle(const std::filesystem::path& installation, install_journal::Journal& journal, const Log& log);

// Removes what earlier updates left beside the installation, sparing what a journal still names, and
// the backups unless they may go.
void clearLeftovers(const std::filesystem::path& installation, update_files::Backups backups, const Log& log);

// Starts the host as an ordinary start does; false when it could not.
bool startHost(const std::filesystem::path& program, const Log& log);

enum class HostStart { NotStarted, NoFirstScreen, FirstScreenDrawn };

// Starts the host with its first-screen mark asked for and waits for the mark as long as a new
// version's trial would; the host runs on whatever comes, there being nothing to put back.
HostStart startHostAwaitingFirstScreen(const std::filesystem::path& program, const Log& log);

}  // namespace update_swap
