#include "install_journal.h"
#include "update_files.h"
#include "update_log.h"
#include "update_swap.h"
#include "updater_process.h"

#include <optional>
#include <string>

namespace fs = std::filesystem;

// kiosk-start --program <host program>
// What the autostart entry runs at the machine's start, from beside the installation (the swap may
// have left no installation to start from). It finishes or undoes an update that a power cut or a
// crash stopped, holds a new version still unproven to its first screen as the updater would have,
// clears what updates left behind, and starts the host. Steps go to the updater's log.
int main(int argc, char** argv)
{
    const std::vector<fs::path> args = updater_process::arguments(argc, argv);
    if (args.size() != 2 || args[0] != "--program")
        return 2;
    const fs::path program = fs::absolute(args[1]);
    const fs::path installation = program.parent_path();
    const fs::path temporary = update_swap::outsideInstallation(installation);
    const update_log::Log log = update_log::appendingTo(temporary / update_files::logName);

    bool started = false;
    try {
        std::optional<install_journal::Journal> journal = install_journal::read(installation);
        if (journal) {
            log("Kiosk start: an update to version " + journal->version + " was stopped: settling it");
            if (update_swap::settle(installation, *journal, log) == update_swap::Settled::Unproven) {
                log("The new version has yet to draw its first screen");
                // It starts the host it holds, or the previous one once that is back.
                update_swap::holdToFirstScreen(program, *journal, log);
                started = true;
            }
        }
    } catch (const std::exception& e) {
        log(std::string("ERROR: the stopped update could not be settled: ") + e.what());
    }
    update_swap::clearLeftovers(installation, log);
    update_files::removeTemporaryLeftovers(temporary, log);
    if (!started)
        started = update_swap::startHost(program, log);
    return started ? 0 : 1;
}
