/*
 * Holds the configuration values in one plain struct, reached through kioskConfigState(), which
 * hands out a reference that callers read and change in place. The initial values are what the
 * kiosk works with until something else is stored. A write that listeners must hear about goes
 * through notifyChange, whereas a direct assignment to a field signals nothing.
 */
#pragma once

#include "core/config/kiosk_config.h"
#include "core/base/json.h"

#include <QColor>
#include <QString>

// The values behind KioskConfig, shared by its source files only.
struct KioskConfigState {
    // fromRgba reads the value as alpha, red, green, blue, so the leading FF makes the colour
    // opaque.
    QColor brandColor = QColor::fromRgba(0xFFF97316);
    QString logo;
    QString kioskName;
    QString portraitBg;
    QString landscapeBg;
    QString portraitScreensaver;
    QString landscapeScreensaver;
    QString printerIp;
    QString printerPort;
    QString guestLoginText = QStringLiteral("Hello Guest");
    Json orderTypes = {{"dine_in", {{"enabled", true}, {"image", nullptr}}},
                       {"takeaway", {{"enabled", true}, {"image", nullptr}}},
                       {"delivery", {{"enabled", false}, {"image", nullptr}}}};
    int configUpdated = 0;
    bool sessionExpired = false;
    bool kioskInactive = false;
    bool kioskClosed = false;
    bool internetOffline = false;

    QString currencySymbol = QStringLiteral("£");
    bool guestUserEnabled = false;
    bool loginUserEnabled = false;
    Json paymentMethods = Json::array();
    bool isTestPaymentEnabled = false;
    Json testPaymentConfig = Json::object();
    QString dojoApiKey;
    QString dojoResellerId;
    QString dojoSoftwareHouseId;
    QString teyaClientId;
    QString teyaClientSecret;
    QString worldpayPaypointRef;
    QString worldpayPosId;
    QString worldpayPosReference;
    QString worldpayActivationCode;
    QString worldpayEnvironment;
    QString branchName;
    QString branchAddress;
    QString branchPhone;
    QString branchEmail;
    // While this is empty, KioskConfig::localNow() uses the machine's own time zone.
    QString branchTimeZone;
    // With no entries the local opening check finds the shop closed.
    Json shopOpeningHours = Json::array();
    // The three statuses start at 1, the only value isActiveStatus accepts, so the kiosk counts as
    // active before any status has been stored.
    int branchStatus = 1;
    QString vendorName;
    int vendorStatus = 1;
    int kioskStatus = 1;
    Json rawConfig = Json::object();
    Json permissions = {{"printer_setup", true}, {"order_logs", true}, {"orders", true},
                        {"reports", true}, {"updates", true}, {"item_management", true},
                        {"payment_integration", true}, {"deactivate_kiosk", true}};
};

KioskConfigState& kioskConfigState();

// Stores the value and tells the listeners, only when it differs.
template <typename T>
void notifyChange(T& field, const T& value, void (KioskConfig::*changed)())
{
    // Storing an equal value stays silent, so repeated deliveries of the same configuration cause
    // no signals.
    if (field == value)
        return;
    // Assigned before the signal, so a listener that reads the field back sees the new value.
    field = value;
    (KioskConfig::instance()->*changed)();
}
