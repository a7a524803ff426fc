#pragma once

#include <QString>

#include <exception>
#include <memory>

#include <qcoro/qcorotask.h>

// What the Worldpay licence-key upkeep needs of the Worldpay service. The service installs itself
// with KioskConfigPoller::setWorldpayKeyService; until then the upkeep finds Worldpay not
// configured and does nothing.
class WorldpayKeyService
{
public:
    virtual ~WorldpayKeyService() = default;
    // The new licence key; throws with the failure's text.
    virtual QCoro::Task<QString> refreshToken(QString licenseKey, QString paypointRef, QString posId, bool live) = 0;
    virtual bool isJwtExpired(const QString& licenseKey) const = 0;
    virtual bool isAccessDeniedError(const std::exception& failure) const = 0;
};

// The configuration poller and the on-demand refresh: every 5 s the configuration is fetched with
// the poller's token and applied; a rejected token leads to an auto-login with the device id (three
// rejections in a row expire the session), 403 makes the kiosk inactive, a lost network makes it
// offline, and the Worldpay licence key is kept fresh. A tick is skipped while the previous one is
// still in flight, and a restarted poller drops the replies of the one before.
class KioskConfigPoller
{
public:
    // Replaces the running poller; the first tick comes 5 s after the start.
    static void startBackgroundRefresh(QString token);
    static void stopBackgroundRefresh();
    static bool isRunning();
    // Stops the poller, drops the token from the session and tells sessionExpired's listeners.
    static QCoro::Task<> handleSessionExpired();
    // One configuration fetch now; never fails.
    static QCoro::Task<> forceRefresh();

    static QCoro::Task<> _maybeRefreshWorldpayToken();
    static void setWorldpayKeyService(std::shared_ptr<WorldpayKeyService> service);

    // Auto-login rejections in a row; survives restarts of the poller.
    static int autoLoginRejections;
    static bool worldpayRefreshRunning;
};
