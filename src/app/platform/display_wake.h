#pragma once

// Keeps the display on while the kiosk shows something that moves without a touch (the
// screensaver's video): the system neither blanks, dims nor locks the screen meanwhile. On Windows
// through the thread's execution state; on Linux through the session's screensaver inhibition over
// D-Bus where a session bus offers one, otherwise not at all.
class DisplayWake
{
public:
    // Holds the display awake until allowSleep(). Call both from the UI thread; a second
    // keepAwake() before allowSleep() changes nothing.
    static void keepAwake();
    // Lets the display sleep again by the system's own settings.
    static void allowSleep();
};
