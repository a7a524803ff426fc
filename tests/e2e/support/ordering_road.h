#pragma once

#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QQuickItem>
#include <QUrl>

#include <functional>

// Starts the kiosk enrolled as the device and waits for home.
inline bool startAtHome(E2eBackend& backend, KioskHarness& kiosk, const QString& device)
{
    return KioskHarness::storeSession(backend.enrolledSession(device)) && kiosk.start()
           && kiosk.waitForScreen(QStringLiteral("Home Screen"));
}

// Starts an enrolled kiosk that sells takeaway only, so "Order Now" goes straight to the menu.
inline bool openTakeawayMenu(E2eBackend& backend, KioskHarness& kiosk, const QString& device)
{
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

// Taps the item once, when it shows, and waits until the condition holds.
inline bool tapThen(KioskHarness& kiosk, const QString& objectName, const std::function<bool()>& condition)
{
    return kiosk.tap(objectName) && kiosk.waitUntil(condition);
}

// The file name of the navigator's top route ("SuggestionsSheet.qml"); empty before start.
inline QString topRouteFile(KioskHarness& kiosk)
{
    auto* routes = qobject_cast<QAbstractItemModel*>(kiosk.singleton(QStringLiteral("Navigator")));
    if (!routes || routes->rowCount() == 0)
        return {};
    const QModelIndex top = routes->index(routes->rowCount() - 1, 0);
    return top.data(routes->roleNames().key("source")).toUrl().fileName();
}

// Skips the suggestions sheet that follows an add of a product with suggestions, when it shows;
// true once the menu is the top route again. Called once the product's sheet has closed: the
// close reaches the menu queued, and the menu adds the line and pushes its suggestions as it
// takes it, so that is handled first.
inline bool skipSuggestions(KioskHarness& kiosk, int menuDepth)
{
    QCoreApplication::sendPostedEvents();
    if (topRouteFile(kiosk) != QLatin1String("SuggestionsSheet.qml"))
        return kiosk.routeDepth() == menuDepth;
    return sheetShown(kiosk, QStringLiteral("suggestionsSheet"))
           && tapThen(kiosk, QStringLiteral("suggestionsSkip"), [&] { return kiosk.routeDepth() == menuDepth; });
}

// Adds a pizza through its options sheet, in the given size when one is named; the suggestions
// that follow are skipped.
inline bool addPizza(KioskHarness& kiosk, const QString& card, const QString& sizeTile = {})
{
    const int depth = kiosk.routeDepth();
    if (!tapThen(kiosk, card, [&] { return kiosk.routeDepth() == depth + 1; })
        || !sheetShown(kiosk, QStringLiteral("productOptionsSheet")))
        return false;
    if (!sizeTile.isEmpty()
        && !tapThen(kiosk, sizeTile, [&] {
               QQuickItem* tile = kiosk.find(sizeTile);
               return tile && tile->property("selected").toBool();
           }))
        return false;
    return tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); })
           && skipSuggestions(kiosk, depth);
}

// Opens the cart and waits until its availability re-check has been answered.
inline bool openCart(E2eBackend& backend, KioskHarness& kiosk)
{
    const qsizetype checks = backend->requestsTo(QStringLiteral("menu/check-availability")).size();
    return tapThen(kiosk, QStringLiteral("menuCartBar"), [&] { return kiosk.find(QStringLiteral("cartScreen")); })
           && kiosk.waitUntil([&] { return backend->requestsTo(QStringLiteral("menu/check-availability")).size() > checks; });
}

// From the home screen to the takeaway menu: "Order Now", then the takeaway card.
inline bool takeawayFromHome(KioskHarness& kiosk)
{
    return kiosk.tap(QStringLiteral("homeOrderNow")) && kiosk.waitForScreen(QStringLiteral("Get Started Screen"))
           && tapThen(kiosk, QStringLiteral("getStartedCard:takeaway"),
                      [&] { return kiosk.currentScreenName() == QStringLiteral("Menu Screen"); })
           && kiosk.waitForScreen(QStringLiteral("Menu Screen"));
}

// From the home screen to the payment step: "Order Now", takeaway, a large Margherita, the cart,
// "Pay Now" and "Ok" on the allergy question.
inline bool orderALargePizza(E2eBackend& backend, KioskHarness& kiosk)
{
    return takeawayFromHome(kiosk)
           && addPizza(kiosk, QStringLiteral("product:Margherita"), QStringLiteral("sizeTile:1")) && openCart(backend, kiosk)
           && tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return kiosk.find(QStringLiteral("allergiesSheet")); })
           && sheetShown(kiosk, QStringLiteral("allergiesSheet"))
           && tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return !kiosk.find(QStringLiteral("allergiesSheet")); });
}

// A property of the named item, by default its text; empty when the item does not show.
inline QString itemText(KioskHarness& kiosk, const QString& objectName, const char* property = "text")
{
    QQuickItem* item = kiosk.waitFor(objectName);
    return item ? item->property(property).toString() : QString();
}
