#pragma once

#include <optional>
#include <string>

// Starting the kiosk with the user's session: the "Run" registry value on Windows, an XDG autostart
// entry on Linux, both named "VelmoysKiosk".
class Autostart
{
public:
    struct Failure {
        long code;          // the system's error code
        std::string error;  // its text
    };

    // Writes the entry that starts the program at this path, replacing an earlier one.
    static std::optional<Failure> write(const std::string& programPath);
};
