#include "ui/media/mpv_library.h"

#include <QLibrary>
#include <QString>
#include <QThreadPool>

#include <mutex>
#include <stdexcept>

namespace {

// The library's file name, a setting so that a machine (or a test) can name another build.
QString libraryName()
{
    const QString configured = qEnvironmentVariable("KIOSK_MPV_LIBRARY");
    if (!configured.isEmpty())
        return configured;
#ifdef Q_OS_WIN
    return QStringLiteral("libmpv-2");
#else
    return QStringLiteral("libmpv.so.2");
#endif
}

// Holds are taken from the UI thread and from the start-up check's worker. Never destroyed: a hold
// may still go while the process exits, and a kept load is never unloaded.
struct Holds
{
    std::mutex mutex;
    std::weak_ptr<const MpvLibrary> loaded;
    std::shared_ptr<const MpvLibrary> kept;
};

Holds& holds()
{
    static auto* const shared = new Holds;
    return *shared;
}

struct LoadedMpv : MpvLibrary
{
    ~LoadedMpv() { library.unload(); }

    QLibrary library;
};

template <typename Function>
void bind(QLibrary& library, Function& target, const char* name)
{
    target = reinterpret_cast<Function>(library.resolve(name));
    if (!target)
        throw std::runtime_error(std::string("libmpv lacks ") + name);
}

void bindAll(LoadedMpv& mpv)
{
    bind(mpv.library, mpv.client_api_version, "mpv_client_api_version");
    bind(mpv.library, mpv.create, "mpv_create");
    bind(mpv.library, mpv.initialize, "mpv_initialize");
    bind(mpv.library, mpv.terminate_destroy, "mpv_terminate_destroy");
    bind(mpv.library, mpv.set_option_string, "mpv_set_option_string");
    bind(mpv.library, mpv.set_property_string, "mpv_set_property_string");
    bind(mpv.library, mpv.command_async, "mpv_command_async");
    bind(mpv.library, mpv.error_string, "mpv_error_string");
    bind(mpv.library, mpv.set_wakeup_callback, "mpv_set_wakeup_callback");
    bind(mpv.library, mpv.wait_event, "mpv_wait_event");
    bind(mpv.library, mpv.render_context_create, "mpv_render_context_create");
    bind(mpv.library, mpv.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    bind(mpv.library, mpv.render_context_update, "mpv_render_context_update");
    bind(mpv.library, mpv.render_context_render, "mpv_render_context_render");
    bind(mpv.library, mpv.render_context_free, "mpv_render_context_free");
    const unsigned long loaded = mpv.client_api_version();
    if ((loaded >> 16) != (MPV_CLIENT_API_VERSION >> 16))
        throw std::runtime_error("libmpv client API " + std::to_string(loaded >> 16) + " does not match "
                                 + std::to_string(MPV_CLIENT_API_VERSION >> 16));
}

// Unloads under the lock, so that a load beside it never sees a library half gone.
void unload(LoadedMpv* mpv)
{
    const std::lock_guard lock(holds().mutex);
    delete mpv;
}

}  // namespace

void MpvLibrary::closeInBackground(std::function<void()> close)
{
    // One worker keeps the order; the pool is destroyed at exit after its last call has run.
    struct Closer : QThreadPool
    {
        Closer() { setMaxThreadCount(1); }
    };
    static Closer closer;
    closer.start(std::move(close));
}

std::shared_ptr<const MpvLibrary> MpvLibrary::acquire(Stay stay)
{
    Holds& shared = holds();
    const std::lock_guard lock(shared.mutex);
    std::shared_ptr<const MpvLibrary> held = shared.loaded.lock();
    if (!held) {
        auto mpv = std::make_unique<LoadedMpv>();
        mpv->library.setFileName(libraryName());
        if (!mpv->library.load())
            throw std::runtime_error("libmpv could not be loaded: " + mpv->library.errorString().toStdString());
        bindAll(*mpv);
        held = std::shared_ptr<LoadedMpv>(mpv.release(), unload);
        shared.loaded = held;
    }
    if (stay == Stay::UntilExit)
        shared.kept = held;
    return held;
}
