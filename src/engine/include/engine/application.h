#pragma once

namespace engine {

// The Qt application the engine runs in comes into being with the first call that needs it
// (primaryScreenSize or a view controller) unless the process made one itself; it stays for the
// rest of the process.

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The primary screen's size in pixels.
ScreenSize primaryScreenSize();

// Runs the event loop until the app quits or its last window closes; returns the exit code. The
// message loop of POSIX hosts, which have no Win32 loop of their own.
int runMessageLoop();

// Brings the engine's output streams back in line with the process's standard streams after the
// host pointed those somewhere new (a console of its own).
void resyncOutputStreams();

}  // namespace engine
