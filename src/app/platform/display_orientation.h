#pragma once

#include <optional>
#include <string>

// The display's rotation while the kiosk runs: a portrait kiosk stays upright in portrait even
// when the screen is turned.
class DisplayOrientation
{
public:
    // Asks the system to keep the display in upright portrait, without waiting for it to turn.
    // None when the preference was taken or there is none to give; otherwise why it was refused.
    static std::optional<std::string> preferPortrait();
};
