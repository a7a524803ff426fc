#pragma once

#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"

// Starts an enrolled kiosk that sells takeaway only, so "Order Now" goes straight to the menu. Kiosk
// time runs at its own pace: sped up, the 30 s idle timer could end an order between two slow steps.
inline bool openTakeawayMenu(E2eBackend& backend, KioskHarness& kiosk, const QString& device)
{
    qputenv("KIOSK_TIME_SCALE", "1");
    backend->editConfig([](E2eBackend::Json& config) {
        config["kiosk"]["order_types"]["dine_in"]["enabled"] = false;
        config["kiosk"]["order_types"]["delivery"]["enabled"] = false;
    });
    return KioskHarness::storeSession(backend.enrolledSession(device)) && kiosk.start()
           && kiosk.waitForScreen(QStringLiteral("Home Screen")) && kiosk.tap(QStringLiteral("homeOrderNow"))
           && kiosk.waitForScreen(QStringLiteral("Menu Screen"));
}
