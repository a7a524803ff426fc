#include "platform/machine_id.h"

#include <QFile>

// The Linux stand-in for the registry's MachineGuid: the id systemd writes once per installation.
std::optional<std::string> MachineId::machineGuid()
{
    QFile file(QStringLiteral("/etc/machine-id"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray id = file.readLine(128).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id.toStdString();
}
