#include "payments/worldpay/worldpay_key_upkeep.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/config/kiosk_config.h"
#include "payments/provider_credentials.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_storage.h"
#include "payments/worldpay/worldpay_terminal_lock.h"

bool WorldpayKeyUpkeep::worldpayRefreshRunning = false;

namespace {

constexpr qint64 kWorldpayKeyMaxAgeMs = 240'000;

// Built outside the coroutine: GCC 12 rejects string literals in braced lists inside one.
Json worldpayConnected(const QString& licenseKey)
{
    return {{"gateway", "worldpay"}, {"status", "connected"}, {"terminal_id", licenseKey.toStdString()}};
}

// Clears the busy flag of the key upkeep however it ends.
struct WorldpayRefreshGuard {
    WorldpayRefreshGuard() { WorldpayKeyUpkeep::worldpayRefreshRunning = true; }
    ~WorldpayRefreshGuard() { WorldpayKeyUpkeep::worldpayRefreshRunning = false; }
};

}  // namespace

QCoro::Task<> WorldpayKeyUpkeep::_maybeRefreshWorldpayToken()
{
    // No refresh starts while a sale or another refresh has the terminal: the next tick looks again.
    if (worldpayRefreshRunning || WorldpayService::saleInProgress() || WorldpayTerminalLock::isHeld())
        co_return;
    // Held from the first check on, so two upkeeps never overlap across the awaits below.
    const WorldpayRefreshGuard busy;
    if (!co_await WorldpayStorage::loadWorldpayActive())
        co_return;
    const std::optional<QString> key = co_await WorldpayStorage::loadWorldpayLicenseKey();
    if (!key)
        co_return;
    const std::optional<qint64> refreshedAt = co_await WorldpayStorage::loadWorldpayKeyRefreshedAt();
    if (refreshedAt && Clock::now().toMSecsSinceEpoch() - *refreshedAt < kWorldpayKeyMaxAgeMs)
        co_return;
    const QString paypointRef = KioskConfig::worldpayPaypointRef();
    const QString posId = KioskConfig::worldpayPosId();
    if (paypointRef.isEmpty() || posId.isEmpty())
        co_return;
    const bool live = provider_credentials::isLiveWorldpay(KioskConfig::worldpayEnvironment());

    std::optional<QString> newKey;
    bool expiredAndDenied = false;
    try {
        QCoro::Task<QString> refresh = WorldpayService::refreshToken(*key, paypointRef, posId, live);
        newKey = co_await std::move(refresh);
    } catch (const std::exception& error) {
        expiredAndDenied = WorldpayService::isAccessDeniedError(error) && WorldpayService::isJwtExpired(*key);
    }
    if (!newKey) {
        // Any other failure keeps everything, so the next tick tries again.
        if (expiredAndDenied)
            co_await WorldpayStorage::clearWorldpayConfig();
        co_return;
    }
    co_await WorldpayStorage::saveWorldpayLicenseKey(*newKey);
    const QString path = QStringLiteral("kiosk/update-payment-status");
    const Json body = worldpayConnected(*newKey);
    const KioskApi::PostOptions options{.skipSessionExpiry = true};
    try {
        co_await KioskApi::post(path, body, options);
    } catch (const std::exception&) {
        // The announcement's outcome is ignored: the new key is stored either way.
    }
}
