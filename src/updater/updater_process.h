#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the updater asks of the operating system: its arguments as paths, the end of the host
// process, starting the host again, and running the start program's check. POSIX and Windows implementations beside this file.
namespace updater_process {

// The environment variable through which a freshly installed host learns where to leave the mark
// that says its first screen is drawn.
inline constexpr const char* healthMarkVariable = "KIOSK_HEALTH_MARK";

// Set beside the mark for a host on no update's trial, whose first screen a start only waits for.
// Every earlier version's updater asks for the mark alone and only on a trial: a mark without it is a
// trial's.
inline constexpr const char* notOnTrialVariable = "KIOSK_NOT_ON_TRIAL";

// Whether a host asked for its first-screen mark is on an update's trial.
enum class OnTrial { Yes, No };

// How long an ended process may take to go.
inline constexpr std::chrono::milliseconds endLimit{10'000};

// The program's arguments after its own path, as the system gave them (UTF-16 on Windows).
std::vector<std::filesystem::path> arguments(int argc, char** argv);

// Waits until the process has ended or the limit has passed; true when it ended.
bool waitForExit(long pid, std::chrono::milliseconds limit);

// Ends a process that did not end by itself and waits up to the limit; true when it has ended.
bool end(long pid, std::chrono::milliseconds limit);

// A program the updater started.
class Child
{
public:
    explicit Child(std::intptr_t native) : m_native(native) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    // False once the program has exited.
    bool running();
    // Ends the program and waits up to the limit; true when it has ended.
    bool end(std::chrono::milliseconds limit);

private:
    std::intptr_t m_native;  // the process id on POSIX, the process handle on Windows
    bool m_exited = false;
};

// Starts the program detached from the updater, without arguments, with `folder` as its current
// folder. A non-empty `healthMark` reaches it in healthMarkVariable, with notOnTrialVariable set
// too when it is on no trial; otherwise neither is set. Null with the reason when it could not be
// started.
std::unique_ptr<Child> start(const std::filesystem::path& program, const std::filesystem::path& folder,
                             const std::filesystem::path& healthMark, OnTrial onTrial, std::string& error);

// Runs the program with the arguments (UTF-8) in the folder and waits for its end, at most the limit
// (then it is ended); its exit code, or none with the reason when it could not be started or did not
// end.
std::optional<int> run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder, std::chrono::milliseconds limit, std::string& error);

// The file name of a program of ours: the name as it is, with ".exe" on Windows.
std::string programFileName(const std::string& name);

// A short pause while the system lets go of a file it still holds.
void pause(std::chrono::milliseconds duration);

}  // namespace updater_process
