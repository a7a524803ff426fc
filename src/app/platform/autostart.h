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

    // Writes the entry that starts the program at this path with the arguments, replacing an
    // earlier one. With a fallback program, the entry starts that one (without arguments) when the
    // first cannot run or ends with a failure: through the system's shell, /bin/sh on Linux, cmd.exe
    // on Windows (which expands %...% in a command line, so a path holding "%" gets no fallback).
    static std::optional<Failure> write(const std::string& programPath, const std::vector<std::string>& arguments,
                                        const std::string& fallbackProgram = {});
};
