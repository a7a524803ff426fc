#include "update_swap.h"

#include "folder_identity.h"
#include "start_program.h"
#include "update_files.h"
#include "update_log.h"
#include "updater_clock.h"
#include "updater_process.h"

#include <chrono>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace update_swap {

namespace {

using namespace std::chrono_literals;
using install_journal::Journal;
using install_journal::Phase;
using update_files::removeQuietly;
using update_files::utf8;
using update_log::seconds;

// The splash takes at most about half a minute to hand over to the first screen.
constexpr std::chrono::milliseconds kFirstScreenLimit = 120s;
constexpr std::chrono::milliseconds kFirstScreenPoll = 100ms;
// Why a version was not installed, in staff's words (update_log::notInstalled).
constexpr const char* kInterrupted = "The update was interrupted, and the previous version was put back.";
constexpr const char* kNotInPlace = "The new version's folder was replaced while it was being installed.";
constexpr const char* kNotEnded = " It could not be closed, so it stays until the kiosk's next start, which keeps it only if it "
                                  "shows its first screen then and otherwise puts the previous version back.";
// The system may still hold the old host's files for a moment after it exited.
constexpr int kMoveAttempts = 10;
constexpr std::chrono::milliseconds kMovePause = 1s;

bool present(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// The folder is the one the update made under that name, not a link or a folder put there since. A
// record of the first format names no identity: a folder of its own under the name is taken, as the
// updater that wrote it took it.
bool madeByTheUpdate(const fs::path& folder, const std::string& identity)
{
    return identity.empty() ? !folder_identity::of(folder).empty() : folder_identity::matches(folder, identity);
}

void move(const fs::path& from, const fs::path& to, const Log& log)
{
    std::error_code error;
    for (int attempt = 1;; ++attempt) {
        fs::rename(from, to, error);
        if (!error)
            return;
        log("Move attempt " + std::to_string(attempt) + " of " + utf8(from) + " failed: " + error.message());
        if (attempt == kMoveAttempts)
            throw std::runtime_error("could not move " + utf8(from) + " to " + utf8(to));
        updater_process::pause(updater_clock::real(kMovePause));
    }
}

// Moves a folder the update made, looked at right before the rename: a link or a folder put under
// its name since is never moved into the installation's place.
void moveOwn(const fs::path& from, const std::string& identity, const fs::path& to, const Log& log)
{
    if (!madeByTheUpdate(from, identity))
        throw std::runtime_error(utf8(from) + " is not the folder this update made");
    move(from, to, log);
}

// A phase that could not be written leaves the earlier one, which the disk's state still reads
// right (see settle): the update goes on.
void record(const fs::path& installation, Journal& journal, Phase phase, const Log& log)
{
    journal.phase = phase;
    try {
        install_journal::write(installation, journal);
    } catch (const std::exception& e) {
        log(std::string("Could not record the update's phase: ") + e.what());
    }
}

void forget(const fs::path& installation, const Log& log)
{
    try {
        install_journal::remove(installation);
    } catch (const std::exception& e) {
        log(std::string("Could not remove the update journal: ") + e.what());
    }
}

// Sets the new version aside and puts the backup back, from wherever an earlier try stopped. The
// backup is looked at before anything moves, so that a rollback that cannot finish leaves the
// installation in place, and again right before its own rename.
void rollBack(const fs::path& installation, Journal& journal, const Log& log)
{
    const fs::path backup = install_journal::beside(installation, journal.backup);
    const fs::path failed = install_journal::beside(installation, journal.failed);
    if (!madeByTheUpdate(backup, journal.backupIdentity))
        throw std::runtime_error(utf8(backup) + " is not the backup this update made");
    record(installation, journal, Phase::RollingBack, log);
    if (present(installation))
        move(installation, failed, log);
    moveOwn(backup, journal.backupIdentity, installation, log);
    forget(installation, log);
    removeQuietly(failed, log);
    removeQuietly(install_journal::beside(installation, journal.mark), log);
    log("Rolled back to the previous version");
}

enum class FirstScreen { Drawn, Exited, NotInTime };

// Waits for the mark the new host leaves once its first screen is drawn.
FirstScreen awaitFirstScreen(updater_process::Child& host, const fs::path& mark)
{
    const auto limit = std::chrono::steady_clock::now() + updater_clock::real(kFirstScreenLimit);
    for (;;) {
        // In this order: a host that leaves its mark and then exits has drawn its first screen.
        const bool running = host.running();
        if (present(mark))
            return FirstScreen::Drawn;
        if (!running)
            return FirstScreen::Exited;
        if (std::chrono::steady_clock::now() >= limit)
            return FirstScreen::NotInTime;
        updater_process::pause(kFirstScreenPoll);
    }
}

}  // namespace

fs::path outsideInstallation(const fs::path& installation)
{
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    return error ? installation.parent_path() : temporary;
}

void swapIn(const fs::path& installation, Journal& journal, const Log& log)
{
    const fs::path staged = install_journal::beside(installation, journal.staged);
    const fs::path backup = install_journal::beside(installation, journal.backup);
    journal.stagedIdentity = folder_identity::of(staged);
    journal.backupIdentity = folder_identity::of(installation);
    if (journal.stagedIdentity.empty() || journal.backupIdentity.empty())
        throw std::runtime_error(utf8(installation) + " or the staged folder is not a folder of its own (a link?)");
    journal.phase = Phase::Swapping;
    install_journal::write(installation, journal);
    try {
        moveOwn(installation, journal.backupIdentity, backup, log);
    } catch (...) {
        forget(installation, log);
        throw;
    }
    try {
        moveOwn(staged, journal.stagedIdentity, installation, log);
    } catch (...) {
        // Should this fail too, the journal stays: the next start puts the backup back.
        moveOwn(backup, journal.backupIdentity, installation, log);
        forget(installation, log);
        throw;
    }
    record(installation, journal, Phase::Trial, log);
    log("Swapped in version " + journal.version + "; the previous one is kept at " + utf8(backup));
}

Trial holdToFirstScreen(const fs::path& program, Journal& journal, const Log& log)
{
    const fs::path installation = program.parent_path();
    const fs::path mark = install_journal::beside(installation, journal.mark);
    std::string error;
    const std::unique_ptr<updater_process::Child> host =
        updater_process::start(program, outsideInstallation(installation), mark, updater_process::OnTrial::Yes, error);
    std::string why = "The new version could not be started.";
    if (!host) {
        log("ERROR: the new version did not start: " + error);
    } else {
        log("Launched " + utf8(program) + "; waiting for its first screen");
        const FirstScreen firstScreen = awaitFirstScreen(*host, mark);
        // What drew must be the version the update put in place, not a link put there since.
        const bool inPlace = madeByTheUpdate(installation, journal.stagedIdentity);
        if (firstScreen == FirstScreen::Drawn && inPlace) {
            log("The new version drew its first screen: update kept");
            keep(installation, journal, log);
            return Trial::Kept;
        }
        if (firstScreen == FirstScreen::Drawn) {
            log("ERROR: " + utf8(installation) + " is not the folder this update put in place: it is not kept");
            why = kNotInPlace;
        } else if (firstScreen == FirstScreen::Exited) {
            log("ERROR: the new version exited before drawing its first screen");
            why = "The new version closed before it showed its first screen.";
        } else {
            log("ERROR: the new version drew no first screen within " + seconds(kFirstScreenLimit));
            why = "The new version did not show its first screen within "
                  + std::to_string(std::chrono::duration_cast<std::chrono::minutes>(kFirstScreenLimit).count()) + " minutes.";
        }
        if (!host->end(updater_clock::real(updater_process::endLimit))) {
            // Putting the old folder back under it would leave two hosts running.
            removeQuietly(mark, log);
            log("ERROR: the new version could not be ended; the previous version stays at "
                + utf8(install_journal::beside(installation, journal.backup)) + " for the next start");
            log(update_log::notInstalled(journal.version, why + kNotEnded));
            return Trial::Stuck;
        }
    }
    rollBack(installation, journal, log);
    log(update_log::notInstalled(journal.version, why));
    if (startHost(program, log))
        log("Re-launched original app");
    return Trial::RolledBack;
}

void keep(const fs::path& installation, const Journal& journal, const Log& log)
{
    log(update_log::installed(journal.version));
    // The journal first: a backup half removed is then a leftover, never a folder to put back.
    forget(installation, log);
    removeQuietly(install_journal::beside(installation, journal.backup), log);
    removeQuietly(install_journal::beside(installation, journal.mark), log);
    if (const std::optional<std::string> problem = start_program::putBeside(installation))
        log("ERROR: " + *problem);
}

std::optional<Journal> readJournal(const fs::path& installation, const Log& log)
{
    try {
        return install_journal::read(installation);
    } catch (const install_journal::JournalError& e) {
        try {
            const fs::path aside = install_journal::setAside(installation);
            log(std::string("ERROR: ") + e.what() + ": set aside as " + utf8(aside));
        } catch (const std::exception& moved) {
            log(std::string("ERROR: ") + e.what() + " and cannot be set aside: " + moved.what());
            throw;
        }
    }
    return std::nullopt;
}

bool bringBackLoneBackup(const fs::path& installation, const Log& log)
{
    if (present(installation))
        return false;
    const std::string prefix = utf8(installation.filename()) + ".old-";
    std::vector<fs::path> backups;
    std::error_code error;
    for (fs::directory_iterator entry(installation.parent_path(), error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = utf8(entry->path().filename());
        if (name.compare(0, prefix.size(), prefix) == 0 && install_journal::isUpdateSuffix(name.substr(prefix.size() - 4))
            && !folder_identity::of(entry->path()).empty())
            backups.push_back(entry->path());
    }
    if (backups.size() != 1) {
        log("ERROR: " + utf8(installation) + " is missing and " + std::to_string(backups.size())
            + " backups are beside it: none is put back");
        return false;
    }
    move(backups.front(), installation, log);
    log("Put back " + utf8(backups.front()) + ": the installation was missing");
    return true;
}

Settled settle(const fs::path& installation, Journal& journal, const Log& log)
{
    const fs::path backup = install_journal::beside(installation, journal.backup);
    const bool backupThere = madeByTheUpdate(backup, journal.backupIdentity);
    if (present(backup) && !backupThere)
        log("ERROR: " + utf8(backup) + " is not the backup this update made: it is not used");
    if (!present(installation)) {
        // Stopped between the two renames of the swap or of a rollback.
        if (backupThere) {
            move(backup, installation, log);
            forget(installation, log);
            log("Put the previous version back in place");
            log(update_log::notInstalled(journal.version, kInterrupted));
            return Settled::Whole;
        }
        // The backup is gone; the staged version was whole on the disk before the journal was first
        // written, so it is the copy there is.
        const fs::path staged = install_journal::beside(installation, journal.staged);
        if (journal.phase == Phase::Swapping && madeByTheUpdate(staged, journal.stagedIdentity)) {
            move(staged, installation, log);
            forget(installation, log);
            log("ERROR: the previous version's backup is gone: version " + journal.version + " put in place");
            log(update_log::installed(journal.version));
            return Settled::Whole;
        }
        throw std::runtime_error("neither " + utf8(installation) + " nor a copy the update made is there");
    }
    if (!backupThere) {
        // The swap had not begun, or a rollback had put the backup back: nothing waits.
        forget(installation, log);
        log(update_log::notInstalled(journal.version, kInterrupted));
        return Settled::Whole;
    }
    if (journal.phase == Phase::RollingBack) {
        rollBack(installation, journal, log);
        log(update_log::notInstalled(journal.version, kInterrupted));
        return Settled::Whole;
    }
    if (!madeByTheUpdate(installation, journal.stagedIdentity)) {
        log("ERROR: " + utf8(installation) + " is not the folder this update put in place: it is not kept");
        rollBack(installation, journal, log);
        log(update_log::notInstalled(journal.version, kNotInPlace));
        return Settled::Whole;
    }
    if (present(install_journal::beside(installation, journal.mark))) {
        log("The new version had drawn its first screen: update kept");
        keep(installation, journal, log);
        return Settled::Whole;
    }
    if (journal.phase != Phase::Trial)
        record(installation, journal, Phase::Trial, log);
    return Settled::Unproven;
}

void clearLeftovers(const fs::path& installation, update_files::Backups backups, const Log& log)
{
    try {
        update_files::removeLeftovers(installation, readJournal(installation, log), backups, log);
    } catch (const std::exception& e) {
        log(std::string("ERROR: nothing beside the installation is removed: ") + e.what());
    }
}

bool startHost(const fs::path& program, const Log& log)
{
    std::string error;
    if (updater_process::start(program, outsideInstallation(program.parent_path()), {}, updater_process::OnTrial::No, error))
        return true;
    log("ERROR: could not start " + utf8(program) + ": " + error);
    return false;
}

HostStart startHostAwaitingFirstScreen(const fs::path& program, const Log& log)
{
    const fs::path installation = program.parent_path();
    // Named as an update's mark: a start after a kill clears it.
    const fs::path mark = install_journal::beside(installation, install_journal::fresh(installation, {}).mark);
    std::string error;
    // No trial: the host has nothing to prove before the mark, and a failed write never stops it.
    const std::unique_ptr<updater_process::Child> host =
        updater_process::start(program, outsideInstallation(installation), mark, updater_process::OnTrial::No, error);
    if (!host) {
        log("ERROR: could not start " + utf8(program) + ": " + error);
        return HostStart::NotStarted;
    }
    const FirstScreen firstScreen = awaitFirstScreen(*host, mark);
    removeQuietly(mark, log);
    if (firstScreen == FirstScreen::Drawn)
        return HostStart::FirstScreenDrawn;
    log("ERROR: " + utf8(program) + " drew no first screen: the backups beside the installation stay");
    return HostStart::NoFirstScreen;
}

}  // namespace update_swap
