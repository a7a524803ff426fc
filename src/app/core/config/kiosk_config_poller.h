#pragma once

#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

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
    // Stops the poller, forgets the last staff login's access, drops the token from the session and
    // tells sessionExpired's listeners.
    static QCoro::Task<> handleSessionExpired();
    // One configuration fetch now; never fails.
    static QCoro::Task<> forceRefresh();

    // The payment provider's key upkeep (Worldpay's licence key), run at the end of most ticks and
    // awaited by nobody; installed where the app is wired. Until then a tick ends without it.
    using KeyUpkeep = std::function<QCoro::Task<>()>;
    static void setKeyUpkeep(KeyUpkeep upkeep);

    // Auto-login rejections in a row; survives restarts of the poller.
    static int autoLoginRejections;
};
