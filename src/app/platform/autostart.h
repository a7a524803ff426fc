#pragma once

#include <optional>
#include <string>
#include <vector>

// Starting the kiosk with the user's session: the "Run" registry value on Windows, an XDG autostart
// entry on Linux, both named "VelmoysKiosk".
class Autostart
{
public:
    struct Failure {
        long code;          // the system's error code
        std::string error;  // its text
    };

    // The file name of the start program the entry runs (kiosk_start_entry.h).
    static std::string startProgramFileName();

    // Writes the entry that starts the program at this path with the arguments, replacing an
    // earlier one.
    static std::optional<Failure> write(const std::string& programPath, const std::vector<std::string>& arguments);
};
