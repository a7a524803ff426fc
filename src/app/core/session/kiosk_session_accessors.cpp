#include "core/session/kiosk_storage.h"

#include "core/base/item_fields.h"
#include "core/base/clock.h"

#include <algorithm>
#include <vector>

// Typed accessors of single session keys. Each change is one update() of the whole session.
namespace {

constexpr qint64 kMaxTeyaLifetimeSeconds = 86'400;

// The value under key, or nullptr when there is no session or no such key.
const Json* valueAt(const std::optional<Json>& session, const std::string& key)
{
    if (!session)
        return nullptr;
    auto it = session->find(key);
    return it == session->end() ? nullptr : &*it;
}

std::optional<Json> objectAt(const std::optional<Json>& session, const std::string& key)
{
    const Json* value = valueAt(session, key);
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

std::optional<QString> nonEmptyTextAt(const std::optional<Json>& session, const std::string& key)
{
    const Json* value = valueAt(session, key);
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return toQString(value->get<std::string>());
}

bool isTrueAt(const std::optional<Json>& session, const std::string& key)
{
    const Json* value = valueAt(session, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<Json> permissionsAt(const std::optional<Json>& session, const char* key)
{
    const std::optional<Json> stored = objectAt(session, key);
    if (!stored)
        return std::nullopt;
    Json permissions = Json::object();
    for (const auto& [name, value] : stored->items())
        permissions[name] = KioskStorage::grantsPermission(value);
    return permissions;
}

QCoro::Task<> setKeys(const Json& values)
{
    return KioskStorage::update([values](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        session->update(values);
    });
}

QCoro::Task<> removeKeys(const std::vector<std::string>& keys)
{
    return KioskStorage::update([keys](std::optional<Json>& session) {
        if (!session)
            return;
        for (const std::string& key : keys)
            session->erase(key);
    });
}

}  // namespace

std::string KioskStorage::_key(const char* providerKey)
{
    return testMode ? std::string(providerKey) + "_test" : std::string(providerKey);
}

QCoro::Task<std::optional<Json>> KioskStorage::loadAdminPermissions()
{
    co_return permissionsAt(_loadNow(), "admin_permissions");
}

QCoro::Task<std::optional<Json>> KioskStorage::loadStaffPermissions()
{
    co_return permissionsAt(_loadNow(), "staff_permissions");
}

QCoro::Task<> KioskStorage::saveCoupons(Json coupons)
{
    return setKeys({{"coupons", coupons}});
}

QCoro::Task<Json> KioskStorage::loadCoupons()
{
    const std::optional<Json> session = _loadNow();
    const Json* coupons = valueAt(session, "coupons");
    co_return coupons && coupons->is_array() ? *coupons : Json::array();
}

QCoro::Task<> KioskStorage::clearCoupons()
{
    return removeKeys({"coupons"});
}

QCoro::Task<> KioskStorage::saveGuestRef(QString ref)
{
    return setKeys({{"guest_ref", ref.toStdString()}});
}

QCoro::Task<std::optional<QString>> KioskStorage::loadGuestRef()
{
    co_return nonEmptyTextAt(_loadNow(), "guest_ref");
}

QCoro::Task<> KioskStorage::clearGuestRef()
{
    return removeKeys({"guest_ref"});
}

QCoro::Task<> KioskStorage::saveWorldpayActive()
{
    return setKeys({{_key("worldpay_active"), true}});
}

QCoro::Task<bool> KioskStorage::loadWorldpayActive()
{
    co_return isTrueAt(_loadNow(), _key("worldpay_active"));
}

QCoro::Task<> KioskStorage::saveWorldpayLicenseKey(QString key)
{
    return setKeys({{_key("worldpay_license_key"), key.toStdString()},
                      {_key("worldpay_key_refreshed_at"), Clock::now().toMSecsSinceEpoch()}});
}

QCoro::Task<std::optional<QString>> KioskStorage::loadWorldpayLicenseKey()
{
    co_return nonEmptyTextAt(_loadNow(), _key("worldpay_license_key"));
}

QCoro::Task<std::optional<qint64>> KioskStorage::loadWorldpayKeyRefreshedAt()
{
    const std::optional<Json> session = _loadNow();
    const Json* stamp = valueAt(session, _key("worldpay_key_refreshed_at"));
    if (!stamp || !stamp->is_number_integer())
        co_return std::nullopt;
    co_return stamp->get<qint64>();
}

QCoro::Task<> KioskStorage::clearWorldpayConfig()
{
    return removeKeys({_key("worldpay_active"), _key("worldpay_license_key"),
                         _key("worldpay_key_refreshed_at")});
}

QCoro::Task<> KioskStorage::saveTeyaActive(bool active)
{
    return setKeys({{_key("teya_active"), active}});
}

QCoro::Task<bool> KioskStorage::loadTeyaActive()
{
    co_return isTrueAt(_loadNow(), _key("teya_active"));
}

QCoro::Task<> KioskStorage::saveTeyaTerminal(Json terminal)
{
    return setKeys({{_key("teya_terminal"), terminal}});
}

QCoro::Task<std::optional<Json>> KioskStorage::loadTeyaTerminal()
{
    co_return objectAt(_loadNow(), _key("teya_terminal"));
}

QCoro::Task<> KioskStorage::saveTeyaAuth(QString accessToken, std::optional<qint64> expiresInSeconds,
                                         std::optional<QString> refreshToken)
{
    // Never trust a token for more than a day, whatever the provider grants.
    const qint64 lifetimeSeconds = std::clamp<qint64>(expiresInSeconds.value_or(kMaxTeyaLifetimeSeconds), 0,
                                                      kMaxTeyaLifetimeSeconds);
    Json auth = {{"access_token", accessToken.toStdString()}};
    if (refreshToken && !refreshToken->isEmpty())
        auth["refresh_token"] = refreshToken->toStdString();
    auth["expires_at"] = Clock::now().toMSecsSinceEpoch() + lifetimeSeconds * 1000;
    auth["token_type"] = "device";
    return setKeys({{_key("teya_auth"), auth}, {_key("teya_token"), accessToken.toStdString()}});
}

QCoro::Task<std::optional<Json>> KioskStorage::loadTeyaAuth()
{
    const std::optional<Json> session = _loadNow();
    if (std::optional<Json> auth = objectAt(session, _key("teya_auth")))
        co_return auth;
    if (const std::optional<QString> token = nonEmptyTextAt(session, _key("teya_token")))
        co_return Json{{"access_token", token->toStdString()}, {"expires_at", 0}, {"token_type", "unknown"}};
    co_return std::nullopt;
}

QCoro::Task<> KioskStorage::clearTeyaConfig()
{
    return removeKeys({_key("teya_active"), _key("teya_token"),
                         _key("teya_terminal"), _key("teya_auth")});
}

QCoro::Task<> KioskStorage::savePrinterSettings(bool enabled, QString ip, QString port)
{
    // The customer-receipt printer's name is chosen outside the kiosk and carried over as it is.
    return update([=](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        const std::optional<Json> old = objectAt(session, "printer");
        const Json* name = old ? valueAt(old, "windows_printer_name") : nullptr;
        (*session)["printer"] = {{"ip", ip.toStdString()},
                                 {"port", port.toStdString()},
                                 {"enabled", enabled},
                                 {"windows_printer_name", name && name->is_string() ? *name : Json("")}};
    });
}

QCoro::Task<Json> KioskStorage::loadPrinterSettings()
{
    co_return objectAt(_loadNow(), "printer").value_or(Json::object());
}

bool KioskStorage::grantsPermission(const Json& value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 1.0;
    return value.is_string() && (value.get<std::string>() == "1" || value.get<std::string>() == "true");
}
