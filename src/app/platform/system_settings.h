#pragma once

#include <optional>
#include <string>

// Opens the operating system's settings over the kiosk, so staff can reach the network setup:
// "ms-settings:" through the shell's URI handler on Windows, the desktop's settings program on
// Linux. Never through a command interpreter.
class SystemSettings
{
public:
    enum class Page { home, wifi };

    // None when the settings were started; otherwise why they could not be. The Wi-Fi page is
    // "ms-settings:network-wifi" on Windows; Linux desktops open their settings home for it.
    static std::optional<std::string> open(Page page = Page::home);
};
