/*
 * Registers the module's QML types and the shared KioskConfig instance once per process; a static
 * flag turns later calls into no-ops.
 */
#include "shell/qml_registration.h"

#include "core/config/kiosk_config.h"

#include <QtQml/qqml.h>

void qml_register_types_Kiosk();

void registerKioskQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qml_register_types_Kiosk();
    qmlRegisterSingletonInstance("Kiosk", 1, 0, "KioskConfig", KioskConfig::instance());
}
