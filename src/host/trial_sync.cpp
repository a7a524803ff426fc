/*
 * Flushes the running installation to the disk when the environment marks this start as a trial,
 * and turns an exception into text for the caller.
 */
#include "trial_sync.h"

#include "durable_files.h"
#include "updater_process.h"

#include <cstdlib>

std::optional<std::string> SyncInstallationOnTrial(const std::filesystem::path& programFolder)
{
    const char* mark = std::getenv(updater_process::healthMarkVariable);
    // An empty mark counts as unset, but the second variable counts by its mere presence.
    if (!mark || !*mark || std::getenv(updater_process::notOnTrialVariable))
        return std::nullopt;
    try {
        durable_files::syncRunningInstallation(programFolder);
    } catch (const std::exception& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}
