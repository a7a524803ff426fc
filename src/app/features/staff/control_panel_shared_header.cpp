/*
 * Passes the logo and kiosk name from KioskConfig to QML without keeping a copy: a change of
 * either emits the one shared signal, on which bindings read both again, and an empty name gives
 * way to a fixed title.
 */
#include "features/staff/control_panel_shared_header.h"

#include "core/config/kiosk_config.h"
#include "platform/system_settings.h"

ControlPanelSharedHeaderState::ControlPanelSharedHeaderState(QObject* parent)
    : QObject(parent)
{
    connect(KioskConfig::instance(), &KioskConfig::logoChanged, this, &ControlPanelSharedHeaderState::changed);
    connect(KioskConfig::instance(), &KioskConfig::kioskNameChanged, this, &ControlPanelSharedHeaderState::changed);
}

QString ControlPanelSharedHeaderState::logo() const
{
    return KioskConfig::logo();
}

QString ControlPanelSharedHeaderState::kioskName() const
{
    const QString name = KioskConfig::kioskName();
    return name.isEmpty() ? QStringLiteral("Kiosk Control Panel") : name;
}

void ControlPanelSharedHeaderState::openSettings()
{
    SystemSettings::open();
}
