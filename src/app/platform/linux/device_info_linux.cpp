/*
 * Fills DeviceInfo from QSysInfo: an empty host name gives none, and the system text is the
 * product name with the kernel version in brackets.
 */
#include "platform/device_info.h"

#include <QString>
#include <QSysInfo>

std::optional<DeviceInfo> DeviceInfo::read()
{
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        return std::nullopt;
    return DeviceInfo{name.toStdString(),
                      (QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion()
                       + QLatin1Char(')'))
                          .toStdString()};
}
