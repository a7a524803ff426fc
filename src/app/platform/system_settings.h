#pragma once

#include <optional>
#include <string>

// Opens the operating system's settings over the kiosk, so staff can reach the network setup:
// "ms-settings:" through the shell's URI handler on Windows, the desktop's settings program on
// Linux. Never through a command interpreter.
class SystemSettings
{
public:
    // None when the settings were started; otherwise why they could not be.
    static std::optional<std::string> open();
};
