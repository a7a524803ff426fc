#include "platform/display_orientation.h"

std::optional<std::string> DisplayOrientation::preferPortrait()
{
    // X11 and Wayland leave the screen's rotation to the desktop and offer a program no preference
    // of its own; the view's portrait hint to Qt is all a Linux kiosk gives.
    return std::nullopt;
}
