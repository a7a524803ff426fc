#pragma once

#include <string>
#include <vector>

// The process's command-line arguments without the program path, as UTF-8, split by the shell's
// rules. Empty when the command line cannot be split.
std::vector<std::string> CommandLineArgumentsUtf8();

// The UTF-8 form of a null-terminated UTF-16 string (cut at 32 767 code units). Empty for null,
// for an empty string and for text that is not valid UTF-16.
std::string Utf16ToUtf8(const wchar_t* text);
