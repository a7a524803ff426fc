#pragma once

#include "await_task.h"

#include "core/session/kiosk_storage.h"

#include "fake_network_printer.h"

// The kiosk sends its kitchen tickets to this fake printer, which is now listening.
inline bool printTicketsTo(FakeNetworkPrinter& kitchen)
{
    if (!kitchen.listen())
        return false;
    awaitTask(KioskStorage::savePrinterSettings(true, QStringLiteral("127.0.0.1"), QString::number(kitchen.port())));
    return true;
}
