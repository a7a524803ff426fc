#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

#include <functional>
#include <memory>

// libmpv, loaded at run time rather than linked: its libraries stay off the path to the first frame,
// and a kiosk whose screensaver is a picture never carries them. Only the calls the kiosk makes are
// bound.
struct MpvLibrary
{
    decltype(&::mpv_client_api_version) client_api_version;
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_set_property_string) set_property_string;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_render_context_create) render_context_create;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
    decltype(&::mpv_render_context_update) render_context_update;
    decltype(&::mpv_render_context_render) render_context_render;
    decltype(&::mpv_render_context_free) render_context_free;

    // How long a load lasts. Each load leaks what libmpv's libraries allocate as they start, so
    // the load a player makes stays until the process exits; the start-up check's load goes with
    // its last hold.
    enum class Stay { WhileHeld, UntilExit };

    // A hold on the library, loading it when nothing holds it; a load that may go is unloaded when
    // the last hold goes, so whoever calls into it keeps a hold until libmpv's threads have ended.
    // Throws std::runtime_error naming what is missing. Thread-safe.
    static std::shared_ptr<const MpvLibrary> acquire(Stay stay);
    // Runs libmpv's closing calls (freeing a render context, then destroying its player) one after
    // another on a worker, in the order given: they wait for libmpv's threads, and the video output
    // waits up to 0.2 s for the frame the screen would have drawn. `close` holds the library.
    static void closeInBackground(std::function<void()> close);
};
