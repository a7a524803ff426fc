#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A host the updater starts after an update is on trial: it asks, in KIOSK_HEALTH_MARK, for the
// mark of the first screen, and deletes the previous version once it has it. The updater that
// unpacked this version may be an earlier version's, which left the files only in the system's
// cache: a power cut soon after the mark would then leave them empty with no previous version to go
// back to. So a host on trial pushes its own installation (files and folders) to the disk before it
// starts the app that leaves the mark. A start that only waits for a first screen asks for the mark
// with KIOSK_NOT_ON_TRIAL set too: that host is on no trial. Why it could not; none when it did or
// is not on trial.
std::optional<std::string> SyncInstallationOnTrial(const std::filesystem::path& programFolder);
