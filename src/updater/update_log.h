#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The log the updater and the start program write every step to: each line stamped with the local
// time and on the disk before the next step, so a kill at any moment leaves what came before it.
namespace update_log {

using Log = std::function<void(const std::string& line)>;

Log appendingTo(const std::filesystem::path& file);

}  // namespace update_log
