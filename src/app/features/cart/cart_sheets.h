#pragma once

#include <QObject>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

// The bottom sheets of the cart page, shown as routes above it.
namespace cart_sheets {

// The Yes/No sheet: true only for "Yes"; "No", a tap outside or a drag down give false.
QCoro::Task<bool> confirm(QString title, QString message);
// "Coupon Information" with the covered and the left-out products; returns at once.
void showCouponInformation(QString message, QStringList eligibleNames, QStringList excludedNames);
// "Item Unavailable", which only its "OK" closes: true then; false when the whole stack was replaced.
QCoro::Task<bool> showItemUnavailable(QStringList productNames);
// "Allergies?": "ok", "cancel", or empty when dismissed. The cart page is passed so that the
// buttons can honour its processing flag.
QCoro::Task<QString> askAllergies(QObject* cart);
// "Are you sure you want to cancel your order?": "continue" or "cancel".
QCoro::Task<QString> confirmCancel(QObject* cart);

}  // namespace cart_sheets
