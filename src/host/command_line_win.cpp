/*
 * Turns the process's UTF-16 command line into UTF-8 arguments. An argument that cannot be
 * converted becomes an empty string, so the ones after it keep their positions.
 */
#include "command_line_win.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace {

constexpr size_t maxUtf16Length = 32767;

}  // namespace

std::vector<std::string> CommandLineArgumentsUtf8()
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    // The first is the program path.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(Utf16ToUtf8(argv[i]));
    // The array and its strings are one allocation, so this single call frees them all, and only
    // after they have been copied.
    LocalFree(argv);
    return arguments;
}

std::string Utf16ToUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    const int length = int(wcsnlen(text, maxUtf16Length));
    // This first call only measures. Because the length is passed explicitly, no terminator is
    // counted: a lone é is one unit and gives size 2. A length of 0 makes the call fail, which
    // yields the empty result.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0, nullptr, nullptr);
    if (size == 0)
        return {};
    std::string utf8(size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, utf8.data(), size, nullptr, nullptr) == 0)
        return {};
    return utf8;
}
