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

// Runs the event loop until the app quits or its last window closes; returns the exit code. On
// Windows this is the thread's Win32 message loop: Qt's event dispatcher also dispatches the
// host's own window messages, and the quit message (PostQuitMessage) ends it with code 0. A host
// runs no message loop of its own: Qt delivers deferred deletions only from its own loop.
int runMessageLoop();

// Brings the engine's output streams back in line with the process's standard streams after the
// host pointed those somewhere new (a console of its own).
void resyncOutputStreams();

}  // namespace engine
