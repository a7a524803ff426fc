#pragma once

// Makes the kiosk's QML module and the process-wide singletons known to QML, before any view loads.
// The services that own a QML singleton of their own (Navigator, InactivityService, ...) come with
// the module; the ones registered here by instance are listed in the source, on one page.
void registerKioskQmlTypes();
