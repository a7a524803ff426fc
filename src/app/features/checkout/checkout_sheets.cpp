/*
 * Builds the checkout's sheets and dialogs as navigator routes and pushes them. A payment choice
 * makes a round trip: each offered PaymentRoute goes into the sheet's options as an integer, and
 * the result of the push is turned back into a PaymentRoute or into none. The other functions push
 * their route and return without waiting for it to close.
 */
#include "features/checkout/checkout_sheets.h"

#include "shell/navigator.h"
#include "shell/push_route.h"
#include "shell/sheet_route.h"

#include <QVariantMap>

namespace checkout_sheets {
namespace {

// The coroutines below only push: GCC 12 cannot compile QStringLiteral inside a coroutine.
QVariantMap option(PaymentRoute paymentRoute)
{
    // Teya, for example, gets the contactless icon, the "Pay by Card" label and a false "green".
    const bool counter = paymentRoute == PaymentRoute::Counter;
    const char* icon = counter ? "wallet" : paymentRoute == PaymentRoute::Teya ? "contactless" : "creditCard";
    return {{QStringLiteral("route"), int(paymentRoute)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("label"), counter ? QStringLiteral("Pay at Counter") : QStringLiteral("Pay by Card")},
            {QStringLiteral("green"), counter}};
}

Navigator::Route paymentMethodsRoute(const QList<PaymentRoute>& routes)
{
    QVariantList options;
    for (PaymentRoute paymentRoute : routes)
        options.append(option(paymentRoute));
    return sheetRoute(QStringLiteral("features/checkout/PaymentMethodsSheet.qml"), {{QStringLiteral("options"), options}},
                      Navigator::Kind::Sheet, true);
}

std::optional<PaymentRoute> routeOf(const QVariant& result)
{
    // A number from QML can arrive as an int or a double, so both are accepted; any other type,
    // such as that of an invalid QVariant, counts as no choice.
    if (result.typeId() != QMetaType::Int && result.typeId() != QMetaType::Double)
        return std::nullopt;
    return PaymentRoute(result.toInt());
}

}  // namespace

QCoro::Task<std::optional<PaymentRoute>> choosePaymentRoute(QList<PaymentRoute> routes)
{
    co_return routeOf(co_await Navigator::instance()->push(paymentMethodsRoute(routes)));
}

int showOrderProgress()
{
    pushRoute(sheetRoute(QStringLiteral("features/checkout/OrderProgressDialog.qml"), {}, Navigator::Kind::Dialog, false));
    // Read straight after the push, while the new route is on top; another push in between would
    // give the caller the wrong id.
    return Navigator::instance()->topRouteId();
}

void showOrderFailed(QString message)
{
    pushRoute(sheetRoute(QStringLiteral("features/checkout/OrderFailedSheet.qml"), {{QStringLiteral("message"), message}},
                         Navigator::Kind::Sheet, true));
}

void showLogError(QString message)
{
    pushRoute(sheetRoute(QStringLiteral("ui/MessageDialog.qml"),
                         {{QStringLiteral("title"), QStringLiteral("Log Error")},
                          {QStringLiteral("message"), message},
                          {QStringLiteral("buttonLabel"), QStringLiteral("OK")}},
                         Navigator::Kind::Dialog, true));
}

}  // namespace checkout_sheets
