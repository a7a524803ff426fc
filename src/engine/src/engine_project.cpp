#include <engine/engine_project.h>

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

std::string programFolder()
{
    return programFile().parent_path().string();
}

std::string resolveProjectPath(const std::string& path)
{
    const std::filesystem::path given(path);
    if (given.is_absolute())
        return path;
    return (std::filesystem::path(programFolder()) / given).lexically_normal().string();
}

}  // namespace engine
