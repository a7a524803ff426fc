/*
 * Reads and changes single keys of the stored session, turning loosely typed JSON into definite
 * C++ values. The loaders take a copy of the session from _loadNow() and treat a missing or
 * wrongly typed value as absent. The writers hand a small change to KioskStorage::update(), mostly
 * through setKeys and removeKeys, so the other keys stay as they are. Provider keys pass through
 * providerKey, which keeps test and live payment data apart.
 */
#include "core/session/kiosk_storage.h"

#include "core/base/item_fields.h"
#include "core/base/clock.h"

#include <vector>

// Typed accessors of single session keys. Each change is one update() of the whole session.
namespace {

// The value under key, or nullptr when there is no session or no such key.
const Json* sessionValue(const std::optional<Json>& session, const std::string& key)
{
    // The pointer returned below leads into the caller's session, so that object must outlive its
    // use.
    if (!session)
        return nullptr;
    auto it = session->find(key);
    return it == session->end() ? nullptr : &*it;
}

std::optional<Json> sessionObject(const std::optional<Json>& session, const std::string& key)
{
    const Json* value = sessionValue(session, key);
    if (!value || !value->is_object())
        return std::nullopt;
    return *value;
}

std::optional<QString> nonEmptyTextAt(const std::optional<Json>& session, const std::string& key)
{
    const Json* value = sessionValue(session, key);
    // A number or an empty text counts as absent. Blanks are not trimmed, so a text of spaces is
    // returned.
    if (!value || !value->is_string() || value->get<std::string>().empty())
        return std::nullopt;
    return toQString(value->get<std::string>());
}

bool isTrueAt(const std::optional<Json>& session, const std::string& key)
{
    const Json* value = sessionValue(session, key);
    return value && value->is_boolean() && value->get<bool>();
}

std::optional<Json> permissionsAt(const std::optional<Json>& session, const char* key)
{
    const std::optional<Json> stored = sessionObject(session, key);
    if (!stored)
        return std::nullopt;
    Json permissions = Json::object();
    // Every stored name is kept and its value reduced to true or false, so {"orders": "1",
    // "reports": 0} becomes {"orders": true, "reports": false}.
    for (const auto& [name, value] : stored->items())
        permissions[name] = KioskStorage::grantsPermission(value);
    return permissions;
}

QCoro::Task<> setKeys(const Json& values)
{
    // The values are captured by copy, so the change does not depend on the caller's temporary
    // object.
    return KioskStorage::update([values](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        // Merges at the top level only: a key given here replaces its old value whole, nested
        // objects included.
        session->update(values);
    });
}

QCoro::Task<> removeKeys(const std::vector<std::string>& keys)
{
    return KioskStorage::update([keys](std::optional<Json>& session) {
        // Without a session there is nothing to remove, and none is created for it. Erasing a key
        // that is not there does nothing.
        if (!session)
            return;
        for (const std::string& key : keys)
            session->erase(key);
    });
}

}  // namespace

std::string KioskStorage::providerKey(const char* name)
{
    return providerKey(name, testMode);
}

std::string KioskStorage::providerKey(const char* name, bool testPayments)
{
    // "teya_active" becomes "teya_active_test" for test payments and stays as it is for live ones.
    return testPayments ? std::string(name) + "_test" : std::string(name);
}

QCoro::Task<std::optional<Json>> KioskStorage::loadAdminPermissions()
{
    // None means that no permissions object is stored, which differs from an empty object, where
    // one is stored but names nothing.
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
    // Kept in a local variable because the coupons pointer leads into it; a temporary would be
    // gone before the pointer is used.
    const std::optional<Json> session = _loadNow();
    const Json* coupons = sessionValue(session, "coupons");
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

QCoro::Task<> KioskStorage::saveTeyaActive(bool active)
{
    return setKeys({{providerKey("teya_active"), active}});
}

QCoro::Task<bool> KioskStorage::loadTeyaActive()
{
    co_return isTrueAt(_loadNow(), providerKey("teya_active"));
}

QCoro::Task<> KioskStorage::clearTeyaConfig()
{
    // Removes the keys of the current mode only: with testMode on, the live Teya settings remain,
    // and the other way round.
    return removeKeys({providerKey("teya_active"), providerKey("teya_token"),
                         providerKey("teya_terminal"), providerKey("teya_auth")});
}

QCoro::Task<> KioskStorage::savePrinterSettings(bool enabled, QString ip, QString port)
{
    // The customer-receipt printer's name is chosen outside the kiosk and carried over as it is.
    return update([=](std::optional<Json>& session) {
        if (!session)
            session = Json::object();
        // This is a copy of the old printer object, so the name pointer taken from it stays valid
        // while "printer" is replaced below.
        const std::optional<Json> old = sessionObject(session, "printer");
        const Json* name = old ? sessionValue(old, "windows_printer_name") : nullptr;
        (*session)["printer"] = {{"ip", ip.toStdString()},
                                 {"port", port.toStdString()},
                                 {"enabled", enabled},
                                 {"windows_printer_name", name && name->is_string() ? *name : Json("")}};
    });
}

QCoro::Task<Json> KioskStorage::loadPrinterSettings()
{
    co_return sessionObject(_loadNow(), "printer").value_or(Json::object());
}

bool KioskStorage::grantsPermission(const Json& value)
{
    // Grants on true, on the number 1 and on the exact texts "1" and "true". Everything else
    // denies, such as null, 2, "True" or "yes".
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() == 1.0;
    return value.is_string() && (value.get<std::string>() == "1" || value.get<std::string>() == "true");
}
