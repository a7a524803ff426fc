/*
 * Builds the routes for the control panel's sheets, dialogs and set-up pages. Nothing is opened
 * here: each function only returns a route, and the caller pushes it and handles any result.
 * Inputs travel as named properties, so each key has to match a property of the view it is meant
 * for. Stored terminals and callbacks are first wrapped in variants, since a property map holds
 * nothing else.
 */
#include "features/staff/staff_routes.h"

#include "shell/theme.h"
#include "shell/view_url.h"

#include <QJsonDocument>

namespace staff_routes {

namespace {

// The four sheet builders below all leave dismissible at true.
Navigator::Route sheet(const QString& view, QVariantMap properties, bool dismissible = true)
{
    Navigator::Route route{QString(), viewUrl(view), std::move(properties), Navigator::Kind::Sheet};
    route.dismissible = dismissible;
    return route;
}

// Converts through JSON text, so that an object arrives in the view as a variant map. Without a
// terminal the result is an empty variant; the same comes out for a bare number or string, because
// a QJsonDocument holds only an object or an array.
QVariant terminalVariant(const std::optional<Json>& terminal)
{
    if (!terminal)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(terminal->dump())).toVariant();
}

}  // namespace

Navigator::Route paymentRequiredSheet(const QColor& accentColor)
{
    return sheet(QStringLiteral("features/staff/PaymentRequiredSheet.qml"), {{QStringLiteral("accentColor"), accentColor}});
}

Navigator::Route kitchenPrinterSetupSheet(bool printerEnabled)
{
    return sheet(QStringLiteral("features/staff/printer/KitchenPrinterSetupSheet.qml"),
                 {{QStringLiteral("printerEnabled"), printerEnabled}});
}

Navigator::Route confirmSheet(const QString& title, const QString& message)
{
    return sheet(QStringLiteral("ui/YesNoSheet.qml"),
                 {{QStringLiteral("title"), title}, {QStringLiteral("message"), message},
                  {QStringLiteral("accentColor"), Theme::instance()->red600()}});
}

Navigator::Route loadingDialog(const QString& text, const QColor& accentColor)
{
    // Built without sheet(), which would make it a sheet rather than a dialog.
    Navigator::Route route{QString(), viewUrl(QStringLiteral("features/staff/PanelLoadingDialog.qml")),
                           {{QStringLiteral("text"), text}, {QStringLiteral("accentColor"), accentColor}},
                           Navigator::Kind::Dialog};
    route.dismissible = false;
    return route;
}

Navigator::Route resultSheet(const QString& message, bool success, const QString& title, const QColor& accentColor)
{
    return sheet(QStringLiteral("features/staff/WorldpayResultSheet.qml"),
                 {{QStringLiteral("message"), message}, {QStringLiteral("success"), success},
                  {QStringLiteral("title"), title}, {QStringLiteral("accentColor"), accentColor}});
}

Navigator::Route teyaSetupPage(const QString& clientId, const QString& clientSecret, const QColor& accentColor,
                               const std::optional<Json>& currentTerminal, const TeyaTerminalConnected& connected)
{
    // The variant can carry the action because its type is declared as a metatype. It holds a copy
    // of the function, so whatever that function captures by reference or pointer must outlive the
    // set-up pages.
    return {QString(), viewUrl(QStringLiteral("features/staff/providers/TeyaSetupPage.qml")),
            {{QStringLiteral("clientId"), clientId},
             {QStringLiteral("clientSecret"), clientSecret},
             {QStringLiteral("accentColor"), accentColor},
             {QStringLiteral("currentTerminal"), terminalVariant(currentTerminal)},
             {QStringLiteral("connectAction"), QVariant::fromValue(connected)}},
            Navigator::Kind::Screen};
}

Navigator::Route dojoTerminalPage(const QString& apiKey, const QString& resellerId, const QString& softwareHouseId,
                                  const std::optional<Json>& currentTerminal, const QColor& accentColor,
                                  const DojoTerminalSelected& selected)
{
    return {QString(), viewUrl(QStringLiteral("features/staff/providers/DojoTerminalPage.qml")),
            {{QStringLiteral("apiKey"), apiKey},
             {QStringLiteral("resellerId"), resellerId},
             {QStringLiteral("softwareHouseId"), softwareHouseId},
             {QStringLiteral("currentTerminal"), terminalVariant(currentTerminal)},
             {QStringLiteral("accentColor"), accentColor},
             {QStringLiteral("selectAction"), QVariant::fromValue(selected)}},
            Navigator::Kind::Screen};
}

}  // namespace staff_routes
