#pragma once

#include <optional>
#include <string>

// The version block of the running host program.
class HostVersion
{
public:
    // Its product version ("1.2.0+2020"), or none when the program carries no readable block.
    static std::optional<std::string> productVersion();
};
