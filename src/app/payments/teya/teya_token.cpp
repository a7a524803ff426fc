#include "payments/teya/teya_token.h"

#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "core/base/transport_error.h"
#include "core/config/kiosk_config.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_storage.h"

#include <QDebug>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Longer than a payment can take (90 status reads 2 s apart, and the waits around them).
constexpr Clock::Duration kRefreshAhead = 5min;

QString trimmedText(const Json& object, const char* key)
{
    return item_fields::text(object, key).trimmed();
}

// "expires_at" truncated to whole milliseconds; 0 when absent. Another type is an error.
qint64 expiresAtOf(const Json& auth)
{
    const Json* value = item_fields::valueAt(auth, "expires_at");
    if (!value)
        return 0;
    if (!value->is_number())
        throw TeyaError(QStringLiteral("The stored Teya token has an unreadable expiry"));
    return value->is_number_float() ? qint64(value->get<double>()) : value->get<qint64>();
}

std::optional<qint64> lifetimeOf(const Json& reply)
{
    const Json* value = item_fields::valueAt(reply, "expires_in");
    if (!value || !value->is_number())
        return std::nullopt;
    return value->is_number_float() ? qint64(value->get<double>()) : value->get<qint64>();
}

}  // namespace

TeyaClientCredentials TeyaClientCredentials::current()
{
    return of(KioskConfig::isTestPaymentEnabled());
}

TeyaClientCredentials TeyaClientCredentials::of(bool testPayments)
{
    if (!testPayments)
        return {KioskConfig::teyaClientId(), KioskConfig::teyaClientSecret()};
    const Json test = KioskConfig::testPaymentConfig();
    if (!test.is_object())
        return {};
    return {trimmedText(test, "teya_client_id"), trimmedText(test, "teya_client_secret")};
}

QCoro::Task<QString> resolveTeyaToken(TeyaClientCredentials client)
{
    const std::optional<Json> auth = co_await TeyaStorage::loadTeyaAuth();
    const QString accessToken = auth ? item_fields::text(*auth, "access_token") : QString();
    if (accessToken.isEmpty())
        throw TeyaReAuthRequiredException();

    const qint64 expiresAt = expiresAtOf(*auth);
    const qint64 now = Clock::now().toMSecsSinceEpoch();
    const bool stillValid = now < expiresAt;
    if (now + kRefreshAhead.count() < expiresAt)
        co_return accessToken;

    const QString refreshToken = item_fields::text(*auth, "refresh_token");
    if (!refreshToken.isEmpty()) {
        try {
            const Json reply = co_await TeyaService::refreshAccessToken(client.clientId, client.clientSecret, refreshToken);
            const QString renewed = item_fields::text(reply, "access_token");
            if (!renewed.isEmpty()) {
                const QString replyRefresh = item_fields::text(reply, "refresh_token");
                const std::optional<QString> keptRefresh = replyRefresh.isEmpty() ? refreshToken : replyRefresh;
                const std::optional<qint64> lifetime = lifetimeOf(reply);
                co_await TeyaStorage::saveTeyaAuth(renewed, lifetime, keptRefresh);
                co_return renewed;
            }
        } catch (const TransportError& error) {
            qWarning().noquote() << "[Teya] Token refresh failed: " + error.message();
            if (!stillValid)
                throw;
        } catch (const std::exception& error) {
            qWarning().noquote() << "[Teya] Token refresh failed: " + QString::fromUtf8(error.what());
        }
    }
    // A set-up by the client's own grant has no refresh token: the same grant gives a new token.
    if (refreshToken.isEmpty() && item_fields::text(*auth, "token_type") == QLatin1String("client_credentials")) {
        try {
            const Json reply = co_await TeyaService::grantClientCredentials(client.clientId, client.clientSecret);
            const QString renewed = item_fields::text(reply, "access_token");
            const std::optional<qint64> lifetime = lifetimeOf(reply);
            co_await TeyaStorage::saveTeyaAuth(renewed, lifetime, std::nullopt, QStringLiteral("client_credentials"));
            co_return renewed;
        } catch (const TransportError& error) {
            qWarning().noquote() << "[Teya] Token renewal failed: " + error.message();
            if (!stillValid)
                throw;
        } catch (const std::exception& error) {
            qWarning().noquote() << "[Teya] Token renewal failed: " + QString::fromUtf8(error.what());
        }
    }
    if (stillValid)
        co_return accessToken;
    throw TeyaReAuthRequiredException();
}
