#include "update_install.h"

#include "package_archive.h"
#include "update_package.h"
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

// The app exits a few seconds after starting the updater; a host still there after this is hung.
constexpr std::chrono::milliseconds kHostExitLimit = 60s;
// How long an ended process may take to go.
constexpr std::chrono::milliseconds kEndLimit = 10s;
// The splash takes at most about half a minute to hand over to the first screen.
constexpr std::chrono::milliseconds kFirstScreenLimit = 120s;
constexpr std::chrono::milliseconds kFirstScreenPoll = 100ms;
// The system may still hold the old host's files for a moment after it exited.
constexpr int kMoveAttempts = 10;
constexpr std::chrono::milliseconds kMovePause = 1s;

std::string shown(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string seconds(std::chrono::milliseconds duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count()) + " s";
}

// A name beside the installation that no earlier run left behind.
fs::path besideInstallation(const fs::path& installation, const std::string& tag)
{
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    for (int n = 0;; ++n) {
        std::string suffix = ".";
        suffix += tag;
        suffix += '-';
        suffix += std::to_string(stamp);
        if (n) {
            suffix += '-';
            suffix += std::to_string(n);
        }
        fs::path candidate = installation;
        candidate += suffix;
        if (!fs::exists(fs::symlink_status(candidate)))
            return candidate;
    }
}

// The current folder of every program the updater starts: never inside the installation, which
// Windows would then refuse to rename at the next update.
fs::path outsideInstallation(const fs::path& installation)
{
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    return error ? installation.parent_path() : temporary;
}

void move(const fs::path& from, const fs::path& to, const Log& log)
{
    std::error_code error;
    for (int attempt = 1;; ++attempt) {
        fs::rename(from, to, error);
        if (!error)
            return;
        log("Move attempt " + std::to_string(attempt) + " of " + shown(from) + " failed: " + error.message());
        if (attempt == kMoveAttempts)
            throw std::runtime_error("could not move " + shown(from) + " to " + shown(to));
        updater_process::pause(updater_clock::real(kMovePause));
    }
}

void removeQuietly(const fs::path& path, const Log& log)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        log("Could not remove " + shown(path) + ": " + error.message());
}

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
    if (updater_process::end(pid, updater_clock::real(kEndLimit))) {
        log("Old process ended");
        return true;
    }
    return false;
}

// Unpacks the verified package into a fresh folder beside the installation; throws on any failure,
// with nothing left behind.
fs::path stage(const Job& job, const fs::path& installation, const Log& log)
{
    std::ifstream package(job.package, std::ios::binary);
    if (!package)
        throw std::runtime_error("could not open the package " + shown(job.package));
    const std::string version = update_package::verify(package, update_package::trustedKey());
    // Another signed package (an older one) put in its place between the app's check and now.
    if (version != job.version)
        throw std::runtime_error("the package is for version " + version + ", not " + job.version);
    log("Package verified: version " + version);
    const fs::path staged = besideInstallation(installation, "new");
    try {
        package_archive::extract(package, staged);
        if (!fs::is_regular_file(staged / job.program.filename()))
            throw std::runtime_error("the package holds no " + shown(job.program.filename()));
    } catch (...) {
        removeQuietly(staged, log);
        throw;
    }
    log("Unpacked into " + shown(staged));
    return staged;
}

enum class FirstScreen { Drawn, Exited, NotInTime };

// Waits for the mark the new host leaves once its first screen is drawn.
FirstScreen awaitFirstScreen(updater_process::Child& host, const fs::path& mark)
{
    const auto limit = std::chrono::steady_clock::now() + updater_clock::real(kFirstScreenLimit);
    for (;;) {
        // In this order: a host that leaves its mark and then exits has drawn its first screen.
        const bool running = host.running();
        std::error_code error;
        if (fs::exists(mark, error))
            return FirstScreen::Drawn;
        if (!running)
            return FirstScreen::Exited;
        if (std::chrono::steady_clock::now() >= limit)
            return FirstScreen::NotInTime;
        updater_process::pause(kFirstScreenPoll);
    }
}

void startOld(const Job& job, const fs::path& folder, const Log& log)
{
    std::string error;
    if (updater_process::start(job.program, folder, {}, error))
        log("Re-launched original app");
    else
        log("ERROR: could not start " + shown(job.program) + ": " + error);
}

// Puts the kept folder back in place of the new one.
void restore(const fs::path& installation, const fs::path& backup, const Log& log)
{
    const fs::path failed = besideInstallation(installation, "failed");
    move(installation, failed, log);
    move(backup, installation, log);
    removeQuietly(failed, log);
    log("Rolled back to the previous version");
}

// Starts the swapped-in host and keeps it once it proves healthy; otherwise ends it and puts the
// old folder back. True when the new version stays.
bool keepWhenHealthy(const Job& job, const fs::path& installation, const fs::path& backup, const fs::path& folder,
                     const Log& log)
{
    const fs::path mark = besideInstallation(installation, "healthy");
    std::string error;
    const std::unique_ptr<updater_process::Child> host = updater_process::start(job.program, folder, mark, error);
    if (!host) {
        log("ERROR: the new version did not start: " + error);
    } else {
        log("Launched " + shown(job.program) + "; waiting for its first screen");
        const FirstScreen firstScreen = awaitFirstScreen(*host, mark);
        if (firstScreen == FirstScreen::Drawn) {
            log("The new version drew its first screen: update kept");
            removeQuietly(mark, log);
            removeQuietly(backup, log);
            return true;
        }
        log(firstScreen == FirstScreen::Exited ? "ERROR: the new version exited before drawing its first screen"
                                               : "ERROR: the new version drew no first screen within " + seconds(kFirstScreenLimit));
        const bool ended = host->end(updater_clock::real(kEndLimit));
        removeQuietly(mark, log);
        if (!ended) {
            // Putting the old folder back under it would leave two hosts running.
            log("ERROR: the new version could not be ended; the previous version stays at " + shown(backup));
            return false;
        }
    }
    restore(installation, backup, log);
    startOld(job, folder, log);
    return false;
}

Outcome install(const Job& job, const Log& log)
{
    const fs::path installation = job.program.parent_path();
    const fs::path folder = outsideInstallation(installation);
    try {
        const fs::path staged = stage(job, installation, log);
        const fs::path backup = besideInstallation(installation, "old");
        move(installation, backup, log);
        try {
            move(staged, installation, log);
        } catch (...) {
            move(backup, installation, log);
            removeQuietly(staged, log);
            throw;
        }
        return keepWhenHealthy(job, installation, backup, folder, log) ? Outcome::Updated : Outcome::NotUpdated;
    } catch (const std::exception& e) {
        log(std::string("ERROR: update failed: ") + e.what());
        startOld(job, folder, log);
    }
    return Outcome::NotUpdated;
}

}  // namespace

Outcome run(const Job& job, const Log& log)
{
    Outcome outcome = Outcome::NotUpdated;
    if (runningHostGone(job.runningHost, log))
        outcome = install(job, log);
    else
        log("ERROR: the old process could not be ended: update given up, the running version stays");
    std::error_code error;
    fs::remove(job.package, error);
    if (error)
        log("Could not delete the package: " + error.message());
    log("Cleanup done");
    return outcome;
}

}  // namespace update_install
