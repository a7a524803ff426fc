#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The log the updater and the start program write every step to: each line stamped with the local
// time and flushed to the disk before the next step, so a kill or a power cut at any moment leaves
// what came before it, the line that ends an update above all.
namespace update_log {

using Log = std::function<void(const std::string& line)>;

Log appendingTo(const std::filesystem::path& file);

// A duration as the log shows it, in whole seconds.
std::string seconds(std::chrono::milliseconds duration);

// The line each update ends with, written before the host that stays is started: the version it
// was for, and when it was not installed, why, in staff's words. The control panel reads it back.
std::string installed(const std::string& version);
std::string notInstalled(const std::string& version, const std::string& why);

// How the last update that the log tells of ended.
struct Ending {
    std::string version;
    std::string whyNotInstalled;  // empty when it was installed
};

// The last update's ending in the log's text; none when it tells of none.
std::optional<Ending> lastEnding(const std::string& text);

}  // namespace update_log
