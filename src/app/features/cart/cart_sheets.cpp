/*
 * Builds the routes of the cart's sheets and dialog, pushes them on the Navigator and turns what
 * comes back into a plain answer. The awaiting functions give a bool or a string, with false or an
 * empty string for a result of another type; the coupon notice is pushed without waiting. Route
 * building stays in ordinary functions, apart from the coroutines.
 */
#include "features/cart/cart_sheets.h"

#include "shell/navigator.h"
#include "shell/push_route.h"
#include "shell/sheet_route.h"

namespace cart_sheets {
namespace {

bool answeredYes(const QVariant& result)
{
    // The type is checked first because QVariant converts freely: a string such as "cancel" would
    // give true from toBool(). An invalid QVariant gives false.
    return result.typeId() == QMetaType::Bool && result.toBool();
}

QString answerOf(const QVariant& result)
{
    // A result that is not a string, such as the invalid QVariant of a route closed without an
    // answer, becomes an empty string, which callers must handle beside the named answers.
    return result.typeId() == QMetaType::QString ? result.toString() : QString();
}

// The coroutines below only push: GCC 12 cannot compile QStringLiteral inside a coroutine.
Navigator::Route confirmRoute(const QString& title, const QString& message)
{
    return sheetRoute(QStringLiteral("ui/YesNoSheet.qml"),
                      {{QStringLiteral("title"), title}, {QStringLiteral("message"), message}}, Navigator::Kind::Sheet, true);
}

Navigator::Route itemUnavailableRoute(const QStringList& productNames)
{
    // Passes false last, where confirmRoute passes true, in keeping with a sheet that only its OK
    // closes.
    return sheetRoute(QStringLiteral("features/cart/CartAvailabilitySheet.qml"),
                      {{QStringLiteral("productNames"), productNames}}, Navigator::Kind::Sheet, false);
}

Navigator::Route allergiesRoute(QObject* cart)
{
    return sheetRoute(QStringLiteral("features/checkout/AllergiesSheet.qml"), {{QStringLiteral("cart"), QVariant::fromValue(cart)}},
                      Navigator::Kind::Sheet, true);
}

Navigator::Route cancelRoute(QObject* cart)
{
    return sheetRoute(QStringLiteral("features/checkout/AllergyWarningDialog.qml"),
                      {{QStringLiteral("cart"), QVariant::fromValue(cart)}}, Navigator::Kind::Dialog, false);
}

}  // namespace

// The texts are taken by value so that the coroutine owns them, whatever happens to the caller's
// strings while the sheet is open.
QCoro::Task<bool> confirm(QString title, QString message)
{
    co_return answeredYes(co_await Navigator::instance()->push(confirmRoute(title, message)));
}

void showCouponInformation(QString message, QStringList eligibleNames, QStringList excludedNames)
{
    pushRoute(sheetRoute(QStringLiteral("features/cart/CartCouponInfoSheet.qml"),
                         {{QStringLiteral("message"), message},
                          {QStringLiteral("eligibleNames"), eligibleNames},
                          {QStringLiteral("excludedNames"), excludedNames}},
                         Navigator::Kind::Sheet, true));
}

QCoro::Task<bool> showItemUnavailable(QStringList productNames)
{
    co_return answeredYes(co_await Navigator::instance()->push(itemUnavailableRoute(productNames)));
}

QCoro::Task<QString> askAllergies(QObject* cart)
{
    co_return answerOf(co_await Navigator::instance()->push(allergiesRoute(cart)));
}

QCoro::Task<QString> confirmCancel(QObject* cart)
{
    co_return answerOf(co_await Navigator::instance()->push(cancelRoute(cart)));
}

}  // namespace cart_sheets
