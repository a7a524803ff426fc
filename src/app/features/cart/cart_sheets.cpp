#include "features/cart/cart_sheets.h"

#include "shell/view_url.h"

#include "core/config/kiosk_config.h"
#include "shell/push_route.h"

#include <QUrl>

namespace cart_sheets {
namespace {

bool isTrue(const QVariant& result)
{
    return result.typeId() == QMetaType::Bool && result.toBool();
}

// The coroutines below only push: GCC 12 cannot compile QStringLiteral inside a coroutine.
Navigator::Route confirmRoute(const QString& title, const QString& message)
{
    return route(QStringLiteral("ui/YesNoSheet.qml"),
                 {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}}, Navigator::Kind::Sheet, true);
}

Navigator::Route itemUnavailableRoute(const QStringList& productNames)
{
    return route(QStringLiteral("features/cart/CartAvailabilitySheet.qml"), {{QStringLiteral("productNames"), productNames}},
                 Navigator::Kind::Sheet, false);
}

}  // namespace

Navigator::Route route(const QString& qmlFile, QVariantMap properties, Navigator::Kind kind, bool dismissible)
{
    properties.insert(QStringLiteral("accentColor"), KioskConfig::brandColor());
    properties.insert(QStringLiteral("dismissible"), dismissible);
    return {.source = viewUrl(qmlFile),
            .properties = std::move(properties),
            .kind = kind,
            .dismissible = dismissible};
}

QCoro::Task<bool> confirm(QString title, QString message)
{
    co_return isTrue(co_await Navigator::instance()->push(confirmRoute(title, message)));
}

void showCouponInformation(QString message, QStringList eligibleNames, QStringList excludedNames)
{
    pushRoute(route(QStringLiteral("features/cart/CartCouponInfoSheet.qml"),
                    {{QStringLiteral("message"), message},
                     {QStringLiteral("eligibleNames"), eligibleNames},
                     {QStringLiteral("excludedNames"), excludedNames}},
                    Navigator::Kind::Sheet, true));
}

QCoro::Task<bool> showItemUnavailable(QStringList productNames)
{
    co_return isTrue(co_await Navigator::instance()->push(itemUnavailableRoute(productNames)));
}

}  // namespace cart_sheets
