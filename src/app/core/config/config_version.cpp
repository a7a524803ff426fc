/*
 * Keeps one process-wide counter that C++ sets and QML observes, signalling only real changes.
 */
#include "core/config/config_version.h"

#include <QQmlEngine>

ConfigVersion::ConfigVersion(QObject* parent)
    : QObject(parent)
{
}

ConfigVersion* ConfigVersion::instance()
{
    static auto* version = new ConfigVersion;
    return version;
}

ConfigVersion* ConfigVersion::create(QQmlEngine*, QJSEngine*)
{
    // Otherwise the QML engine would own the singleton and delete it, leaving instance() with a
    // dangling pointer.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void ConfigVersion::setVersion(int version)
{
    if (!updateShouldNotify(m_version, version))
        return;
    // Stored before the signal, so handlers read the new value.
    m_version = version;
    emit versionChanged();
}
