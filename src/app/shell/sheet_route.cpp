/*
 * Builds a sheet's route, giving the same dismissible value to the view and to the route so that
 * the two agree.
 */
#include "shell/sheet_route.h"

#include "core/config/kiosk_config.h"
#include "shell/view_url.h"

Navigator::Route sheetRoute(const QString& qmlFile, QVariantMap properties, Navigator::Kind kind, bool dismissible)
{
    // insert() replaces an entry of the same key, so these two values win over the caller's.
    properties.insert(QStringLiteral("accentColor"), KioskConfig::brandColor());
    properties.insert(QStringLiteral("dismissible"), dismissible);
    return {.source = viewUrl(qmlFile),
            .properties = std::move(properties),
            .kind = kind,
            .dismissible = dismissible};
}
