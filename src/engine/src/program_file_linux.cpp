/*
 * Asks Linux for the running executable through its /proc link; on failure the reason is logged
 * and the path stays empty.
 */
#include "program_file.h"

#include <cstdio>
#include <system_error>

namespace engine {

std::filesystem::path programFile()
{
    std::error_code error;
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        std::fprintf(stderr, "[Engine] Cannot find the running program: %s\n", error.message().c_str());
    return file;
}

}  // namespace engine
