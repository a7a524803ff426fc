#pragma once

#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"

#include <QQuickItem>

#include <functional>

// Starts the kiosk enrolled as the device and waits for home.
inline bool startAtHome(E2eBackend& backend, KioskHarness& kiosk, const QString& device)
{
    return KioskHarness::storeSession(backend.enrolledSession(device)) && kiosk.start()
           && kiosk.waitForScreen(QStringLiteral("Home Screen"));
}

// Starts an enrolled kiosk that sells takeaway only, so "Order Now" goes straight to the menu. Kiosk
// time runs at its own pace: sped up, the 30 s idle timer could end an order between two slow steps.
inline bool openTakeawayMenu(E2eBackend& backend, KioskHarness& kiosk, const QString& device)
{
    qputenv("KIOSK_TIME_SCALE", "1");
    backend->editConfig([](E2eBackend::Json& config) {
        config["kiosk"]["order_types"]["dine_in"]["enabled"] = false;
        config["kiosk"]["order_types"]["delivery"]["enabled"] = false;
    });
    return startAtHome(backend, kiosk, device) && kiosk.tap(QStringLiteral("homeOrderNow"))
           && kiosk.waitForScreen(QStringLiteral("Menu Screen"));
}

// Waits until the sheet is shown and has faded in completely.
inline bool sheetShown(KioskHarness& kiosk, const QString& objectName)
{
    QQuickItem* sheet = kiosk.waitFor(objectName);
    return sheet && kiosk.waitUntil([sheet] { return sheet->property("progress").toDouble() == 1.0; });
}

// Taps the item until the condition holds: a tap that lands while the menu's grid or a fresh sheet
// still settles can go unseen.
inline bool tapUntil(KioskHarness& kiosk, const QString& objectName, const std::function<bool()>& condition)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (QQuickItem* item = kiosk.waitFor(objectName, 2000))
            kiosk.tap(item);
        if (kiosk.waitUntil(condition, 1000))
            return true;
    }
    return false;
}

// Skips the suggestions sheet that follows an add of a product with suggestions, when it shows;
// true once the menu is the top route again.
inline bool skipSuggestions(KioskHarness& kiosk, int menuDepth)
{
    if (!kiosk.waitFor(QStringLiteral("suggestionsSheet"), 500))
        return kiosk.routeDepth() == menuDepth;
    return sheetShown(kiosk, QStringLiteral("suggestionsSheet"))
           && tapUntil(kiosk, QStringLiteral("suggestionsSkip"), [&] { return kiosk.routeDepth() == menuDepth; });
}

// Adds a pizza through its options sheet, in the given size when one is named; the suggestions
// that follow are skipped.
inline bool addPizza(KioskHarness& kiosk, const QString& card, const QString& sizeTile = {})
{
    const int depth = kiosk.routeDepth();
    if (!tapUntil(kiosk, card, [&] { return kiosk.routeDepth() == depth + 1; })
        || !sheetShown(kiosk, QStringLiteral("productOptionsSheet")))
        return false;
    if (!sizeTile.isEmpty()
        && !tapUntil(kiosk, sizeTile, [&] {
               QQuickItem* tile = kiosk.find(sizeTile);
               return tile && tile->property("selected").toBool();
           }))
        return false;
    return tapUntil(kiosk, QStringLiteral("optionsPrimary"), [&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); })
           && skipSuggestions(kiosk, depth);
}

// Opens the cart and waits until its availability re-check has been answered.
inline bool openCart(E2eBackend& backend, KioskHarness& kiosk)
{
    const qsizetype checks = backend->requestsTo(QStringLiteral("menu/check-availability")).size();
    return tapUntil(kiosk, QStringLiteral("menuCartBar"), [&] { return kiosk.find(QStringLiteral("cartScreen")); })
           && kiosk.waitUntil([&] { return backend->requestsTo(QStringLiteral("menu/check-availability")).size() > checks; });
}

// A property of the named item, by default its text; empty when the item does not show.
inline QString itemText(KioskHarness& kiosk, const QString& objectName, const char* property = "text")
{
    QQuickItem* item = kiosk.waitFor(objectName);
    return item ? item->property(property).toString() : QString();
}
