#pragma once

#include "features/checkout/payment_routes.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The sheets and dialogs of the checkout, shown as routes above the cart. The cart passes itself so
// that a sheet's buttons can honour its processing flag.
namespace checkout_sheets {

// "Allergies?": "ok", "cancel", or empty when dismissed.
QCoro::Task<QString> askAllergies(QObject* cart);
// "Are you sure you want to cancel your order?": "continue" or "cancel".
QCoro::Task<QString> confirmCancel(QObject* cart);
// "Select Payment Method": the chosen route, or none when closed without a choice.
QCoro::Task<std::optional<PaymentRoute>> choosePaymentRoute(QList<PaymentRoute> routes);
// "Processing your order...", which only its owner closes; gives its route id.
int showOrderProgress();
// "Order Failed" with the text to show; returns at once.
void showOrderFailed(QString message);
// "Log Error" with the text to show; returns at once.
void showLogError(QString message);

}  // namespace checkout_sheets
