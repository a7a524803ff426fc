#include "platform/updater_launcher.h"

#include <QProcess>

QString UpdaterLauncher::fileName()
{
    return QStringLiteral("kiosk-updater");
}

std::optional<std::string> UpdaterLauncher::startDetached(const QString& updater, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(updater);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return std::nullopt;
    return "could not start " + updater.toStdString() + ": " + process.errorString().toStdString();
}
