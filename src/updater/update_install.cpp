#include "update_install.h"

#include "durable_files.h"
#include "install_journal.h"
#include "package_archive.h"
#include "start_program.h"
#include "update_files.h"
#include "update_log.h"
#include "update_package.h"
#include "update_swap.h"
#include "updater_clock.h"
#include "updater_process.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace update_install {

namespace {

using namespace std::chrono_literals;
using update_files::removeQuietly;
using update_files::utf8;
using update_log::seconds;

// The app exits a few seconds after starting the updater; a host still there after this is hung.
constexpr std::chrono::milliseconds kHostExitLimit = 60s;

// True once the host that started the update has gone, ended by the updater if need be.
bool runningHostGone(long pid, const Log& log)
{
    const auto started = std::chrono::steady_clock::now();
    if (updater_process::waitForExit(pid, updater_clock::real(kHostExitLimit))) {
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        log("Old process gone (waited " + seconds(waited) + ")");
        return true;
    }
    log("Old process still running after " + seconds(kHostExitLimit) + ": ending it");
    if (updater_process::end(pid, updater_clock::real(updater_process::endLimit))) {
        log("Old process ended");
        return true;
    }
    return false;
}

// An earlier updater stopped mid-way (killed, or its machine lost power) and no start has settled
// it since: the installation is made whole first. A new version it left unproven is the one that
// ran this update, so it has drawn its first screen and stays.
void settleEarlierUpdate(const fs::path& installation, const Log& log)
{
    std::optional<install_journal::Journal> journal = update_swap::readJournal(installation, log);
    if (!journal)
        return;
    log("An earlier update to version " + journal->version + " was stopped: settling it first");
    if (update_swap::settle(installation, *journal, log) == update_swap::Settled::Unproven) {
        log("The version that started this update stays");
        update_swap::keep(installation, *journal, log);
    }
}

// Unpacks the verified package into a fresh folder beside the installation, named by the journal it
// returns; throws on any failure, with nothing left behind, and `why` then says what failed in staff's
// words.
install_journal::Journal stage(const Job& job, const fs::path& installation, const Log& log, std::string& why)
{
    why = "The update package did not pass its check.";
    std::ifstream package(job.package, std::ios::binary);
    if (!package)
        throw std::runtime_error("could not open the package " + utf8(job.package));
    const std::string version = update_package::verify(package, update_package::trustedKey());
    // Another signed package (an older one) put in its place between the app's check and now.
    if (version != job.version)
        throw std::runtime_error("the package is for version " + version + ", not " + job.version);
    log("Package verified: version " + version);
    install_journal::Journal journal = install_journal::fresh(installation, version);
    const fs::path staged = install_journal::beside(installation, journal.staged);
    try {
        why = "The update package could not be unpacked: it is damaged, or the disk is full.";
        package_archive::extract(package, staged);
        // A version kept without its updater or its start program could not be updated or started
        // again without a technician.
        why = "The update package does not hold all of the kiosk's programs.";
        for (const fs::path& program : {job.program.filename(), fs::path(updater_process::programFileName("kiosk-updater")),
                                        fs::path(start_program::fileName())}) {
            if (!fs::is_regular_file(staged / program))
                throw std::runtime_error("the package holds no " + utf8(program));
        }
        // On the disk before the journal first names it: a power cut after the swap must find the
        // new version's files whole, not empty.
        why = "The new files could not be written to the disk.";
        durable_files::syncTree(staged);
    } catch (...) {
        removeQuietly(staged, log);
        throw;
    }
    log("Unpacked into " + utf8(staged));
    return journal;
}

Outcome install(const Job& job, const Log& log)
{
    const fs::path installation = job.program.parent_path();
    install_journal::Journal journal;
    std::string why = "An earlier update could not be finished.";
    try {
        settleEarlierUpdate(installation, log);
        journal = stage(job, installation, log, why);
        why = "The new files could not be put in place of the old ones.";
        update_swap::swapIn(installation, journal, log);
    } catch (const std::exception& e) {
        log(std::string("ERROR: update failed: ") + e.what());
        log(update_log::notInstalled(job.version, why));
        if (update_swap::startHost(job.program, log))
            log("Re-launched original app");
        return Outcome::NotUpdated;
    }
    try {
        return update_swap::holdToFirstScreen(job.program, journal, log) == update_swap::Trial::Kept ? Outcome::Updated
                                                                                                      : Outcome::NotUpdated;
    } catch (const std::exception& e) {
        log(std::string("ERROR: the rollback stopped: ") + e.what() + "; the next start finishes it");
    }
    return Outcome::NotUpdated;
}

}  // namespace

Outcome run(const Job& job, const Log& log)
{
    Outcome outcome = Outcome::NotUpdated;
    if (runningHostGone(job.runningHost, log))
        outcome = install(job, log);
    else {
        log("ERROR: the old process could not be ended: update given up, the running version stays");
        log(update_log::notInstalled(job.version, "The kiosk app did not close to let the update in."));
    }
    std::error_code error;
    fs::remove(job.package, error);
    if (error)
        log("Could not delete the package: " + error.message());
    // The host that started the update drew its first screen: no backup is of use any more.
    update_swap::clearLeftovers(job.program.parent_path(), update_files::Backups::Remove, log);
    log("Cleanup done");
    return outcome;
}

}  // namespace update_install
