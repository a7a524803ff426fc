/*
 * Keeps the Teya terminal and sign-in as entries of the kiosk's one session object. Writers hand
 * KioskStorage::update a callback that edits the session in place, and the saving ones create the
 * object when there is none. Loading and forgetting a sign-in both go through authIn, so they
 * judge the same record.
 */
#include "payments/teya/teya_storage.h"

#include "core/base/clock.h"
#include "core/session/kiosk_storage.h"

#include <algorithm>

namespace {

constexpr qint64 kMaxLifetimeSeconds = 86'400;

// The pointer leads into the given session, so it must not outlive it or a change to it. Null
// means no session or no such key; the value's type is left to the caller to check.
const Json* storedValue(const std::optional<Json>& session, const std::string& key)
{
    if (!session)
        return nullptr;
    const auto found = session->find(key);
    return found == session->end() ? nullptr : &*found;
}

// The mode's record as loadTeyaAuth gives it.
std::optional<Json> authIn(const std::optional<Json>& session, bool testPayments)
{
    const Json* auth = storedValue(session, KioskStorage::providerKey("teya_auth", testPayments));
    if (auth && auth->is_object())
        return *auth;
    const Json* token = storedValue(session, KioskStorage::providerKey("teya_token", testPayments));
    // An expiry of 0 has always passed, so resolveTeyaToken does not take this token as still
    // valid, and without a refresh token renewSignIn has no way to renew it.
    if (token && token->is_string() && !token->get_ref<const std::string&>().empty())
        return Json{{"access_token", *token}, {"expires_at", 0}, {"token_type", "unknown"}};
    return std::nullopt;
}

}  // namespace

QCoro::Task<> TeyaStorage::saveTeyaTerminal(Json terminal)
{
    const std::string key = KioskStorage::providerKey("teya_terminal");
    // The task is returned without being awaited here, so the callback holds copies: this
    // function's locals may be gone when it runs.
    return KioskStorage::update([key, terminal](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)[key] = terminal;
    });
}

QCoro::Task<std::optional<Json>> TeyaStorage::loadTeyaTerminal()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    const Json* terminal = storedValue(session, KioskStorage::providerKey("teya_terminal"));
    if (!terminal || !terminal->is_object())
        co_return std::nullopt;
    co_return *terminal;
}

QCoro::Task<> TeyaStorage::saveTeyaAuth(bool testPayments, QString accessToken, std::optional<qint64> expiresInSeconds,
                                        std::optional<QString> refreshToken, QString tokenType)
{
    // Never trust a token for more than a day, whatever the provider grants.
    const qint64 lifetimeSeconds = std::clamp<qint64>(expiresInSeconds.value_or(kMaxLifetimeSeconds), 0, kMaxLifetimeSeconds);
    Json auth = {{"access_token", accessToken.toStdString()}};
    // The whole record is replaced, so a refresh token not passed in is lost; renewSignIn passes
    // the old one again when the reply brings none.
    if (refreshToken && !refreshToken->isEmpty())
        auth["refresh_token"] = refreshToken->toStdString();
    // In milliseconds: 7200 s adds 7,200,000, 172,800 s is held to 86,400, and a negative lifetime
    // becomes 0, expired at once.
    auth["expires_at"] = Clock::now().toMSecsSinceEpoch() + lifetimeSeconds * 1000;
    auth["token_type"] = tokenType.toStdString();
    const std::string authKey = KioskStorage::providerKey("teya_auth", testPayments);
    const std::string tokenKey = KioskStorage::providerKey("teya_token", testPayments);
    return KioskStorage::update([auth, authKey, tokenKey](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)[authKey] = auth;
        (*session)[tokenKey] = auth.at("access_token");
    });
}

QCoro::Task<std::optional<Json>> TeyaStorage::loadTeyaAuth(bool testPayments)
{
    co_return authIn(co_await KioskStorage::load(), testPayments);
}

QCoro::Task<> TeyaStorage::forgetTeyaAuth(bool testPayments, QString accessToken)
{
    return KioskStorage::update([testPayments, accessToken](std::optional<Json>& session) {
        const std::optional<Json> auth = authIn(session, testPayments);
        // Compared inside the update, against the session as it stands then, so a newer token is
        // kept. A record without an access token gives null, which equals no string, and nothing
        // is erased.
        if (!auth || auth->value("access_token", Json()) != accessToken.toStdString())
            return;
        session->erase(KioskStorage::providerKey("teya_auth", testPayments));
        // Were this key left, authIn would build a record from it again.
        session->erase(KioskStorage::providerKey("teya_token", testPayments));
    });
}
