#include "platform/autostart.h"

#include "platform/win/detached_process_win.h"

#include <windows.h>

#include <string>

namespace {

std::wstring toWide(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
    return wide;
}

std::string errorText(LSTATUS status)
{
    char* message = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, DWORD(status), 0, reinterpret_cast<char*>(&message), 0, nullptr);
    std::string text = length ? std::string(message, length) : "error " + std::to_string(status);
    LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The command line, each part quoted as CommandLineToArgvW reads it back.
std::wstring commandLine(const std::string& programPath, const std::vector<std::string>& arguments)
{
    std::wstring line = quotedArgument(toWide(programPath));
    for (const std::string& argument : arguments)
        line += L" " + quotedArgument(toWide(argument));
    return line;
}

// cmd.exe runs the command line and, when it cannot start the program or the program fails, the
// fallback. /s takes off only the outer quotes; each part keeps its own (a path holds none).
std::wstring withFallback(const std::wstring& command, const std::string& fallbackProgram)
{
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
    return quotedArgument(system + L"\\cmd.exe") + L" /d /s /c \"" + command + L" || \"" + toWide(fallbackProgram) + L"\"\"";
}

}  // namespace

// The value under HKCU's "Run" key, written through the registry API.
std::optional<Autostart::Failure> Autostart::write(const std::string& programPath, const std::vector<std::string>& arguments,
                                                   const std::string& fallbackProgram)
{
    HKEY run = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                     nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr);
    if (status != ERROR_SUCCESS)
        return Failure{long(status), errorText(status)};
    std::wstring value = commandLine(programPath, arguments);
    // cmd.exe would expand %NAME% in a path; such a path is started as it is.
    const bool percent = value.find(L'%') != std::wstring::npos || fallbackProgram.find('%') != std::string::npos;
    if (!fallbackProgram.empty() && !percent)
        value = withFallback(value, fallbackProgram);
    status = RegSetValueExW(run, L"VelmoysKiosk", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(run);
    if (status != ERROR_SUCCESS)
        return Failure{long(status), errorText(status)};
    return std::nullopt;
}
