/*
 * Starts the updater through QProcess as a process of its own and names its program file for
 * Linux.
 */
#include "platform/updater_launcher.h"

#include <QProcess>

QString UpdaterLauncher::fileName()
{
    return QStringLiteral("kiosk-updater");
}

std::optional<std::string> UpdaterLauncher::startDetached(const QString& updater, const QStringList& arguments,
                                                         const QString& folder)
{
    // The static startDetached cannot redirect output, so an instance is set up first; destroying
    // it later leaves the started program running.
    QProcess process;
    process.setProgram(updater);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (process.startDetached())
        return std::nullopt;
    return "could not start " + updater.toStdString() + ": " + process.errorString().toStdString();
}
