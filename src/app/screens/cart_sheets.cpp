/*
 * Opens the cart's sheets through the Navigator. Each sheet is built as a route by one shared
 * helper and pushed; awaiting the push yields the sheet's result when it closes. The two questions
 * reduce that result to a bool, while the coupon information is pushed without anyone waiting for
 * it.
 */
#include "screens/cart_sheets.h"

#include "kiosk_config.h"
#include "navigator.h"
#include "utils/fire_and_forget.h"

#include <QUrl>

namespace cart_sheets {
namespace {

Navigator::Route sheet(const QString& qmlFile, QVariantMap properties, bool dismissible)
{
    properties.insert(QStringLiteral("accentColor"), KioskConfig::brandColor());
    // The same flag goes to the QML sheet and to the route below, so both agree on whether the
    // sheet can be dismissed.
    properties.insert(QStringLiteral("dismissible"), dismissible);
    return {.source = QUrl(QStringLiteral("qrc:/Kiosk/") + qmlFile),
            .properties = std::move(properties),
            .kind = Navigator::Kind::Sheet,
            .dismissible = dismissible};
}

QCoro::Task<> waitUntilClosed(Navigator::Route route)
{
    // The route is a by-value parameter, so the coroutine owns it; the result is dropped because
    // this sheet asks nothing.
    co_await Navigator::instance()->push(std::move(route));
}

bool isTrue(const QVariant& result)
{
    // Only a real boolean true is a yes. A sheet closed without a result, or with a value such as
    // 1 or "true", counts as no.
    return result.typeId() == QMetaType::Bool && result.toBool();
}

// The coroutines below only push: GCC 12 cannot compile QStringLiteral inside a coroutine.
Navigator::Route confirmRoute(const QString& title, const QString& message)
{
    return sheet(QStringLiteral("widgets/YesNoSheet.qml"),
                 {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}}, true);
}

Navigator::Route itemUnavailableRoute(const QStringList& productNames)
{
    // Not dismissible, unlike the other two sheets.
    return sheet(QStringLiteral("screens/CartAvailabilitySheet.qml"), {{QStringLiteral("productNames"), productNames}},
                 false);
}

}  // namespace

QCoro::Task<bool> confirm(QString title, QString message)
{
    co_return isTrue(co_await Navigator::instance()->push(confirmRoute(title, message)));
}

void showCouponInformation(QString message, QStringList eligibleNames, QStringList excludedNames)
{
    fireAndForget(waitUntilClosed(sheet(QStringLiteral("screens/CartCouponInfoSheet.qml"),
                                        {{QStringLiteral("message"), message},
                                         {QStringLiteral("eligibleNames"), eligibleNames},
                                         {QStringLiteral("excludedNames"), excludedNames}},
                                        true)));
}

QCoro::Task<bool> showItemUnavailable(QStringList productNames)
{
    co_return isTrue(co_await Navigator::instance()->push(itemUnavailableRoute(productNames)));
}

}  // namespace cart_sheets
