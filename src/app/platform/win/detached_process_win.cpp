/*
 * Builds a Windows command line from separate arguments and starts a program with it. The quoting
 * has to mirror CommandLineToArgvW, because Windows passes a new process one string and not a
 * list.
 */
#include "platform/win/detached_process_win.h"

#include <windows.h>

std::wstring quotedArgument(const std::wstring& argument)
{
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote: a\b stays as it is, while one backslash and
        // a quote become three backslashes and the quote.
        result.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        result.push_back(c);
    }
    result.append(2 * backslashes, L'\\');
    result.push_back(L'"');
    return result;
}

std::optional<std::string> startDetachedProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                                const std::wstring& folder)
{
    // Kept in a local, writable string because CreateProcessW may modify the command line it is
    // given.
    std::wstring commandLine = quotedArgument(program);
    for (const std::wstring& argument : arguments)
        commandLine += L" " + quotedArgument(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // No console window flashes up over the kiosk while the updater works.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, folder.c_str(), &startup, &info))
        return "CreateProcess failed with error " + std::to_string(GetLastError());
    // Closing the handles only gives up this process's references; the started program runs on.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return std::nullopt;
}
