#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The updater's work once the host has exited: verify the package again, unpack it into a fresh
// folder beside the installation, swap that in with the old folder kept as a backup, start the new
// host, and put the old folder back (and start the old host) when any step fails. The package is
// deleted in every case.
namespace update_install {

struct Job {
    std::filesystem::path package;
    std::string version;            // the version the app verified the package for
    std::filesystem::path program;  // the host program; its folder is the installation
};

using Log = std::function<void(const std::string& line)>;

enum class Outcome { Updated, RolledBack };

Outcome run(const Job& job, const Log& log);

}  // namespace update_install
