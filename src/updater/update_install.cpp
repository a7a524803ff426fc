#include "update_install.h"

#include "package_archive.h"
#include "update_package.h"
#include "updater_process.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace update_install {

namespace {

// The system may still hold the old host's files for a moment after it exited.
constexpr int kMoveAttempts = 10;
constexpr std::chrono::milliseconds kMovePause{1000};

std::string shown(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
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
        updater_process::pause(kMovePause);
    }
}

void removeQuietly(const fs::path& path, const Log& log)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        log("Could not remove " + shown(path) + ": " + error.message());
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

void startOld(const Job& job, const Log& log)
{
    std::string error;
    if (updater_process::startDetached(job.program, error))
        log("Re-launched original app");
    else
        log("ERROR: could not start " + shown(job.program) + ": " + error);
}

}  // namespace

Outcome run(const Job& job, const Log& log)
{
    const fs::path installation = job.program.parent_path();
    std::error_code error;
    Outcome outcome = Outcome::RolledBack;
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
        std::string startError;
        if (updater_process::startDetached(job.program, startError)) {
            log("Launched " + shown(job.program));
            removeQuietly(backup, log);
            outcome = Outcome::Updated;
        } else {
            log("ERROR: the new version did not start: " + startError);
            const fs::path failed = besideInstallation(installation, "failed");
            move(installation, failed, log);
            move(backup, installation, log);
            removeQuietly(failed, log);
            startOld(job, log);
        }
    } catch (const std::exception& e) {
        log(std::string("ERROR: update failed: ") + e.what());
        startOld(job, log);
    }
    fs::remove(job.package, error);
    if (error)
        log("Could not delete the package: " + error.message());
    log("Cleanup done");
    return outcome;
}

}  // namespace update_install
