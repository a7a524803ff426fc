#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The configuration update counter provided to every screen of the kiosk, so that screens rebuild
// (bind to ConfigVersion.version) after each configuration change. It stays 0 outside the running
// kiosk (the start-up error screen, tests without a root app).
class ConfigVersion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int version READ version NOTIFY versionChanged)

public:
    static ConfigVersion* instance();
    static ConfigVersion* create(QQmlEngine*, QJSEngine*);

    // The version a screen sees.
    static int of() { return instance()->version(); }
    // Dependants rebuild exactly when the version differs.
    static bool updateShouldNotify(int oldVersion, int newVersion) { return oldVersion != newVersion; }

    int version() const { return m_version; }
    void setVersion(int version);

signals:
    void versionChanged();

private:
    explicit ConfigVersion(QObject* parent = nullptr);

    int m_version = 0;
};
