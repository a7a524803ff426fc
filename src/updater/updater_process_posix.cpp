#include "updater_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <thread>

extern char** environ;

namespace updater_process {

std::vector<std::filesystem::path> arguments(int argc, char** argv)
{
    return {argv + std::min(argc, 1), argv + argc};
}

bool waitForExit(long pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (::kill(pid_t(pid), 0) == 0 || errno == EPERM) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pause(std::chrono::milliseconds(100));
    }
    return true;
}

bool startDetached(const std::filesystem::path& program, std::string& error)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its own session: the host outlives the updater and any terminal it ran from.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addchdir_np(&actions, program.parent_path().c_str());
    const std::string path = program.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    const int result = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        error = std::strerror(result);
        return false;
    }
    return true;
}

void pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

}  // namespace updater_process
