#include "payments/teya/teya_storage.h"

#include "core/base/clock.h"
#include "core/session/kiosk_storage.h"

#include <algorithm>

namespace {

constexpr qint64 kMaxLifetimeSeconds = 86'400;

const Json* storedValue(const std::optional<Json>& session, const std::string& key)
{
    if (!session)
        return nullptr;
    const auto found = session->find(key);
    return found == session->end() ? nullptr : &*found;
}

}  // namespace

QCoro::Task<> TeyaStorage::saveTeyaTerminal(Json terminal)
{
    const std::string key = KioskStorage::providerKey("teya_terminal");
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

QCoro::Task<> TeyaStorage::saveTeyaAuth(QString accessToken, std::optional<qint64> expiresInSeconds,
                                        std::optional<QString> refreshToken, QString tokenType)
{
    // Never trust a token for more than a day, whatever the provider grants.
    const qint64 lifetimeSeconds = std::clamp<qint64>(expiresInSeconds.value_or(kMaxLifetimeSeconds), 0, kMaxLifetimeSeconds);
    Json auth = {{"access_token", accessToken.toStdString()}};
    if (refreshToken && !refreshToken->isEmpty())
        auth["refresh_token"] = refreshToken->toStdString();
    auth["expires_at"] = Clock::now().toMSecsSinceEpoch() + lifetimeSeconds * 1000;
    auth["token_type"] = tokenType.toStdString();
    const std::string authKey = KioskStorage::providerKey("teya_auth");
    const std::string tokenKey = KioskStorage::providerKey("teya_token");
    return KioskStorage::update([auth, authKey, tokenKey](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)[authKey] = auth;
        (*session)[tokenKey] = auth.at("access_token");
    });
}

QCoro::Task<std::optional<Json>> TeyaStorage::loadTeyaAuth()
{
    const std::optional<Json> session = co_await KioskStorage::load();
    const Json* auth = storedValue(session, KioskStorage::providerKey("teya_auth"));
    if (auth && auth->is_object())
        co_return *auth;
    const Json* token = storedValue(session, KioskStorage::providerKey("teya_token"));
    if (token && token->is_string() && !token->get_ref<const std::string&>().empty())
        co_return Json{{"access_token", *token}, {"expires_at", 0}, {"token_type", "unknown"}};
    co_return std::nullopt;
}

QCoro::Task<> TeyaStorage::forgetTeyaAuth()
{
    const std::string authKey = KioskStorage::providerKey("teya_auth");
    const std::string tokenKey = KioskStorage::providerKey("teya_token");
    return KioskStorage::update([authKey, tokenKey](std::optional<Json>& session) {
        if (!session)
            return;
        session->erase(authKey);
        session->erase(tokenKey);
    });
}
