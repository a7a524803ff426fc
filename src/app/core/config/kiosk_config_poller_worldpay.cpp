#include "core/config/kiosk_config_poller.h"

#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/json.h"

// The Worldpay licence-key upkeep at the end of a poll tick: a key older than four minutes is
// refreshed through the Worldpay service, stored and announced to the backend.

bool KioskConfigPoller::worldpayRefreshRunning = false;

namespace {

constexpr qint64 kWorldpayKeyMaxAgeMs = 240'000;

std::shared_ptr<WorldpayKeyService>& installedService()
{
    static std::shared_ptr<WorldpayKeyService> service;
    return service;
}

// Built outside the coroutine: GCC 12 rejects string literals in braced lists inside one.
Json worldpayConnected(const QString& licenseKey)
{
    return {{"gateway", "worldpay"}, {"status", "connected"}, {"terminal_id", licenseKey.toStdString()}};
}

// Clears the busy flag of the key upkeep however it ends.
struct WorldpayRefreshGuard {
    WorldpayRefreshGuard() { KioskConfigPoller::worldpayRefreshRunning = true; }
    ~WorldpayRefreshGuard() { KioskConfigPoller::worldpayRefreshRunning = false; }
};

}  // namespace

QCoro::Task<> KioskConfigPoller::_maybeRefreshWorldpayToken()
{
    const std::shared_ptr<WorldpayKeyService> worldpay = installedService();
    if (worldpayRefreshRunning || !worldpay)
        co_return;
    // Held from the first check on, so two upkeeps never overlap across the awaits below.
    const WorldpayRefreshGuard busy;
    if (!co_await KioskStorage::loadWorldpayActive())
        co_return;
    const std::optional<QString> key = co_await KioskStorage::loadWorldpayLicenseKey();
    if (!key)
        co_return;
    const std::optional<qint64> refreshedAt = co_await KioskStorage::loadWorldpayKeyRefreshedAt();
    if (refreshedAt && Clock::now().toMSecsSinceEpoch() - *refreshedAt < kWorldpayKeyMaxAgeMs)
        co_return;
    const QString paypointRef = KioskConfig::worldpayPaypointRef();
    const QString posId = KioskConfig::worldpayPosId();
    if (paypointRef.isEmpty() || posId.isEmpty())
        co_return;
    const QString environment = KioskConfig::worldpayEnvironment();
    const bool live = environment == QLatin1String("prod") || environment == QLatin1String("production");

    std::optional<QString> newKey;
    bool expiredAndDenied = false;
    try {
        newKey = co_await worldpay->refreshToken(*key, paypointRef, posId, live);
    } catch (const std::exception& error) {
        expiredAndDenied = worldpay->isAccessDeniedError(error) && worldpay->isJwtExpired(*key);
    }
    if (!newKey) {
        // Any other failure keeps everything, so the next tick tries again.
        if (expiredAndDenied)
            co_await KioskStorage::clearWorldpayConfig();
        co_return;
    }
    co_await KioskStorage::saveWorldpayLicenseKey(*newKey);
    const QString path = QStringLiteral("kiosk/update-payment-status");
    const Json body = worldpayConnected(*newKey);
    const KioskApi::PostOptions options{.skipSessionExpiry = true};
    try {
        co_await KioskApi::post(path, body, options);
    } catch (const std::exception&) {
        // The announcement's outcome is ignored: the new key is stored either way.
    }
}

void KioskConfigPoller::setWorldpayKeyService(std::shared_ptr<WorldpayKeyService> service)
{
    installedService() = std::move(service);
}
