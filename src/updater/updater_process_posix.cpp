/*
 * Starts, watches and ends processes with posix_spawn, kill and waitpid. A process known only by
 * its id is probed with signal 0, while a child of the updater is followed with waitpid, which
 * also reaps it. A started host comes back at once as a Child to be polled, whereas a run program
 * blocks the caller until it ends or its limit passes. Limits are measured on the steady clock, so
 * a change of the system time neither stretches nor cuts them.
 */
#include "updater_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace updater_process {

namespace {

constexpr std::chrono::milliseconds kPoll{100};

bool startsWith(const char* entry, const std::string& prefix)
{
    return std::strncmp(entry, prefix.c_str(), prefix.size()) == 0;
}

// The updater's environment without the health mark and whether it is a trial's, with them when a
// mark is given.
std::vector<std::string> childEnvironment(const std::filesystem::path& healthMark, OnTrial onTrial)
{
    const std::string prefix = std::string(healthMarkVariable) + '=';
    const std::string notOnTrial = std::string(notOnTrialVariable) + '=';
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        // Inherited entries go even when no mark is given: a leftover not-on-trial entry would
        // make a host on trial look like an ordinary start.
        if (!startsWith(*entry, prefix) && !startsWith(*entry, notOnTrial))
            entries.emplace_back(*entry);
    }
    if (!healthMark.empty())
        entries.push_back(prefix + healthMark.string());
    if (!healthMark.empty() && onTrial == OnTrial::No)
        entries.push_back(notOnTrial + '1');
    return entries;
}

// Signal 0 delivers nothing and only tests the id; EPERM means the process is there but belongs to
// another user. An ended child not yet reaped still counts as there, so children are followed
// through Child instead.
bool exists(long pid)
{
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::vector<std::filesystem::path> arguments(int argc, char** argv)
{
    // With an argc of 0 both ends are the same pointer, which gives an empty list.
    return {argv + std::min(argc, 1), argv + argc};
}

bool waitForExit(long pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (exists(pid)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pause(kPoll);
    }
    return true;
}

bool end(long pid, std::chrono::milliseconds limit)
{
    // The host had its time to close itself; what is left is ended the way TerminateProcess does.
    ::kill(pid_t(pid), SIGKILL);
    return waitForExit(pid, limit);
}

// Letting go of a Child neither ends nor waits for its program, so a host that is kept runs on.
Child::~Child() = default;

bool Child::running()
{
    if (!m_exited) {
        int status = 0;
        // The updater is its parent: it reaps it, or the ended program would still count as there.
        m_exited = ::waitpid(pid_t(m_native), &status, WNOHANG) != 0;
    }
    return !m_exited;
}

bool Child::end(std::chrono::milliseconds limit)
{
    // Checked first so that the kill below never goes to an id already reaped.
    if (!running())
        return true;
    ::kill(pid_t(m_native), SIGKILL);
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        pause(kPoll);
    }
    return true;
}

std::unique_ptr<Child> start(const std::filesystem::path& program, const std::filesystem::path& folder,
                             const std::filesystem::path& healthMark, OnTrial onTrial, std::string& error)
{
    std::vector<std::string> environment = childEnvironment(healthMark, onTrial);
    // These pointers lead into the strings of environment, which must stay unchanged until the
    // spawn has returned.
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Its own session: the host outlives the updater and any terminal it ran from.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string path = program.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    // The error is the return value, not errno.
    const int result = posix_spawn(&child, path.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        error = std::strerror(result);
        return nullptr;
    }
    return std::make_unique<Child>(std::intptr_t(child));
}

std::optional<int> run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder, std::chrono::milliseconds limit, std::string& error)
{
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    const int result = posix_spawn(&child, argv.front().c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        error = std::strerror(result);
        return std::nullopt;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // A result of 0 means still running, and an interrupted call is simply tried again.
        if (done < 0 && errno != EINTR) {
            error = std::strerror(errno);
            return std::nullopt;
        }
        // After the kill a blocking wait reaps the child, so no ended process is left behind.
        if (std::chrono::steady_clock::now() >= end) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            error = "it did not end in time";
            return std::nullopt;
        }
        pause(std::chrono::milliseconds(10));
    }
    // An exit code exists only after a normal exit.
    if (!WIFEXITED(status)) {
        error = "it ended by a signal";
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

std::string programFileName(const std::string& name)
{
    return name;
}

void pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

}  // namespace updater_process
