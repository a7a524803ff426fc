/*
 * Turns a size text into a ScreenSize by cutting it at the first "x" and requiring each half to be
 * a positive whole number.
 */
#include "window_size.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::optional<int> ParseDimension(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts no leading space or plus sign and reports overflow. The end test refuses
    // leftovers: "1080x1920x2" leaves "1920x2" as the height, and parsing stops at its "x".
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<engine::ScreenSize> ParseWindowSize(std::string_view text)
{
    const size_t separator = text.find('x');
    if (separator == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> width = ParseDimension(text.substr(0, separator));
    const std::optional<int> height = ParseDimension(text.substr(separator + 1));
    if (!width || !height)
        return std::nullopt;
    return engine::ScreenSize{*width, *height};
}

std::optional<engine::ScreenSize> WindowSizeFromEnvironment()
{
    const char* value = std::getenv("KIOSK_WINDOW_SIZE");
    // Unset and empty both mean no override and print no note.
    if (!value || !*value)
        return std::nullopt;
    std::optional<engine::ScreenSize> size = ParseWindowSize(value);
    if (!size)
        std::fprintf(stderr, "[Host] KIOSK_WINDOW_SIZE '%s' is no WxH size; using the screen's size\n", value);
    return size;
}
