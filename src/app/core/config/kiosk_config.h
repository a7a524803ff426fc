#pragma once

#include "core/base/json.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The process-wide configuration and status of the kiosk, filled from the backend's configuration
// object by initialize(). Values that screens observe are properties of the one instance with a
// change signal, emitted synchronously and only when the value differs; everything is also
// readable through static functions.
class KioskConfig : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QColor brandColor READ brandColor NOTIFY brandColorChanged)
    Q_PROPERTY(QString logo READ logo NOTIFY logoChanged)
    Q_PROPERTY(QString kioskName READ kioskName NOTIFY kioskNameChanged)
    Q_PROPERTY(QString portraitBg READ portraitBg NOTIFY portraitBgChanged)
    Q_PROPERTY(QString landscapeBg READ landscapeBg NOTIFY landscapeBgChanged)
    Q_PROPERTY(QString portraitScreensaver READ portraitScreensaver NOTIFY portraitScreensaverChanged)
    Q_PROPERTY(QString landscapeScreensaver READ landscapeScreensaver NOTIFY landscapeScreensaverChanged)
    Q_PROPERTY(QString printerIp READ printerIp NOTIFY printerIpChanged)
    Q_PROPERTY(QString printerPort READ printerPort NOTIFY printerPortChanged)
    Q_PROPERTY(QString guestLoginText READ guestLoginText NOTIFY guestLoginTextChanged)
    Q_PROPERTY(QVariantMap orderTypes READ orderTypesForQml NOTIFY orderTypesChanged)
    Q_PROPERTY(int configUpdated READ configUpdated NOTIFY configUpdatedChanged)
    Q_PROPERTY(bool sessionExpired READ sessionExpired NOTIFY sessionExpiredChanged)
    Q_PROPERTY(bool kioskInactive READ kioskInactive NOTIFY kioskInactiveChanged)
    Q_PROPERTY(bool kioskClosed READ kioskClosed NOTIFY kioskClosedChanged)
    Q_PROPERTY(bool internetOffline READ internetOffline NOTIFY internetOfflineChanged)

public:
    static KioskConfig* instance();

    // Applies a configuration reply or the stored session (its "data" holds the same object).
    static void initialize(const Json& config);

    // Observed values ("none" is an empty text).
    static QColor brandColor();
    static QString logo();
    static QString kioskName();
    static QString portraitBg();
    static QString landscapeBg();
    static QString portraitScreensaver();
    static QString landscapeScreensaver();
    static QString printerIp();
    static QString printerPort();
    static QString guestLoginText();
    // {"dine_in"|"takeaway"|"delivery": {"enabled": bool, "image": url or null}}
    static Json orderTypes();
    static int configUpdated();
    static bool sessionExpired();
    static bool kioskInactive();
    static bool kioskClosed();
    static bool internetOffline();

    static void setPrinterIp(const QString& ip);
    static void setPrinterPort(const QString& port);
    static void setSessionExpired(bool expired);
    static void setKioskInactive(bool inactive);
    static void setKioskClosed(bool closed);
    static void setInternetOffline(bool offline);

    // Plain values.
    static QString currencySymbol();
    // An amount as customers see it: the configured symbol, then two decimals ("£12.50").
    static QString priceText(double amount);
    static bool guestUserEnabled();
    static bool loginUserEnabled();
    static Json paymentMethods();
    static bool isTestPaymentEnabled();
    static Json testPaymentConfig();
    static QString dojoApiKey();
    static QString dojoResellerId();
    static QString dojoSoftwareHouseId();
    static void setDojoApiKey(const QString& value);
    static void setDojoResellerId(const QString& value);
    static void setDojoSoftwareHouseId(const QString& value);
    static QString teyaClientId();
    static QString teyaClientSecret();
    static QString worldpayPaypointRef();
    static QString worldpayPosId();
    static QString worldpayPosReference();
    static QString worldpayActivationCode();
    static QString worldpayEnvironment();
    static QString branchName();
    static QString branchAddress();
    static QString branchPhone();
    static QString branchEmail();
    static QString branchTimeZone();
    static Json shopOpeningHours();
    static int branchStatus();
    static QString vendorName();
    static int vendorStatus();
    static int kioskStatus();
    // The configuration last applied, without staff PINs.
    static Json rawConfig();
    // Staff permissions: name to allowed; replaced whole after each staff login.
    static Json permissions();
    static void setPermissions(const Json& permissions);
    // The enrolment has ended: the last staff login's permissions go back to every section allowed,
    // as at start, and what staff fetched under it is forgotten (staffAccessReset).
    static void resetStaffAccess();

    // The one rule for "active" that every caller uses: only status 1 is active.
    static bool isActiveStatus(int status);
    // The vendor, the branch and the kiosk are all active.
    static bool allStatusesActive();
    static bool isOnlinePaymentEnabled();
    static QStringList onlinePaymentMethods();
    // Now in the branch's time zone (the machine's when the zone is unknown or unset).
    static QDateTime localNow();

    static bool _parseBool(const Json& value);
    static std::optional<QColor> _parseHex(const QString& text);
    static bool _checkShopOpenLocally();

signals:
    void brandColorChanged();
    void logoChanged();
    void kioskNameChanged();
    void portraitBgChanged();
    void landscapeBgChanged();
    void portraitScreensaverChanged();
    void landscapeScreensaverChanged();
    void printerIpChanged();
    void printerPortChanged();
    void guestLoginTextChanged();
    void orderTypesChanged();
    void configUpdatedChanged();
    void sessionExpiredChanged();
    void kioskInactiveChanged();
    void kioskClosedChanged();
    void internetOfflineChanged();
    // Caches of what staff fetched drop it.
    void staffAccessReset();

private:
    explicit KioskConfig(QObject* parent = nullptr);
    QVariantMap orderTypesForQml() const;
};
