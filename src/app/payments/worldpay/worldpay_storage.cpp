/*
 * Keeps Worldpay's values as entries of the kiosk session object, each under the name
 * KioskStorage::providerKey makes of it. The loaders go through valueOf and check the JSON type
 * before converting, so a missing or mistyped entry reads as false or none. The writers hand
 * KioskStorage::update a function that edits the session in place; the savers create the session
 * when there is none.
 */
#include "payments/worldpay/worldpay_storage.h"

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/session/kiosk_storage.h"

namespace {

// The stored value of a Worldpay key, none when there is no session or no such key.
QCoro::Task<std::optional<Json>> valueOf(const char* name)
{
    const std::optional<Json> session = co_await KioskStorage::load();
    const std::string key = KioskStorage::providerKey(name);
    if (!session || !session->contains(key))
        co_return std::nullopt;
    co_return session->at(key);
}

}  // namespace

QCoro::Task<> WorldpayStorage::saveWorldpayActive()
{
    return KioskStorage::update([](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)[KioskStorage::providerKey("worldpay_active")] = true;
    });
}

QCoro::Task<bool> WorldpayStorage::loadWorldpayActive()
{
    const std::optional<Json> active = co_await valueOf("worldpay_active");
    co_return active && active->is_boolean() && active->get<bool>();
}

QCoro::Task<> WorldpayStorage::saveWorldpayLicenseKey(QString key)
{
    // Taken before the update is requested, so the stamp is the time of this call. Key and stamp
    // are set in the same update and so belong together.
    const qint64 stamp = Clock::now().toMSecsSinceEpoch();
    return KioskStorage::update([key, stamp](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        (*session)[KioskStorage::providerKey("worldpay_license_key")] = toStdString(key);
        (*session)[KioskStorage::providerKey("worldpay_key_refreshed_at")] = stamp;
    });
}

QCoro::Task<std::optional<QString>> WorldpayStorage::loadWorldpayLicenseKey()
{
    const std::optional<Json> key = co_await valueOf("worldpay_license_key");
    // An empty string counts as no key, so a caller that gets a value can rely on it being
    // non-empty.
    if (!key || !key->is_string() || key->get<std::string>().empty())
        co_return std::nullopt;
    co_return toQString(key->get<std::string>());
}

QCoro::Task<std::optional<qint64>> WorldpayStorage::loadWorldpayKeyRefreshedAt()
{
    const std::optional<Json> stamp = co_await valueOf("worldpay_key_refreshed_at");
    if (!stamp || !stamp->is_number_integer())
        co_return std::nullopt;
    co_return stamp->get<qint64>();
}

QCoro::Task<> WorldpayStorage::clearWorldpayConfig()
{
    return KioskStorage::update([](std::optional<Json>& session) {
        // Without a session there is nothing to erase, and clearing does not create one.
        if (!session)
            return;
        for (const char* name : {"worldpay_active", "worldpay_license_key", "worldpay_key_refreshed_at"})
            session->erase(KioskStorage::providerKey(name));
    });
}
