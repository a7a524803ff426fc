#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

// The log the updater and the start program write every step to: each line stamped with the local
// time and on the disk before the next step, so a kill at any moment leaves what came before it.
namespace update_log {

using Log = std::function<void(const std::string& line)>;

Log appendingTo(const std::filesystem::path& file);

// A duration as the log shows it, in whole seconds.
std::string seconds(std::chrono::milliseconds duration);

}  // namespace update_log
