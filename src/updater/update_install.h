#pragma once

#include "update_log.h"

#include <filesystem>
#include <string>

// The updater's work once the app has handed over: wait for the running host to end (ending it
// when it does not; giving up when even that fails), verify the package again, unpack it into a
// fresh folder beside the installation, swap that in with the old folder kept as a backup, and
// start the new host. The backup goes only once the new host has drawn its first screen (it leaves
// a mark); when it exits first, or draws nothing within the limit, or any step fails, the old
// folder is put back and the old host started. Each rename is written down beside the installation
// first, so a start after a kill at any moment finishes or undoes it (update_swap.h). The package,
// and whatever earlier updates left beside the installation, is deleted in every case.
namespace update_install {

struct Job {
    std::filesystem::path package;
    std::string version;            // the version the app verified the package for
    std::filesystem::path program;  // the host program; its folder is the installation
    long runningHost = 0;           // the process id of the host that started the update
};

using update_log::Log;

enum class Outcome { Updated, NotUpdated };

Outcome run(const Job& job, const Log& log);

}  // namespace update_install
