#pragma once

#include <filesystem>
#include <string>

namespace engine {

// The running program's file, as the system reports it (so neither argv[0] nor the working
// directory matter); empty when the system does not say.
std::filesystem::path programFile();

// Paths cross the engine's interface as UTF-8; on Windows a path's narrow form is the ANSI code
// page, so the conversions go through char8_t.
inline std::filesystem::path pathFromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace engine
