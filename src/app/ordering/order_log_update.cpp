/*
 * Builds the JSON bodies that report a checkout attempt to the backend, and sends them. A caller
 * opens the log with create, keeps the id it returns, and passes that id with each later body to
 * send or sendLogged. The body builders touch neither the network nor any shared state, so they
 * can be called in any order; each puts an "event" name into its body. The two senders differ in
 * how they fail: send lets the exception through, sendLogged turns it into a console line.
 */
#include "ordering/order_log_update.h"

#include "core/backend/kiosk_api.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

QString createPath()
{
    return QStringLiteral("kiosk/create-order-log");
}

QString updatePath(int logId)
{
    return QStringLiteral("kiosk/update-order-log/") + QString::number(logId);
}

void logFailure(const QString& tag, const std::exception& error)
{
    qWarning().noquote() << QStringLiteral("[ERROR] update-order-log (%1) failed: %2").arg(tag, QString::fromUtf8(error.what()));
}

KioskApiPostOptions put()
{
    return {.method = QStringLiteral("PUT")};
}

// A reply that is no object or lacks "log_id" gives none, while a "log_id" that is present but
// null or text throws. A fraction is cut off: 12.7 gives 12.
std::optional<int> logIdOf(const Json& data)
{
    const auto id = data.is_object() ? data.find("log_id") : data.end();
    if (!data.is_object() || id == data.end())
        return std::nullopt;
    if (!id->is_number())
        throw KioskApiError("The order log id is not a number.");
    // Refused before the cast: converting a value outside the int range is undefined.
    const double value = std::trunc(id->get<double>());
    // The finite check is needed besides the range check: NaN compares false with both limits and
    // would otherwise reach the cast.
    if (!std::isfinite(value) || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw KioskApiError("The order log id is not a number.");
    return int(value);
}

}  // namespace

QCoro::Task<std::optional<int>> OrderLogUpdate::create(Json body)
{
    const Json data = co_await KioskApi::post(createPath(), std::move(body));
    co_return logIdOf(data);
}

QCoro::Task<> OrderLogUpdate::send(int logId, Json body)
{
    co_await KioskApi::post(updatePath(logId), std::move(body), put());
}

// The body and tag are taken by value because the coroutine may still be suspended when the
// caller's own variables are gone. The await stands inside the try so that a failure of the
// request surfaces here and not at whoever started the task.
QCoro::Task<> OrderLogUpdate::sendLogged(int logId, Json body, QString tag)
{
    try {
        co_await send(logId, std::move(body));
    } catch (const std::exception& error) {
        logFailure(tag, error);
    }
}

Json OrderLogUpdate::orderPaymentInitiated(bool payAtCounter, bool teyaActive, bool worldpayActive)
{
    if (payAtCounter)
        return {{"payment_method", 1}, {"payment_type", "cod"}, {"event", "payment_initiated"}};
    // Teya wins when both flags are set: (false, true, true) gives "teya", and (false, false,
    // false) gives "card".
    const char* type = teyaActive ? "teya" : worldpayActive ? "worldpay" : "card";
    return {{"payment_method", 2}, {"payment_type", type}, {"event", "payment_initiated"}};
}

Json OrderLogUpdate::orderPlaced(const QString& orderNumber, const Json& orderId)
{
    Json body = {{"status", "success"}, {"order_number", orderNumber.toStdString()}};
    // Without an order id the key is left out altogether instead of being sent as null.
    if (!orderId.is_null())
        body["order_id"] = orderId;
    body["event"] = "order_placed";
    body["event_data"] = {{"order_number", orderNumber.toStdString()}};
    return body;
}

Json OrderLogUpdate::orderFailed(const QString& errorMessage)
{
    return {{"status", "failed"}, {"error_message", errorMessage.toStdString()}, {"event", "order_failed"}};
}

// Carries no "status", unlike orderFailed, because it is not known whether the order was stored.
Json OrderLogUpdate::orderUnconfirmed(const QString& message)
{
    return {{"error_message", message.toStdString()}, {"event", "order_unconfirmed"}};
}

Json OrderLogUpdate::orderLate(const QString& orderNumber, const QString& message)
{
    return {{"error_message", message.toStdString()},
            {"event", "order_late"},
            {"event_data", {{"order_number", orderNumber.toStdString()}}}};
}

Json OrderLogUpdate::cardPaymentInitiated(const QString& provider)
{
    return {{"payment_method", 2}, {"payment_type", provider.toStdString()}, {"event", "payment_initiated"}};
}

Json OrderLogUpdate::paymentCaptured(const QString& provider, const QString& reference)
{
    // Any provider other than "worldpay" and "teya" falls to the Dojo key, so a new provider needs
    // its own case here.
    const std::string key = provider == QLatin1String("worldpay") ? "worldpay_payment_id"
                            : provider == QLatin1String("teya")   ? "teya_payment_request_id"
                                                                  : "dojo_session_id";
    Json body = {{"event", "payment_captured"}, {"event_data", {{key, reference.toStdString()}}}};
    // "transaction_id" is left out for a Worldpay payment without a reference; for the other
    // providers it is sent even when empty.
    if (provider != QLatin1String("worldpay") || !reference.isEmpty())
        body["transaction_id"] = reference.toStdString();
    body["payment_type"] = provider.toStdString();
    return body;
}

Json OrderLogUpdate::paymentFailed(const QString& provider, const std::optional<QString>& error,
                                   const std::optional<QString>& worldpayReceipt)
{
    Json body = {{"status", "failed"}, {"event", "payment_failed"}};
    // The error and the receipt are ignored for the other providers, whose body ends with status
    // and event.
    if (provider != QLatin1String("worldpay"))
        return body;
    // The default text stands in for a missing error; an error that is present but empty is sent
    // as it is.
    body["error_message"] = error.value_or(QStringLiteral("Worldpay payment failed")).toStdString();
    if (worldpayReceipt)
        body["event_data"] = {{"worldpay_receipt", worldpayReceipt->toStdString()}};
    return body;
}

Json OrderLogUpdate::paymentUnsettled(const QString& provider, const QString& message, const Json& eventData)
{
    return {{"event", "payment_unsettled"},
            {"payment_type", provider.toStdString()},
            {"error_message", message.toStdString()},
            {"event_data", eventData}};
}

// Has the same shape as paymentUnsettled, so the event name alone tells the two apart. Neither
// sets a "status", since neither knows the outcome.
Json OrderLogUpdate::paymentUncertain(const QString& provider, const QString& message, const Json& eventData)
{
    return {{"event", "payment_uncertain"},
            {"payment_type", provider.toStdString()},
            {"error_message", message.toStdString()},
            {"event_data", eventData}};
}
