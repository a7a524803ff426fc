/*
 * Holds the version text in Qt's application object and the last start-up failure in a
 * function-local static, and asks the navigator for the current screen.
 */
#include "shell/app_globals.h"

#include "shell/navigator.h"
#include "platform/host_version.h"

#include <QCoreApplication>

namespace {

const QString kVersionPlaceholder = QStringLiteral("unknown");

std::optional<QString>& startupErrorValue()
{
    static std::optional<QString> error;
    return error;
}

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
    // Keeps what precedes the first "+": "1.4.2+57" becomes "1.4.2", while "+57" leaves an empty
    // text, which the check below drops.
    const QString version = QString::fromStdString(*product).section(QLatin1Char('+'), 0, 0).trimmed();
    if (!version.isEmpty())
        setAppVersion(version);
}

std::optional<QString> startupError()
{
    return startupErrorValue();
}

void setStartupError(const QString& error)
{
    // Even an empty text counts as an error afterwards, since the optional then holds a value.
    startupErrorValue() = error;
}

QString currentScreenName()
{
    return Navigator::instance()->currentScreenName();
}
