/*
 * Locates files relative to the running program, whatever the working directory: relative paths
 * hang off its folder, absolute ones pass through unchanged.
 */
#include <engine/engine_project.h>

#include "program_file.h"

namespace engine {

std::string programFolder()
{
    return utf8FromPath(programFile().parent_path());
}

std::string resolveProjectPath(const std::string& path)
{
    const std::filesystem::path given = pathFromUtf8(path);
    if (given.is_absolute())
        return path;
    // Normalised as text, without asking the disk: ../data given to a program in /opt/app/bin
    // becomes /opt/app/data.
    return utf8FromPath((programFile().parent_path() / given).lexically_normal());
}

}  // namespace engine
