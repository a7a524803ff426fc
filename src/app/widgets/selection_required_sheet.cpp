/*
 * Builds a sheet route from a message, a title and the configured brand colour, which show() then
 * pushes without waiting for it to close.
 */
#include "widgets/selection_required_sheet.h"

#include "kiosk_config.h"
#include "screens/push_route.h"

namespace selection_required_sheet {

Navigator::Route route(const QString& message, const QString& title)
{
    // These values go by position, so their order has to match Navigator::Route.
    return {QString(),
            QUrl(QStringLiteral("qrc:/Kiosk/widgets/SelectionRequiredSheet.qml")),
            {{QStringLiteral("title"), title},
             {QStringLiteral("message"), message},
             {QStringLiteral("accentColor"), KioskConfig::brandColor()}},
            Navigator::Kind::Sheet};
}

void show(const QString& message, const QString& title)
{
    pushRoute(route(message, title));
}

}  // namespace selection_required_sheet
