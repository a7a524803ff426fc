#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Worldpay's state in the session: whether it is the shop's provider, the licence key and when it
// was stored. Each change is one update of the session store; the keys carry "_test" in test mode.
class WorldpayStorage
{
public:
    static QCoro::Task<> saveWorldpayActive();
    static QCoro::Task<bool> loadWorldpayActive();
    // Stores the key and stamps the time (kiosk clock, milliseconds since the epoch).
    static QCoro::Task<> saveWorldpayLicenseKey(QString key);
    static QCoro::Task<std::optional<QString>> loadWorldpayLicenseKey();
    static QCoro::Task<std::optional<qint64>> loadWorldpayKeyRefreshedAt();
    // Removes all three: Worldpay is no longer set up.
    static QCoro::Task<> clearWorldpayConfig();
};
