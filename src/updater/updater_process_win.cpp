/*
 * Wraps the Win32 process calls the updater needs: it reads the updater's own arguments, starts a
 * program that goes on by itself, runs another to its end under a time limit, and waits for or
 * ends a process known only by its pid. start and run report a failure as text built from
 * GetLastError, while the waiting and ending functions answer with a bool. A Child owns the
 * process handle that start obtained, kept as an integer, so the process can be polled and ended
 * later without its pid being looked up again.
 */
#include "updater_process.h"

#include <windows.h>
#include <shellapi.h>

namespace updater_process {

namespace {

std::string lastError()
{
    // Read before anything else, since later API calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // For a code without a system message text stays null, and the result ends after the colon.
    const std::filesystem::path message = text ? std::wstring(text) : std::wstring();
    LocalFree(text);
    return "error " + std::to_string(code) + ": " + message.string();
}

DWORD milliseconds(std::chrono::milliseconds duration)
{
    return DWORD(duration.count());
}

HANDLE handleOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

}  // namespace

std::vector<std::filesystem::path> arguments(int, char**)
{
    // The narrow argv is in the ANSI code page; paths are read from the UTF-16 command line.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::filesystem::path> result;
    // Index 0 is the program itself. If the command line could not be split, wide is null and the
    // list stays empty.
    for (int i = 1; wide && i < count; ++i)
        result.emplace_back(wide[i]);
    LocalFree(wide);
    return result;
}

bool waitForExit(long pid, std::chrono::milliseconds limit)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return true;
    const DWORD result = WaitForSingleObject(process, milliseconds(limit));
    CloseHandle(process);
    return result == WAIT_OBJECT_0;
}

bool end(long pid, std::chrono::milliseconds limit)
{
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process: it has ended
    TerminateProcess(process, 1);
    // TerminateProcess returns before the process is gone, so only this wait tells whether it
    // ended within the limit.
    const DWORD result = WaitForSingleObject(process, milliseconds(limit));
    CloseHandle(process);
    return result == WAIT_OBJECT_0;
}

Child::~Child()
{
    // Closing the handle does not end the process: the program runs on after its Child is
    // destroyed.
    CloseHandle(handleOf(m_native));
}

bool Child::running()
{
    // A timeout of 0 polls without blocking. Once m_exited is set, the handle is not asked again.
    if (!m_exited)
        m_exited = WaitForSingleObject(handleOf(m_native), 0) != WAIT_TIMEOUT;
    return !m_exited;
}

bool Child::end(std::chrono::milliseconds limit)
{
    if (!running())
        return true;
    TerminateProcess(handleOf(m_native), 1);
    m_exited = WaitForSingleObject(handleOf(m_native), milliseconds(limit)) == WAIT_OBJECT_0;
    return m_exited;
}

std::unique_ptr<Child> start(const std::filesystem::path& program, const std::filesystem::path& folder,
                             const std::filesystem::path& healthMark, OnTrial onTrial, std::string& error)
{
    // The child takes the updater's environment: the mark, and whether it is a trial's, are set for
    // this start only.
    const std::wstring variable = std::filesystem::path(healthMarkVariable).wstring();
    const std::wstring notOnTrial = std::filesystem::path(notOnTrialVariable).wstring();
    // A null value removes the variable. A mark with OnTrial::Yes sets the mark alone, a mark
    // without a trial also sets the second variable to 1, and an empty mark removes both.
    SetEnvironmentVariableW(variable.c_str(), healthMark.empty() ? nullptr : healthMark.wstring().c_str());
    SetEnvironmentVariableW(notOnTrial.c_str(), healthMark.empty() || onTrial == OnTrial::Yes ? nullptr : L"1");
    // The program's path is the whole command line, quoted; a path holds no double quote.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const BOOL started = CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, folder.wstring().c_str(),
                                        &startup, &info);
    // The error text is taken before the variables are cleared, as those calls could replace the
    // last error.
    if (!started)
        error = lastError();
    SetEnvironmentVariableW(variable.c_str(), nullptr);
    SetEnvironmentVariableW(notOnTrial.c_str(), nullptr);
    if (!started)
        return nullptr;
    CloseHandle(info.hThread);
    // The process handle passes to the Child, which closes it.
    return std::make_unique<Child>(reinterpret_cast<std::intptr_t>(info.hProcess));
}

std::optional<int> run(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                       const std::filesystem::path& folder, std::chrono::milliseconds limit, std::string& error)
{
    // Paths and our own arguments hold no double quote: each is quoted whole.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    // The arguments are UTF-8. Going through u8string makes the path convert them as such and not
    // from the ANSI code page.
    for (const std::string& argument : arguments)
        commandLine += L" \"" + std::filesystem::path(std::u8string(argument.begin(), argument.end())).wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        folder.wstring().c_str(), &startup, &info)) {
        error = lastError();
        return std::nullopt;
    }
    CloseHandle(info.hThread);
    std::optional<int> code;
    if (WaitForSingleObject(info.hProcess, milliseconds(limit)) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(info.hProcess, &exitCode))
            code = int(exitCode);
        else
            error = lastError();
    } else {
        // On a timeout the process is ended and given up to endLimit to go; code stays empty, so
        // the caller gets the error text and no exit code.
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, milliseconds(endLimit));
        error = "it did not end in time";
    }
    CloseHandle(info.hProcess);
    return code;
}

std::string programFileName(const std::string& name)
{
    return name + ".exe";
}

void pause(std::chrono::milliseconds duration)
{
    Sleep(milliseconds(duration));
}

}  // namespace updater_process
