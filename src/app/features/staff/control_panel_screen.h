#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The staff control panel, for now its frame only: title, app version and "Back". While it lives
// the offline overlay stays away, so staff can work on an offline kiosk.
class ControlPanelScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)
    Q_PROPERTY(bool setupMode MEMBER m_setupMode NOTIFY setupModeChanged)
    // The configuration to hand to the home screen when setup mode ends.
    Q_PROPERTY(QVariantMap homeConfig MEMBER m_homeConfig NOTIFY homeConfigChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    explicit ControlPanelScreenState(QObject* parent = nullptr);
    ~ControlPanelScreenState() override;

    QString versionText() const;

    // Setup mode goes on to home; otherwise back to the screen below.
    Q_INVOKABLE void back();

signals:
    void routeIdChanged();
    void setupModeChanged();
    void homeConfigChanged();

private:
    int m_routeId = -1;
    bool m_setupMode = false;
    QVariantMap m_homeConfig;
};
