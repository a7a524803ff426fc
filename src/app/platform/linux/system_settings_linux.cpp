#include "platform/system_settings.h"

#include <QFileInfo>
#include <QProcess>
#include <QString>

// The settings programs of the common desktops, by their installed path; the first present wins.
std::optional<std::string> SystemSettings::open(Page)
{
    for (const char* program : {"/usr/bin/gnome-control-center", "/usr/bin/systemsettings",
                                "/usr/bin/xfce4-settings-manager", "/usr/bin/lxqt-config"}) {
        const QString path = QString::fromLatin1(program);
        if (!QFileInfo(path).isExecutable())
            continue;
        if (QProcess::startDetached(path, {}))
            return std::nullopt;
        return "could not start " + path.toStdString();
    }
    return "no desktop settings program is installed";
}
