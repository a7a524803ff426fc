/*
 * Loads libmpv at run time and hands out one table of its functions, shared by the whole process.
 * The first call to MpvLibrary::get() resolves the file name, binds each entry point and compares
 * API versions; later calls return the same table or throw the same error again.
 */
#include "ui/mpv_library.h"

#include <QLibrary>
#include <QString>

#include <mutex>
#include <optional>
#include <stdexcept>

namespace {

// The library's file name, a setting so that a machine (or a test) can name another build.
QString libraryName()
{
    // A variable that is set but empty counts as unset, so the platform's default name applies.
    const QString configured = qEnvironmentVariable("KIOSK_MPV_LIBRARY");
    if (!configured.isEmpty())
        return configured;
#ifdef Q_OS_WIN
    return QStringLiteral("libmpv-2");
#else
    return QStringLiteral("libmpv.so.2");
#endif
}

// Function is deduced from the table's member, so the cast takes the type declared there. A
// missing symbol throws with its name, which keeps a partly filled table from leaving load().
template <typename Function>
void bind(QLibrary& library, Function& target, const char* name)
{
    target = reinterpret_cast<Function>(library.resolve(name));
    if (!target)
        throw std::runtime_error(std::string("libmpv lacks ") + name);
}

MpvLibrary load()
{
    static QLibrary library;
    library.setFileName(libraryName());
    if (!library.load())
        throw std::runtime_error("libmpv could not be loaded: " + library.errorString().toStdString());
    MpvLibrary mpv{};
    bind(library, mpv.client_api_version, "mpv_client_api_version");
    bind(library, mpv.create, "mpv_create");
    bind(library, mpv.initialize, "mpv_initialize");
    bind(library, mpv.terminate_destroy, "mpv_terminate_destroy");
    bind(library, mpv.set_option_string, "mpv_set_option_string");
    bind(library, mpv.set_property_string, "mpv_set_property_string");
    bind(library, mpv.command_async, "mpv_command_async");
    bind(library, mpv.error_string, "mpv_error_string");
    bind(library, mpv.render_context_create, "mpv_render_context_create");
    bind(library, mpv.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    bind(library, mpv.render_context_update, "mpv_render_context_update");
    bind(library, mpv.render_context_render, "mpv_render_context_render");
    bind(library, mpv.render_context_free, "mpv_render_context_free");
    const unsigned long loaded = mpv.client_api_version();
    // The major version sits above the low 16 bits: 0x20003 (2.3) shifts to 2. Only majors are
    // compared, so 2.1 and 2.3 match while 1.x and 2.x do not.
    if ((loaded >> 16) != (MPV_CLIENT_API_VERSION >> 16))
        throw std::runtime_error("libmpv client API " + std::to_string(loaded >> 16) + " does not match "
                                 + std::to_string(MPV_CLIENT_API_VERSION >> 16));
    return mpv;
}

}  // namespace

const MpvLibrary& MpvLibrary::get()
{
    static std::mutex mutex;
    static std::optional<MpvLibrary> loaded;
    static std::string failure;
    // Held during the load as well, so a second thread waits for the first one's outcome instead
    // of loading again.
    const std::lock_guard lock(mutex);
    // A recorded failure also blocks a new attempt: the outcome of the first load stands until the
    // process ends.
    if (!loaded && failure.empty()) {
        try {
            loaded = load();
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (!loaded)
        throw std::runtime_error(failure);
    // The table is never reset once loaded, so the reference stays valid after the lock is
    // released.
    return *loaded;
}
