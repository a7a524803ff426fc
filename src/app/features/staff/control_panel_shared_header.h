#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the staff header shows of the shop (its logo, else its name) and its shortcut to the
// system settings.
class ControlPanelSharedHeaderState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Empty when the shop has no logo.
    Q_PROPERTY(QString logo READ logo NOTIFY changed)
    Q_PROPERTY(QString kioskName READ kioskName NOTIFY changed)

public:
    explicit ControlPanelSharedHeaderState(QObject* parent = nullptr);

    QString logo() const;
    // The kiosk's name, else "Kiosk Control Panel".
    QString kioskName() const;

    // Opens the system settings over the kiosk; a failure has no visible effect.
    Q_INVOKABLE void openSettings();

signals:
    void changed();
};
