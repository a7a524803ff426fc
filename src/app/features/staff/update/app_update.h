#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

// The control panel's app update: asks the backend for a newer version, downloads the signed
// package under a progress dialog, verifies it, and hands it to the compiled updater, which
// replaces the installation once the app has exited and starts the host again. Every dialog and
// sheet is its own; its snacks go out through `snack` for the panel to show.
class AppUpdate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    // What the update log tells of the last update when it was not installed (rolled back, or its
    // package refused by the updater) and this is not its version: which version, and why, in
    // staff's words. Empty otherwise. Read when the object is made.
    Q_PROPERTY(QString lastUpdateNotInstalled READ lastUpdateNotInstalled CONSTANT)

public:
    // What the update replaces and ends: the running host program and its process. Tests stand in
    // a copy of an installation.
    struct Host {
        QString programPath;
        qint64 processId = 0;
        std::function<void()> exit;
    };

    explicit AppUpdate(QObject* parent = nullptr);

    double progress() const { return m_progress; }
    QString status() const { return m_status; }
    QString statusLine() const;
    QString lastUpdateNotInstalled() const { return m_lastUpdateNotInstalled; }

    void setHost(Host host) { m_host = std::move(host); }

    // The update card's action: the check, its result sheet, and the update when staff ask for it.
    Q_INVOKABLE void checkForUpdates();
    QCoro::Task<> _checkForUpdates();
    QCoro::Task<> _downloadAndInstallUpdate(QString downloadUrl, QString latestVersion);

signals:
    void progressChanged();
    void statusChanged();
    void statusLineChanged();
    // A message for the panel's snack: red for a failure, green when `success`.
    void snack(const QString& message, bool success);

private:
    void setProgress(double progress);
    void setStatus(const QString& status);
    void showDownloadDialog();
    // Closes the download dialog, once.
    void safePopDialog();
    // Verifies the package, writes nothing else; throws with the reason it is refused.
    void verifyPackage(const QString& path, const QString& latestVersion) const;
    // Starts the installed updater from the temporary folder; false when it could not start.
    bool launchUpdater(const QString& packagePath, const QString& latestVersion);

    Host m_host;
    QString m_lastUpdateNotInstalled;
    double m_progress = 0;
    QString m_status;
    int m_dialogRouteId = -1;
};
