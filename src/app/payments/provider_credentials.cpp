/*
 * Picks the card providers' credentials on each call from one of two sources: the test payment
 * configuration, read by key and trimmed, or the kiosk configuration's own getters. The overloads
 * without an argument look up the current mode and pass it on. Nothing is cached here, so a change
 * of mode shows in the next call. Only the coroutine goes further, to the stored session.
 */
#include "payments/provider_credentials.h"

#include "core/base/item_fields.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"

namespace provider_credentials {

namespace {

QString testValue(const char* key)
{
    return item_fields::text(KioskConfig::testPaymentConfig(), key).trimmed();
}

// Null stands for a missing key and for a value of another type alike, so callers make one test
// before going a level deeper.
const Json* objectIn(const Json& parent, const char* key)
{
    const Json* value = item_fields::valueAt(parent, key);
    return value && value->is_object() ? value : nullptr;
}

}  // namespace

bool Worldpay::complete() const
{
    // One empty text makes the set incomplete; live is left out, since false is as valid a setting
    // as true.
    return !paypointRef.isEmpty() && !posId.isEmpty() && !posReference.isEmpty() && !activationCode.isEmpty();
}

Teya teya(bool testPayments)
{
    if (testPayments)
        return {testValue("teya_client_id"), testValue("teya_client_secret")};
    return {KioskConfig::teyaClientId(), KioskConfig::teyaClientSecret()};
}

Teya teya()
{
    return teya(KioskConfig::isTestPaymentEnabled());
}

Dojo dojo(bool testPayments)
{
    if (testPayments)
        return {testValue("dojo_api_key"), testValue("dojo_reseller_id"), testValue("dojo_software_house_id")};
    return {KioskConfig::dojoApiKey(), KioskConfig::dojoResellerId(), KioskConfig::dojoSoftwareHouseId()};
}

Dojo dojo()
{
    return dojo(KioskConfig::isTestPaymentEnabled());
}

QCoro::Task<Dojo> dojoWithStoredFallback()
{
    Dojo found = dojo();
    // In test mode even an empty key is returned as it is, so the session's key never stands in
    // for a test one.
    if (KioskConfig::isTestPaymentEnabled() || !found.apiKey.isEmpty())
        co_return found;
    const std::optional<Json> session = co_await KioskStorage::load();
    const Json* data = session ? objectIn(*session, "data") : nullptr;
    const Json* kiosk = data ? objectIn(*data, "kiosk") : nullptr;
    if (!kiosk)
        co_return found;
    if (const Json* integration = objectIn(*kiosk, "integration")) {
        found.apiKey = item_fields::text(*integration, "dojo_api_key").trimmed();
        // A present id replaces the configuration's, even when it is empty.
        if (integration->contains("dojo_reseller_id"))
            found.resellerId = item_fields::text(*integration, "dojo_reseller_id").trimmed();
        if (integration->contains("dojo_software_house_id"))
            found.softwareHouseId = item_fields::text(*integration, "dojo_software_house_id").trimmed();
    }
    // The key may come from the kiosk object while the ids keep what integration gave them above.
    if (found.apiKey.isEmpty())
        found.apiKey = item_fields::text(*kiosk, "dojo_api_key").trimmed();
    // Without a key nothing is written back, though ids read from the session are still returned.
    if (found.apiKey.isEmpty())
        co_return found;
    // The cart's later Dojo payments find them in the configuration.
    KioskConfig::setDojoApiKey(found.apiKey);
    // An empty id is returned but not stored, so the configuration keeps the one it had.
    if (!found.resellerId.isEmpty())
        KioskConfig::setDojoResellerId(found.resellerId);
    if (!found.softwareHouseId.isEmpty())
        KioskConfig::setDojoSoftwareHouseId(found.softwareHouseId);
    co_return found;
}

bool isLiveWorldpay(const QString& environment)
{
    return environment == QLatin1String("prod") || environment == QLatin1String("production");
}

Worldpay worldpay()
{
    if (KioskConfig::isTestPaymentEnabled()) {
        // isLiveWorldpay compares the exact case, so the test text is lowered first: "Production"
        // becomes "production" and counts as live.
        return {testValue("worldpay_paypoint_ref"), testValue("worldpay_pos_id"), testValue("worldpay_pos_reference"),
                testValue("worldpay_activation_code"), isLiveWorldpay(testValue("worldpay_environment").toLower())};
    }
    return {KioskConfig::worldpayPaypointRef(), KioskConfig::worldpayPosId(), KioskConfig::worldpayPosReference(),
            KioskConfig::worldpayActivationCode(), isLiveWorldpay(KioskConfig::worldpayEnvironment())};
}

}  // namespace provider_credentials
