/*
 * Names the updater's program file for Windows and hands its start to startDetachedProcess, which
 * does the quoting. The arguments stay separate and unquoted here, since quoting them twice would
 * change what the updater receives.
 */
#include "platform/updater_launcher.h"

#include "platform/win/detached_process_win.h"

QString UpdaterLauncher::fileName()
{
    return QStringLiteral("kiosk-updater.exe");
}

std::optional<std::string> UpdaterLauncher::startDetached(const QString& updater, const QStringList& arguments,
                                                         const QString& folder)
{
    std::vector<std::wstring> wideArguments;
    for (const QString& argument : arguments)
        wideArguments.push_back(argument.toStdWString());
    return startDetachedProcess(updater.toStdWString(), wideArguments, folder.toStdWString());
}
