#pragma once

#include <engine/application.h>

#include <optional>
#include <string_view>

// "WxH" with two positive whole numbers, e.g. "1080x1920"; empty for anything else.
std::optional<engine::ScreenSize> ParseWindowSize(std::string_view text);

// KIOSK_WINDOW_SIZE, which replaces the primary screen's size on desktops and in tests. A value
// that is no size is ignored with a note on stderr.
std::optional<engine::ScreenSize> WindowSizeFromEnvironment();
