#include "install_journal.h"
#include "start_program.h"
#include "update_files.h"
#include "update_log.h"
#include "update_swap.h"
#include "updater_process.h"

#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// What a start does with the record of a stopped update, on the stand-in installation of a check:
// it reads the record and settles it. True when that went through.
bool settleStandIn(const fs::path& standIn)
{
    const update_log::Log quiet = [](const std::string&) {};
    try {
        std::optional<install_journal::Journal> journal = install_journal::read(standIn);
        return journal && update_swap::settle(standIn, *journal, quiet) == update_swap::Settled::Whole;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// kiosk-start --program <host program>
// kiosk-start --check [<stand-in installation>]
// What the autostart entry runs at the machine's start, from beside the installation (the swap may
// have left no installation to start from). It finishes or undoes an update that a power cut or a
// crash stopped, holds a new version still unproven to its first screen as the updater would have,
// starts the host, and clears what updates left behind. Steps go to the updater's log. With
// --check it shows that it does what a start needs, before a new copy of it is put in place
// (start_program.h).
int main(int argc, char** argv)
{
    const std::vector<fs::path> args = updater_process::arguments(argc, argv);
    if (args.size() == 2 && args[0] == start_program::checkArgument)
        return settleStandIn(fs::absolute(args[1])) ? 0 : 1;
    if (args.size() == 1 && args[0] == start_program::checkArgument) {
        try {
            const fs::path standIn = start_program::prepareCheck(fs::temp_directory_path());
            const bool settled = settleStandIn(standIn);
            return start_program::passedCheck(standIn) && settled ? 0 : 1;
        } catch (const std::exception&) {
            return 1;
        }
    }
    if (args.size() != 2 || args[0] != "--program")
        return 2;
    const fs::path program = fs::absolute(args[1]);
    const fs::path installation = program.parent_path();
    const fs::path temporary = update_swap::outsideInstallation(installation);
    const update_log::Log log = update_log::appendingTo(temporary / update_files::logName);

    bool started = false;
    bool drawn = false;
    try {
        std::optional<install_journal::Journal> journal = update_swap::readJournal(installation, log);
        if (journal) {
            log("Kiosk start: an update to version " + journal->version + " was stopped: settling it");
            if (update_swap::settle(installation, *journal, log) == update_swap::Settled::Unproven) {
                log("The new version has yet to draw its first screen");
                // It starts the host it holds, or the previous one once that is back.
                drawn = update_swap::holdToFirstScreen(program, *journal, log) == update_swap::Trial::Kept;
                started = true;
            }
        } else {
            update_swap::bringBackLoneBackup(installation, log);
        }
    } catch (const std::exception& e) {
        log(std::string("ERROR: the stopped update could not be settled: ") + e.what());
    }
    const bool awaitFirstScreen = update_files::backupsAwaitAFirstScreen(installation);
    if (!started && awaitFirstScreen) {
        const update_swap::HostStart start = update_swap::startHostAwaitingFirstScreen(program, log);
        started = start != update_swap::HostStart::NotStarted;
        drawn = start == update_swap::HostStart::FirstScreenDrawn;
    } else if (!started) {
        started = update_swap::startHost(program, log);
    }
    // After the start: a backup may be the only copy that runs when the host did not start.
    const bool backupsGo = awaitFirstScreen ? drawn : started;
    update_swap::clearLeftovers(installation, backupsGo ? update_files::Backups::Remove : update_files::Backups::Keep, log);
    update_files::removeTemporaryLeftovers(temporary, log);
    return started ? 0 : 1;
}
