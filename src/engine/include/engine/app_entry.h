#pragma once

// The one C entry point the engine calls in the app library, right after it created the view.
extern "C" {
struct KioskAppEntryArgs {
    int argc;                 // number of entry arguments
    const char* const* argv;  // UTF-8 strings, program path NOT included
    void* quickWindow;        // QQuickView* created by the engine (the app sets its source)
    void* messenger;          // engine::BinaryMessenger* for channels
};
typedef int (*KioskAppEntryFn)(const struct KioskAppEntryArgs*);  // 0 = started
}
#define KIOSK_APP_ENTRY_SYMBOL "kiosk_app_main"

// The strings, the view and the messenger stay alive for the engine's life. When the view
// controller goes, the view goes first (and with it the app's QML objects), then the engine and
// its messenger.
