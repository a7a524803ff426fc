#pragma once

#include "features/checkout/payment_routes.h"

#include <QList>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The sheets and dialogs of the checkout, shown as routes above the cart.
namespace checkout_sheets {

// "Select Payment Method": the chosen route, or none when closed without a choice.
QCoro::Task<std::optional<PaymentRoute>> choosePaymentRoute(QList<PaymentRoute> routes);
// "Processing your order...", which only its owner closes; gives its route id.
int showOrderProgress();
// "Order Failed" with the text to show; returns at once.
void showOrderFailed(QString message);
// "Log Error" with the text to show; returns at once.
void showLogError(QString message);

}  // namespace checkout_sheets
