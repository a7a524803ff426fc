/*
 * Builds the routes of the full-screen states: the public functions name a screen and its QML
 * file, and stateScreen() fills in the kind and the fade they share. home() and controlPanel()
 * also send properties, with the configuration passed through toVariant().
 */
#include "shell/routes.h"

#include "core/session/kiosk_storage.h"
#include "shell/view_url.h"

#include <QJsonDocument>

namespace {

Navigator::Route stateScreen(const QString& name, const QString& view, QVariantMap properties = {})
{
    return {name, viewUrl(view), std::move(properties),
            Navigator::Kind::Screen, Routes::stateFadeMs};
}

// Route properties are the QML boundary: the configuration travels as a plain variant map there,
// never with the staff PINs in clear.
QVariant toVariant(const Json& config)
{
    const Json shown = KioskStorage::withoutConfigPins(config);
    // Text is the common ground between Json and Qt's types: the value is written out and parsed
    // again, and an object comes out as a QVariantMap.
    return QJsonDocument::fromJson(QByteArray::fromStdString(shown.dump())).toVariant();
}

}  // namespace

namespace Routes {

Navigator::Route splash()
{
    return stateScreen(splashName, QStringLiteral("features/status/SplashScreen.qml"));
}

Navigator::Route activation()
{
    return stateScreen(activationName, QStringLiteral("features/status/ActivationScreen.qml"));
}

Navigator::Route outOfOrder()
{
    return stateScreen(outOfOrderName, QStringLiteral("features/status/OutOfOrderScreen.qml"));
}

Navigator::Route storeClosed()
{
    return stateScreen(storeClosedName, QStringLiteral("features/status/StoreClosedScreen.qml"));
}

Navigator::Route home(const Json& config)
{
    return stateScreen(homeName, QStringLiteral("features/home/HomeScreen.qml"), {{QStringLiteral("config"), toVariant(config)}});
}

Navigator::Route controlPanel(bool setupMode, const std::optional<Json>& homeConfig)
{
    QVariantMap properties{{QStringLiteral("setupMode"), setupMode}};
    // Without a configuration the key is left out altogether, not sent as an empty value.
    if (homeConfig)
        properties.insert(QStringLiteral("homeConfig"), toVariant(*homeConfig));
    Navigator::Route route = stateScreen(controlPanelName, QStringLiteral("features/staff/ControlPanelScreen.qml"), properties);
    // Replaces the 500 ms set by stateScreen(): this screen fades in 300 ms.
    route.fadeMs = 300;
    return route;
}

}  // namespace Routes
