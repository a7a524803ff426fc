/*
 * Builds a sheet route from a title, a message and the brand colour, and pushes it; the colour is
 * read when the route is built, so an open sheet keeps the one it started with.
 */
#include "shell/view_url.h"
#include "features/product/selection_required_sheet.h"

#include "core/config/kiosk_config.h"
#include "shell/push_route.h"

namespace selection_required_sheet {

Navigator::Route route(const QString& message, const QString& title)
{
    return {QString(),
            viewUrl(QStringLiteral("features/product/SelectionRequiredSheet.qml")),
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
