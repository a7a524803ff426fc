#include "payments/payment_status_update.h"

#include "core/backend/kiosk_api.h"
#include "core/session/kiosk_storage.h"
#include "payments/worldpay/worldpay_key_mask.h"

#include <QDebug>

namespace {

constexpr const char* kPendingKey = "pending_payment_status";
const QString kStatusPath = QStringLiteral("kiosk/update-payment-status");

void logStatus(const QString& line)
{
    qInfo().noquote() << QStringLiteral("[PaymentStatus] ") + line;
}

// Not coroutines: GCC 12 destroys a lambda's captures twice when it is a temporary inside a
// co_await expression.
QCoro::Task<> keep(Json body)
{
    return KioskStorage::update([body = std::move(body)](std::optional<Json>& session) {
        if (session)
            (*session)[kPendingKey] = body;
    });
}

// Drops the kept report only when it is still the given one: a newer report kept meanwhile stays.
QCoro::Task<> dropIfStill(Json body)
{
    return KioskStorage::update([body = std::move(body)](std::optional<Json>& session) {
        if (session && session->contains(kPendingKey) && (*session)[kPendingKey] == body)
            session->erase(kPendingKey);
    });
}

QCoro::Task<> dropAny()
{
    return KioskStorage::update([](std::optional<Json>& session) {
        if (session)
            session->erase(kPendingKey);
    });
}

// True when the backend took the report.
QCoro::Task<bool> post(Json body)
{
    KioskApi::PostOptions options;
    options.skipSessionExpiry = true;
    try {
        QCoro::Task<Json> posting = KioskApi::post(kStatusPath, body, options);
        const Json data = co_await std::move(posting);
        // The reply may echo the licence key: its size is all the console gets.
        logStatus(QStringLiteral("SUCCESS Backend Update Response: accepted, %1 characters").arg(data.dump().size()));
        co_return true;
    } catch (const std::exception& error) {
        logStatus(QStringLiteral("FAILED to update backend payment: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

}  // namespace

Json PaymentStatusUpdate::toJson() const
{
    Json body = Json::object();
    body["gateway"] = gateway.toStdString();
    body["status"] = status.toStdString();
    body["terminal_id"] = terminalId.toStdString();
    return body;
}

QCoro::Task<> PaymentStatusUpdate::send(PaymentStatusUpdate update)
{
    logStatus(QStringLiteral("========= START UPDATING BACKEND PAYMENT ========="));
    logStatus(QStringLiteral("Sending Gateway: ") + update.gateway);
    logStatus(QStringLiteral("Sending Status: ") + update.status);
    // The licence key is a credential: only its masked form reaches the log.
    const bool isKey = update.gateway == QLatin1String("Worldpay");
    logStatus(QStringLiteral("Sending Terminal ID: ") + (isKey ? maskedLicenseKey(update.terminalId) : update.terminalId));
    const Json body = update.toJson();
    if (co_await post(body))
        co_await dropAny();
    else
        co_await keep(body);
    logStatus(QStringLiteral("========= END UPDATING BACKEND PAYMENT ========="));
}

QCoro::Task<> PaymentStatusUpdate::resendPending()
{
    const std::optional<Json> pending = co_await loadPending();
    if (!pending)
        co_return;
    logStatus(QStringLiteral("Sending the payment status the backend has not taken yet"));
    if (co_await post(*pending))
        co_await dropIfStill(*pending);
}

QCoro::Task<std::optional<Json>> PaymentStatusUpdate::loadPending()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    if (!session || !session->contains(kPendingKey) || !(*session)[kPendingKey].is_object())
        co_return std::nullopt;
    co_return (*session)[kPendingKey];
}
