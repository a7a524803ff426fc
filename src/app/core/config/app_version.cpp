#include "core/config/app_version.h"

#include "platform/host_version.h"

#include <QCoreApplication>

namespace {

const QString kVersionPlaceholder = QStringLiteral("unknown");

}  // namespace

// Kept as the application's version, so every reader of the process's version sees the same text.
QString appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? kVersionPlaceholder : version;
}

void setAppVersion(const QString& version)
{
    QCoreApplication::setApplicationVersion(version);
}

void readAppVersion()
{
    const std::optional<std::string> product = HostVersion::productVersion();
    if (!product)
        return;
    const QString version = QString::fromStdString(*product).section(QLatin1Char('+'), 0, 0).trimmed();
    if (!version.isEmpty())
        setAppVersion(version);
}
