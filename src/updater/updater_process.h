#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// What the updater asks of the operating system: its arguments as paths, the end of the host
// process, and starting the host again. POSIX and Windows implementations beside this file.
namespace updater_process {

// The program's arguments after its own path, as the system gave them (UTF-16 on Windows).
std::vector<std::filesystem::path> arguments(int argc, char** argv);

// Waits until the process has ended or the limit has passed; true when it ended.
bool waitForExit(long pid, std::chrono::seconds limit);

// Starts the program detached from the updater, in its own folder, without arguments. False with
// the reason when it could not be started.
bool startDetached(const std::filesystem::path& program, std::string& error);

// A short pause while the system lets go of a file it still holds.
void pause(std::chrono::milliseconds duration);

}  // namespace updater_process
