/*
 * Gives static access to one process-wide configuration state and tells observers when parts of it
 * change. The values live in a KioskConfigState apart from the QObject, whose single instance
 * carries the signals. Getters read the state at the moment of the call; setters for observed
 * values go through notifyChange with the matching signal, while those for plain values just
 * assign.
 */
#include "core/config/kiosk_config.h"

#include "core/config/kiosk_config_state.h"
#include "core/base/money.h"

#include <QJsonDocument>
#include <QJsonObject>

// Built on first use with its default values and returned by reference, so a write through it is
// what every getter here reads next. It has external linkage, unlike S(), so other source files
// can reach the same state.
KioskConfigState& kioskConfigState()
{
    static KioskConfigState state;
    return state;
}

namespace {

KioskConfigState& S()
{
    return kioskConfigState();
}

}  // namespace

KioskConfig::KioskConfig(QObject* parent)
    : QObject(parent)
{
}

// Created on first use without a parent and never deleted, so connections to it hold for the life
// of the process. The getters do not need it, as they read the state directly.
KioskConfig* KioskConfig::instance()
{
    static KioskConfig* config = new KioskConfig;
    return config;
}

QColor KioskConfig::brandColor() { return S().brandColor; }
QString KioskConfig::logo() { return S().logo; }
QString KioskConfig::kioskName() { return S().kioskName; }
QString KioskConfig::portraitBg() { return S().portraitBg; }
QString KioskConfig::landscapeBg() { return S().landscapeBg; }
QString KioskConfig::portraitScreensaver() { return S().portraitScreensaver; }
QString KioskConfig::landscapeScreensaver() { return S().landscapeScreensaver; }
QString KioskConfig::printerIp() { return S().printerIp; }
QString KioskConfig::printerPort() { return S().printerPort; }
QString KioskConfig::guestLoginText() { return S().guestLoginText; }
// Returned by value, like the other Json getters: changing the result leaves the configuration
// untouched, and each call copies the whole tree.
Json KioskConfig::orderTypes() { return S().orderTypes; }
int KioskConfig::configUpdated() { return S().configUpdated; }
bool KioskConfig::sessionExpired() { return S().sessionExpired; }
bool KioskConfig::kioskInactive() { return S().kioskInactive; }
bool KioskConfig::kioskClosed() { return S().kioskClosed; }
bool KioskConfig::internetOffline() { return S().internetOffline; }

// The three arguments belong together: the field, its new value and that field's own signal. A
// signal of another property would leave bindings on this one stale.
void KioskConfig::setPrinterIp(const QString& ip) { notifyChange(S().printerIp, ip, &KioskConfig::printerIpChanged); }
void KioskConfig::setPrinterPort(const QString& port) { notifyChange(S().printerPort, port, &KioskConfig::printerPortChanged); }
void KioskConfig::setSessionExpired(bool expired) { notifyChange(S().sessionExpired, expired, &KioskConfig::sessionExpiredChanged); }
void KioskConfig::setKioskInactive(bool inactive) { notifyChange(S().kioskInactive, inactive, &KioskConfig::kioskInactiveChanged); }
void KioskConfig::setKioskClosed(bool closed) { notifyChange(S().kioskClosed, closed, &KioskConfig::kioskClosedChanged); }
void KioskConfig::setInternetOffline(bool offline) { notifyChange(S().internetOffline, offline, &KioskConfig::internetOfflineChanged); }

QString KioskConfig::currencySymbol() { return S().currencySymbol; }
// Uses the symbol configured at the time of the call, so a text kept by a caller does not follow a
// later change. With "£", 0.125 is an exact half and gives "£0.13", while 2.675 is stored slightly
// below the half and gives "£2.67".
QString KioskConfig::priceText(double amount) { return money::text(S().currencySymbol, amount); }
bool KioskConfig::guestUserEnabled() { return S().guestUserEnabled; }
bool KioskConfig::loginUserEnabled() { return S().loginUserEnabled; }
Json KioskConfig::paymentMethods() { return S().paymentMethods; }
bool KioskConfig::isTestPaymentEnabled() { return S().isTestPaymentEnabled; }
Json KioskConfig::testPaymentConfig() { return S().testPaymentConfig; }
QString KioskConfig::dojoApiKey() { return S().dojoApiKey; }
QString KioskConfig::dojoResellerId() { return S().dojoResellerId; }
QString KioskConfig::dojoSoftwareHouseId() { return S().dojoSoftwareHouseId; }
// The Dojo setters emit nothing: a new value is seen at the next read, so callers should not keep
// a copy.
void KioskConfig::setDojoApiKey(const QString& value) { S().dojoApiKey = value; }
void KioskConfig::setDojoResellerId(const QString& value) { S().dojoResellerId = value; }
void KioskConfig::setDojoSoftwareHouseId(const QString& value) { S().dojoSoftwareHouseId = value; }
QString KioskConfig::teyaClientId() { return S().teyaClientId; }
QString KioskConfig::teyaClientSecret() { return S().teyaClientSecret; }
QString KioskConfig::worldpayPaypointRef() { return S().worldpayPaypointRef; }
QString KioskConfig::worldpayPosId() { return S().worldpayPosId; }
QString KioskConfig::worldpayPosReference() { return S().worldpayPosReference; }
QString KioskConfig::worldpayActivationCode() { return S().worldpayActivationCode; }
QString KioskConfig::worldpayEnvironment() { return S().worldpayEnvironment; }
QString KioskConfig::branchName() { return S().branchName; }
QString KioskConfig::branchAddress() { return S().branchAddress; }
QString KioskConfig::branchPhone() { return S().branchPhone; }
QString KioskConfig::branchEmail() { return S().branchEmail; }
QString KioskConfig::branchTimeZone() { return S().branchTimeZone; }
Json KioskConfig::shopOpeningHours() { return S().shopOpeningHours; }
int KioskConfig::branchStatus() { return S().branchStatus; }
QString KioskConfig::vendorName() { return S().vendorName; }
int KioskConfig::vendorStatus() { return S().vendorStatus; }
int KioskConfig::kioskStatus() { return S().kioskStatus; }
Json KioskConfig::rawConfig() { return S().rawConfig; }
Json KioskConfig::permissions() { return S().permissions; }
// Replaces the whole object without merging, so a name missing from the new permissions is gone.
// No signal tells of it.
void KioskConfig::setPermissions(const Json& permissions) { S().permissions = permissions; }

void KioskConfig::resetStaffAccess()
{
    // A fresh state supplies the defaults, so they are defined in one place. They are assigned
    // before the signal, so a handler that reads permissions() already gets the reset ones.
    S().permissions = KioskConfigState().permissions;
    emit instance()->staffAccessReset();
}

QVariantMap KioskConfig::orderTypesForQml() const
{
    // Goes through JSON text to reach types QML can read. A value that is not an object gives an
    // empty map, and the map orders its keys alphabetically: delivery, dine_in, takeaway, whatever
    // order the configuration had.
    return QJsonDocument::fromJson(QByteArray::fromStdString(S().orderTypes.dump())).object().toVariantMap();
}
