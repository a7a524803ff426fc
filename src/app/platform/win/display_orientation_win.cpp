#include "platform/display_orientation.h"

#include <windows.h>

std::optional<std::string> DisplayOrientation::preferPortrait()
{
    // Upright portrait only: the flipped portrait preference is left out on purpose.
    if (SetDisplayAutoRotationPreferences(ORIENTATION_PREFERENCE_PORTRAIT))
        return std::nullopt;
    return "SetDisplayAutoRotationPreferences failed with error " + std::to_string(GetLastError());
}
