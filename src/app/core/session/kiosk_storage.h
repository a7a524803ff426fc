#pragma once

#include "core/base/json.h"

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// The kiosk's only persistent store: one JSON object, the session, in a file per installation,
// sealed with the user's data protection, plus the pending-crash record. Every change of the
// session goes through update(), which applies changes one after another on the latest map, so no
// change loses another's keys. Nothing here throws to its caller; failures are logged. A session
// that could not be written (a full disk, a folder that refuses writes) stays in memory and is
// written again with the next change; checkedUpdate() tells a caller that must know.
class KioskStorage
{
public:
    // A change to the session: it gets the current map (none when there is no session), may create,
    // change or drop it; a map left in place is saved whole.
    using Change = std::function<void(std::optional<Json>& session)>;

    // Process-wide; while set, every payment-provider key carries the suffix "_test".
    static bool testMode;

    // File layer.
    static QCoro::Task<std::optional<Json>> load();
    static QCoro::Task<> save(Json session);
    static QCoro::Task<> update(Change change);
    // The same, completing with whether the session it left is on disk.
    static QCoro::Task<bool> checkedUpdate(Change change);
    static QCoro::Task<> clear();
    static QCoro::Task<> clearSessionOnly();

    static QCoro::Task<> savePendingCrash(Json record);
    static QCoro::Task<std::optional<Json>> loadPendingCrash();
    static QCoro::Task<> clearPendingCrash();

    // Staff PINs: Argon2id hashes made off the UI thread; a clear PIN of an earlier install is
    // compared once and replaced by its hash.
    static QCoro::Task<QString> hashPin(QString pin);
    static QCoro::Task<> saveAdminPin(QString pin);
    static QCoro::Task<> saveStaffPin(QString pin);
    static QCoro::Task<bool> checkAdminPin(QString pin);
    static QCoro::Task<bool> checkStaffPin(QString pin);
    static QCoro::Task<std::optional<QString>> loadAdminPin();
    static QCoro::Task<std::optional<QString>> loadStaffPin();
    // Takes the PINs and permissions that a configuration's kiosk object delivers into the stored
    // session; without a session nothing is stored.
    static QCoro::Task<> saveConfigPins(Json config);
    // The configuration without the clear PINs of its kiosk object.
    static Json withoutConfigPins(Json config);

    // A permission is granted by true, the number 1, or the texts "1" and "true".
    static bool grantsPermission(const Json& value);
    static QCoro::Task<std::optional<Json>> loadAdminPermissions();
    static QCoro::Task<std::optional<Json>> loadStaffPermissions();

    static QCoro::Task<> saveCoupons(Json coupons);
    static QCoro::Task<Json> loadCoupons();
    static QCoro::Task<> clearCoupons();
    static QCoro::Task<> saveGuestRef(QString ref);
    static QCoro::Task<std::optional<QString>> loadGuestRef();
    static QCoro::Task<> clearGuestRef();

    static QCoro::Task<> saveTeyaActive(bool active);
    static QCoro::Task<bool> loadTeyaActive();
    static QCoro::Task<> clearTeyaConfig();

    static QCoro::Task<> savePrinterSettings(bool enabled, QString ip, QString port);
    static QCoro::Task<Json> loadPrinterSettings();

    // A payment provider's session key: with the suffix "_test" while testMode is set. Providers
    // keep their own accessors beside their clients and change the session through update().
    static std::string providerKey(const char* name);
    // The key of that mode's record, whatever the mode now.
    static std::string providerKey(const char* name, bool testPayments);

    // Paths and the installation id.
    static QString _sessionFolder();
    static QString _filePath();
    static QString _crashFilePath();
    static QString _getWindowsAppId();

private:
    static std::optional<Json> _loadNow();
    static std::optional<Json> _loadFromDisk();
    // True once the session is on disk.
    static bool _saveNow(const Json& session);
    static bool _updateNow(const Change& change);
    static QCoro::Task<bool> _checkPin(const char* key, QString pin);

    static std::optional<Json> m_cache;
    // The cache holds what the last write could not put on disk.
    static bool m_unsaved;
    static QString m_appId;
};
