#pragma once

#include <optional>
#include <string>

// What an error report says about the machine it came from.
struct DeviceInfo {
    std::string computerName;
    // "Windows <major>.<minor> (build <number>)" on Windows; the Linux stand-in names its system.
    std::string osVersion;

    // None when the system would not tell.
    static std::optional<DeviceInfo> read();
};
