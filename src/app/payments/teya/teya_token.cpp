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

QString clientGrantType()
{
    return QStringLiteral("client_credentials");
}

void warnRenewalFailed(const QString& reason)
{
    qWarning().noquote() << "[Teya] Token renewal failed: " + reason;
}

// Teya answered the renewal, and asking again will not change the answer: the sign-in is over. A
// reply it could not read, a busy or failing Teya (429, 5xx, "temporarily_unavailable") may
// answer otherwise later.
bool refusedForGood(const std::exception& error)
{
    if (dynamic_cast<const TeyaUnauthorizedClientException*>(&error))
        return true;
    const auto* teya = dynamic_cast<const TeyaError*>(&error);
    if (!teya)
        return false;
    const int status = teya->httpStatus();
    if (status == 0 || status == 408 || status == 429 || status >= 500)
        return false;
    return teya->code() != QLatin1String("temporarily_unavailable") && teya->code() != QLatin1String("server_error");
}

// A new access token from the sign-in, stored before it is returned: its refresh token, or for a
// set-up by the client's own grant, that grant again. None when the sign-in has no way to renew.
// Throws what the renewal failed with.
QCoro::Task<std::optional<QString>> renewSignIn(Json auth, TeyaClientCredentials client)
{
    const QString refreshToken = item_fields::text(auth, "refresh_token");
    if (!refreshToken.isEmpty()) {
        const Json reply = co_await TeyaService::refreshAccessToken(client.clientId, client.clientSecret, refreshToken);
        const QString renewed = item_fields::text(reply, "access_token");
        const QString replyRefresh = item_fields::text(reply, "refresh_token");
        const std::optional<QString> keptRefresh = replyRefresh.isEmpty() ? refreshToken : replyRefresh;
        co_await TeyaStorage::saveTeyaAuth(renewed, lifetimeOf(reply), keptRefresh);
        co_return renewed;
    }
    if (item_fields::text(auth, "token_type") == clientGrantType()) {
        const Json reply = co_await TeyaService::grantClientCredentials(client.clientId, client.clientSecret);
        const QString renewed = item_fields::text(reply, "access_token");
        co_await TeyaStorage::saveTeyaAuth(renewed, lifetimeOf(reply), std::nullopt, clientGrantType());
        co_return renewed;
    }
    co_return std::nullopt;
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

    bool signInOver = false;
    try {
        const std::optional<QString> renewed = co_await renewSignIn(*auth, client);
        if (renewed)
            co_return *renewed;
    } catch (const TransportError& error) {
        warnRenewalFailed(error.message());
        if (!stillValid)
            throw;
    } catch (const std::exception& error) {
        warnRenewalFailed(QString::fromUtf8(error.what()));
        signInOver = refusedForGood(error);
    }
    if (stillValid)
        co_return accessToken;
    // Only this mode's own sign-in is judged by this mode's client.
    if (signInOver && client == TeyaClientCredentials::current())
        co_await TeyaStorage::forgetTeyaAuth();
    throw TeyaReAuthRequiredException();
}

QCoro::Task<QString> renewRefusedTeyaToken(QString refusedToken, TeyaClientCredentials client)
{
    const std::optional<Json> auth = co_await TeyaStorage::loadTeyaAuth();
    const QString stored = auth ? item_fields::text(*auth, "access_token") : QString();
    if (stored.isEmpty())
        throw TeyaReAuthRequiredException();
    if (stored != refusedToken)
        co_return stored;

    std::optional<QString> renewed;
    try {
        renewed = co_await renewSignIn(*auth, client);
    } catch (const TransportError& error) {
        warnRenewalFailed(error.message());
        throw;
    } catch (const std::exception& error) {
        warnRenewalFailed(QString::fromUtf8(error.what()));
        if (!refusedForGood(error))
            throw;
    }
    if (renewed)
        co_return *renewed;
    if (client == TeyaClientCredentials::current())
        co_await TeyaStorage::forgetTeyaAuth();
    throw TeyaReAuthRequiredException();
}

bool teyaSignInUsable(const std::optional<Json>& auth, qint64 nowMs)
{
    if (!auth || item_fields::text(*auth, "access_token").isEmpty())
        return false;
    if (!item_fields::text(*auth, "refresh_token").isEmpty() || item_fields::text(*auth, "token_type") == clientGrantType())
        return true;
    const Json* expiresAt = item_fields::valueAt(*auth, "expires_at");
    return expiresAt && expiresAt->is_number() && nowMs < expiresAt->get<double>();
}
