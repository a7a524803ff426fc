#include "platform/autostart.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// One argument of a desktop entry's Exec key: quoted, with the characters the key reserves escaped
// inside the quotes, then backslashes doubled once more by the file's string escaping.
QString execArgument(const QString& argument)
{
    QString quoted;
    for (const QChar c : argument) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

}  // namespace

// Runs the program given after the fallback and starts the fallback ($0) when it fails. A file that is
// empty is not run: the shell would take it for an empty script that succeeds.
constexpr const char* kFallbackScript = R"([ -s "$1" ] && "$@" || exec "$0")";

std::optional<Autostart::Failure> Autostart::write(const std::string& programPath, const std::vector<std::string>& arguments,
                                                   const std::string& fallbackProgram)
{
    std::vector<std::string> parts{programPath};
    parts.insert(parts.end(), arguments.begin(), arguments.end());
    if (!fallbackProgram.empty())
        parts.insert(parts.begin(), {"/bin/sh", "-c", kFallbackScript, fallbackProgram});
    QString command;
    for (const std::string& part : parts)
        command += (command.isEmpty() ? QString() : QStringLiteral(" ")) + execArgument(QString::fromStdString(part));
    if (command.contains(u'\n') || command.contains(u'\r'))
        return Failure{QFileDevice::WriteError, "the program path holds a line break"};
    const QDir folder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                      + QStringLiteral("/autostart"));
    if (!folder.mkpath(QStringLiteral(".")))
        return Failure{QFileDevice::OpenError, "cannot create " + folder.path().toStdString()};

    QSaveFile file(folder.filePath(QStringLiteral("VelmoysKiosk.desktop")));
    if (!file.open(QIODevice::WriteOnly))
        return Failure{file.error(), file.errorString().toStdString()};
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=VelmoysKiosk\n"
                                         "Exec=%1\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(command);
    file.write(entry.toUtf8());
    if (!file.commit())
        return Failure{file.error(), file.errorString().toStdString()};
    return std::nullopt;
}
