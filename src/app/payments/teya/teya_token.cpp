#include "payments/teya/teya_token.h"

#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "core/base/shared_run.h"
#include "core/base/transport_error.h"
#include "payments/provider_credentials.h"
#include "payments/teya/teya_errors.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_storage.h"

#include <QDebug>

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Longer than a payment can take (90 status reads 2 s apart, and the waits around them).
constexpr Clock::Duration kRefreshAhead = 5min;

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

// A new access token from the mode's sign-in, stored before it is returned: its refresh token, or
// for a set-up by the client's own grant, that grant again. None when the sign-in has no way to
// renew. Throws what the renewal failed with.
QCoro::Task<std::optional<QString>> renewSignIn(Json auth, bool testPayments)
{
    const provider_credentials::Teya client = provider_credentials::teya(testPayments);
    const QString refreshToken = item_fields::text(auth, "refresh_token");
    if (!refreshToken.isEmpty()) {
        const Json reply = co_await TeyaService::refreshAccessToken(client.clientId, client.clientSecret, refreshToken);
        const QString renewed = item_fields::text(reply, "access_token");
        const QString replyRefresh = item_fields::text(reply, "refresh_token");
        const std::optional<QString> keptRefresh = replyRefresh.isEmpty() ? refreshToken : replyRefresh;
        co_await TeyaStorage::saveTeyaAuth(testPayments, renewed, lifetimeOf(reply), keptRefresh);
        co_return renewed;
    }
    if (item_fields::text(auth, "token_type") == clientGrantType()) {
        const Json reply = co_await TeyaService::grantClientCredentials(client.clientId, client.clientSecret);
        const QString renewed = item_fields::text(reply, "access_token");
        co_await TeyaStorage::saveTeyaAuth(testPayments, renewed, lifetimeOf(reply), std::nullopt, clientGrantType());
        co_return renewed;
    }
    co_return std::nullopt;
}

// The mode's sign-in renewed: by the renewal under way, or by one of this record started now. Its
// outcome as renewSignIn gives it, to every caller alike.
QCoro::Task<std::optional<QString>> renewOnce(Json auth, bool testPayments)
{
    static SharedRun<std::optional<QString>> renewals[2];
    SharedRun<std::optional<QString>>& renewal = renewals[testPayments ? 1 : 0];
    if (renewal.isUnderWay())
        return renewal.share();
    return renewal.run(renewSignIn(std::move(auth), testPayments));
}

// Teya refused for good to renew the mode's sign-in whose access token this is: it is forgotten.
// One stored meanwhile (by a renewal beside this one, or a new set-up) is kept, and its token given.
QCoro::Task<QString> forgetSignIn(QString accessToken, bool testPayments)
{
    co_await TeyaStorage::forgetTeyaAuth(testPayments, accessToken);
    const std::optional<Json> stored = co_await TeyaStorage::loadTeyaAuth(testPayments);
    const QString replacement = stored ? item_fields::text(*stored, "access_token") : QString();
    if (replacement.isEmpty())
        throw TeyaReAuthRequiredException();
    co_return replacement;
}

}  // namespace

QCoro::Task<QString> resolveTeyaToken(bool testPayments)
{
    const std::optional<Json> auth = co_await TeyaStorage::loadTeyaAuth(testPayments);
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
        const std::optional<QString> renewed = co_await renewOnce(*auth, testPayments);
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
    if (signInOver)
        co_return co_await forgetSignIn(accessToken, testPayments);
    throw TeyaReAuthRequiredException();
}

QCoro::Task<QString> renewRefusedTeyaToken(QString refusedToken, bool testPayments)
{
    const std::optional<Json> auth = co_await TeyaStorage::loadTeyaAuth(testPayments);
    const QString stored = auth ? item_fields::text(*auth, "access_token") : QString();
    if (stored.isEmpty())
        throw TeyaReAuthRequiredException();
    if (stored != refusedToken)
        co_return stored;

    std::optional<QString> renewed;
    try {
        renewed = co_await renewOnce(*auth, testPayments);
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
    co_return co_await forgetSignIn(refusedToken, testPayments);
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
