#pragma once

class QQuickWindow;

// A version the updater has just installed proves that it runs: once the splash has handed over to
// the first screen and the window has drawn it, the app leaves the mark whose path the updater put
// in KIOSK_HEALTH_MARK, and the updater keeps the new version (and otherwise puts the old one
// back). Started without the variable, as on every ordinary start, it does nothing.
namespace first_screen_mark {

void leaveWhenDrawn(QQuickWindow* window);

}  // namespace first_screen_mark
