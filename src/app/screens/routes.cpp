/*
 * Builds the Navigator routes of the kiosk's full screens. They share one helper, which sets the
 * screen kind and the common fade, and differ in name, QML file and properties.
 */
#include "screens/routes.h"

#include <QJsonDocument>

namespace {

Navigator::Route stateScreen(const QString& name, const char* view, QVariantMap properties = {})
{
    return {name, QUrl(QStringLiteral("qrc:/Kiosk/screens/%1.qml").arg(QLatin1String(view))), std::move(properties),
            Navigator::Kind::Screen, Routes::stateFadeMs};
}

// Route properties are the QML boundary: the configuration travels as a plain variant map there.
QVariant toVariant(const Json& value)
{
    // Converts by way of JSON text. QJsonDocument accepts only an object or array at the top, so a
    // bare number or string would give an empty variant.
    return QJsonDocument::fromJson(QByteArray::fromStdString(value.dump())).toVariant();
}

}  // namespace

namespace Routes {

Navigator::Route splash()
{
    return stateScreen(splashName, "SplashScreen");
}

Navigator::Route activation()
{
    return stateScreen(activationName, "ActivationScreen");
}

Navigator::Route outOfOrder()
{
    return stateScreen(outOfOrderName, "OutOfOrderScreen");
}

Navigator::Route storeClosed()
{
    return stateScreen(storeClosedName, "StoreClosedScreen");
}

Navigator::Route home(const Json& config)
{
    return stateScreen(homeName, "HomeScreen", {{QStringLiteral("config"), toVariant(config)}});
}

Navigator::Route controlPanel(bool setupMode, const std::optional<Json>& homeConfig)
{
    QVariantMap properties{{QStringLiteral("setupMode"), setupMode}};
    // Without a configuration the property is left out altogether, not passed as an empty value.
    if (homeConfig)
        properties.insert(QStringLiteral("homeConfig"), toVariant(*homeConfig));
    Navigator::Route route = stateScreen(controlPanelName, "ControlPanelScreen", properties);
    // Replaces the fade that stateScreen has just set.
    route.fadeMs = 300;
    return route;
}

}  // namespace Routes
