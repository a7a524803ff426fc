#pragma once

#include "core/base/json.h"

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// The backend's record of one checkout attempt: created once per payment step, then told of its
// payment and order events. Best effort throughout: an update is never retried and never holds up
// a payment or an order.
class OrderLogUpdate
{
public:
    // The log's id from "log_id"; none when the reply has none. Throws as KioskApi::post does, and
    // KioskApiError when "log_id" is not a number.
    static QCoro::Task<std::optional<int>> create(Json body);
    // One event of the log; throws as KioskApi::post does.
    static QCoro::Task<> send(int logId, Json body);
    // An event whose failure only shows on the console, as "[ERROR] update-order-log (<tag>) failed: ".
    static QCoro::Task<> sendLogged(int logId, Json body, QString tag);

    // The order-level "payment_initiated": "cod" at the counter, else the card provider the stored
    // flags name, else "card".
    static Json orderPaymentInitiated(bool payAtCounter, bool teyaActive, bool worldpayActive);
    static Json orderPlaced(const QString& orderNumber, const Json& orderId);
    // A card payment about to start on a provider's terminal ("worldpay", "teya", "dojo").
    static Json cardPaymentInitiated(const QString& provider);
    // The terminal took the payment: the provider's reference under its own key.
    static Json paymentCaptured(const QString& provider, const QString& reference);
    // The payment screen closed without a payment; Worldpay adds its error and receipt.
    static Json paymentFailed(const QString& provider, const std::optional<QString>& error,
                              const std::optional<QString>& worldpayReceipt);
    static Json orderFailed(const QString& errorMessage);
    // An order whose reply was lost and whose log shows no number: it may be stored, so the kiosk
    // does not send it again. The message is for staff.
    static Json orderUnconfirmed(const QString& message);
    // An order placed late (someone may have acted on its payment by hand, or its trading day was
    // over): its kitchen ticket is marked late. The message is for staff.
    static Json orderLate(const QString& orderNumber, const QString& message);
    // A card payment whose outcome the kiosk could not settle with its provider yet: it keeps
    // asking. The message is for staff; the data names the payment at its provider.
    static Json paymentUnsettled(const QString& provider, const QString& message, const Json& eventData);
    // A card payment whose outcome nobody can tell: staff check the terminal.
    static Json paymentUncertain(const QString& provider, const QString& message, const Json& eventData);
};
