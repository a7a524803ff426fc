#pragma once

#include "core/base/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The ways a customer can pay for one checkout.
enum class PaymentRoute { Dojo, Teya, Worldpay, Counter };

// What decides the routes: the configuration and the stored provider set-up, read once per step.
struct PaymentRouteInputs
{
    Json paymentMethods = Json::array();  // entries with a "name"
    QStringList onlinePaymentMethods;
    QString dojoApiKey;
    bool dojoTerminalStored = false;
    bool teyaActive = false;
    bool worldpayActive = false;
    std::optional<QString> worldpayLicenseKey;
};

// The routes on offer, the card provider first. At most one card provider is usable: Dojo before
// Teya before Worldpay.
QList<PaymentRoute> availablePaymentRoutes(const PaymentRouteInputs& inputs);
