#include "platform/display_wake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

#include <optional>
#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// What the kiosk wants and what the session holds for it. The calls never wait: a reply that comes
// after the wish changed settles the difference then.
struct Inhibition
{
    bool wanted = false;
    bool asking = false;
    std::optional<uint> cookie;
    bool refused = false;  // until the next wish: the session offers no inhibition
    bool refusalLogged = false;
};

Inhibition& inhibition()
{
    static Inhibition state;
    return state;
}

// Only a session that names its bus has one: the library would otherwise start a bus of its own.
std::optional<QDBusConnection> sessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

void settle()
{
    Inhibition& state = inhibition();
    if (state.asking)
        return;
    const std::optional<QDBusConnection> bus = sessionBus();
    if (!bus)
        return;
    if (!state.wanted && state.cookie) {
        QDBusMessage release = QDBusMessage::createMethodCall(kService, kScreenSaverPath, kInterface, QStringLiteral("UnInhibit"));
        release << *std::exchange(state.cookie, std::nullopt);
        bus->asyncCall(release);
        return;
    }
    if (!state.wanted || state.cookie || state.refused)
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(kService, kScreenSaverPath, kInterface, QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("Tavrello kiosk") << QStringLiteral("The screensaver video is playing");
    state.asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus->asyncCall(inhibit));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        Inhibition& state = inhibition();
        state.asking = false;
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isError()) {
            state.refused = true;
            if (!state.refusalLogged)
                qInfo().noquote() << "[Display] The session keeps the display awake for no one:" << reply.error().name();
            state.refusalLogged = true;
        } else {
            state.cookie = reply.value();
        }
        settle();
    });
}

}  // namespace

void DisplayWake::keepAwake()
{
    inhibition().wanted = true;
    inhibition().refused = false;
    settle();
}

void DisplayWake::allowSleep()
{
    inhibition().wanted = false;
    settle();
}
