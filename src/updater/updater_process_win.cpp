#include "updater_process.h"

#include <windows.h>
#include <shellapi.h>

namespace updater_process {

namespace {

std::string lastError()
{
    const DWORD code = GetLastError();
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    const std::filesystem::path message = text ? std::wstring(text) : std::wstring();
    LocalFree(text);
    return "error " + std::to_string(code) + ": " + message.string();
}

}  // namespace

std::vector<std::filesystem::path> arguments(int, char**)
{
    // The narrow argv is in the ANSI code page; paths are read from the UTF-16 command line.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::filesystem::path> result;
    for (int i = 1; wide && i < count; ++i)
        result.emplace_back(wide[i]);
    LocalFree(wide);
    return result;
}

bool waitForExit(long pid, std::chrono::seconds limit)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return true;
    const DWORD result = WaitForSingleObject(process, DWORD(limit.count() * 1000));
    CloseHandle(process);
    return result == WAIT_OBJECT_0;
}

bool startDetached(const std::filesystem::path& program, std::string& error)
{
    // The program's path is the whole command line, quoted; a path holds no double quote.
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    const std::wstring folder = program.parent_path().wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup, &info)) {
        error = lastError();
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

void pause(std::chrono::milliseconds duration)
{
    Sleep(DWORD(duration.count()));
}

}  // namespace updater_process
