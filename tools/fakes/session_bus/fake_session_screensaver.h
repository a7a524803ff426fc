#pragma once

#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>

// A session bus of its own (a dbus-daemon that lives as long as the fake) with the desktop's
// screensaver service on it, as a Linux desktop offers it: Inhibit hands out a cookie that keeps
// the display awake until UnInhibit returns it. It records which cookies are held.
class FakeSessionScreensaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    explicit FakeSessionScreensaver(QObject* parent = nullptr);
    ~FakeSessionScreensaver() override;

    // Starts the bus and offers the service on it; false when either fails.
    bool start();
    // The bus's address, for DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }

    int held() const { return int(m_held.size()); }
    // Every Inhibit and UnInhibit so far.
    int calls() const { return m_calls; }

public slots:
    Q_SCRIPTABLE uint Inhibit(const QString& application, const QString& reason);
    Q_SCRIPTABLE void UnInhibit(uint cookie);

private:
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QSet<uint> m_held;
    uint m_nextCookie = 1;
    int m_calls = 0;
};
