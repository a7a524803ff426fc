/*
 * Sends a creation and, when it is answered with 401, renews the token and sends it once more with
 * the same idempotency key. It ends in the reply paired with the token that worked, or in an
 * exception. The handlers only note the failure and the next step runs after them, because C++
 * allows no co_await inside a catch block.
 */
#include "payments/teya/teya_creation.h"

#include "core/base/transport_error.h"
#include "core/config/kiosk_config.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_storage.h"
#include "payments/teya/teya_token.h"

#include <QDebug>

#include <optional>

namespace {

constexpr int kUnauthorized = 401;

// A reply that could not be read has status 0, so it does not count as a refusal and causes no
// renewal.
bool tokenRefused(const TeyaError& error)
{
    return error.httpStatus() == kUnauthorized;
}

}  // namespace

QCoro::Task<TeyaCreation> createTeyaPaymentRequest(QString accessToken, qint64 amountMinor, QString currencyCode,
                                                    QString storeId, QString terminalId, QString idempotencyKey)
{
    try {
        Json reply = co_await TeyaService::createPaymentRequest(accessToken, amountMinor, currencyCode, storeId, terminalId,
                                                                idempotencyKey);
        co_return TeyaCreation{std::move(reply), accessToken};
    } catch (const TeyaError& error) {
        if (!tokenRefused(error))
            throw;
    }
    qInfo().noquote() << "[Teya] POSLink refused the access token; renewing it once";
    // Read once, so the renewal and the forgetting below concern the same mode even if it is
    // switched during a wait.
    const bool testPayments = KioskConfig::isTestPaymentEnabled();
    std::optional<QString> renewed;
    std::optional<TransportError> unreachable;
    try {
        renewed = co_await renewRefusedTeyaToken(accessToken, testPayments);
    } catch (const TransportError& error) {
        unreachable = error;
    }
    // The failure is the sign-in host's: no creation went with a new token, and the refused one
    // made nothing, so no request can exist.
    if (unreachable)
        throw TransportError(unreachable->kind(), unreachable->message(), unreachable->httpStatus(), true);
    // Still empty after the try only when the second creation got a 401 too; other errors leave
    // through the throw.
    std::optional<Json> reply;
    try {
        reply = co_await TeyaService::createPaymentRequest(*renewed, amountMinor, currencyCode, storeId, terminalId,
                                                           idempotencyKey);
    } catch (const TeyaError& error) {
        if (!tokenRefused(error))
            throw;
    }
    if (!reply) {
        qWarning().noquote() << "[Teya] POSLink refused the renewed token too: Teya must be set up again";
        // Awaited before the throw, so whoever catches the exception comes after the forgetting.
        co_await TeyaStorage::forgetTeyaAuth(testPayments, *renewed);
        throw TeyaReAuthRequiredException();
    }
    co_return TeyaCreation{std::move(*reply), *renewed};
}
