/*
 * Runs a private dbus-daemon as a child process and registers this object on it as the screensaver
 * service. start() must have succeeded before the address is of use to a client.
 */
#include "fake_session_screensaver.h"

#include <QDBusConnection>

FakeSessionScreensaver::FakeSessionScreensaver(QObject* parent)
    : QObject(parent)
{
}

FakeSessionScreensaver::~FakeSessionScreensaver()
{
    // The name is set only once the daemon has given its address; the connection is dropped while
    // the daemon still runs.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

bool FakeSessionScreensaver::start()
{
    // Without --nofork the daemon would leave this child process, and kill() would miss it.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address")});
    if (!m_daemon.waitForStarted())
        return false;
    // Five seconds without output, or the daemon's exit, ends the wait.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        return false;
    m_connectionName = QStringLiteral("fake-session-screensaver");
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
    return bus.isConnected() && bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))
           && bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this, QDBusConnection::ExportScriptableSlots);
}

uint FakeSessionScreensaver::Inhibit(const QString&, const QString&)
{
    ++m_calls;
    m_held.insert(m_nextCookie);
    return m_nextCookie++;
}

void FakeSessionScreensaver::UnInhibit(uint cookie)
{
    // An unknown cookie counts as a call but changes nothing held.
    ++m_calls;
    m_held.remove(cookie);
}
