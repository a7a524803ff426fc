#include "platform/win/detached_process_win.h"

#include <windows.h>

namespace {

// One argument as CommandLineToArgvW reads it back: quoted, with the backslashes before a quote
// (and before the closing one) doubled.
std::wstring quoted(const std::wstring& argument)
{
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(2 * backslashes, L'\\');
    result.push_back(L'"');
    return result;
}

}  // namespace

std::optional<std::string> startDetachedProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                                const std::wstring& folder)
{
    std::wstring commandLine = quoted(program);
    for (const std::wstring& argument : arguments)
        commandLine += L" " + quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No console window flashes up over the kiosk while the updater works.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup, &info))
        return "CreateProcess failed with error " + std::to_string(GetLastError());
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return std::nullopt;
}
