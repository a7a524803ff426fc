#pragma once

#include <filesystem>

namespace engine {

// The running program's file, from /proc/self/exe (so neither argv[0] nor the working directory
// matter); empty when the system does not say.
std::filesystem::path programFile();

}  // namespace engine
