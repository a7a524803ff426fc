#pragma once

#include "shell/navigator.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

// The bottom sheets of the cart page, shown as routes above it.
namespace cart_sheets {

// A sheet or dialog of the cart page from its QML file (its path under src/app), in the brand colour.
Navigator::Route route(const QString& qmlFile, QVariantMap properties, Navigator::Kind kind, bool dismissible);

// The Yes/No sheet: true only for "Yes"; "No", a tap outside or a drag down give false.
QCoro::Task<bool> confirm(QString title, QString message);
// "Coupon Information" with the covered and the left-out products; returns at once.
void showCouponInformation(QString message, QStringList eligibleNames, QStringList excludedNames);
// "Item Unavailable", which only its "OK" closes: true then; false when the whole stack was replaced.
QCoro::Task<bool> showItemUnavailable(QStringList productNames);

}  // namespace cart_sheets
