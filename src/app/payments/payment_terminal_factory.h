#pragma once

#include "payments/payment_terminal.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// What each provider's terminal is made from, besides the PaymentRequest it is started with.
struct WorldpayTerminalSetup
{
    QString paypointRef;
    QString posId;
    QString posReference;
    QString licenseKey;
    bool isLive = false;
};

struct TeyaTerminalSetup
{
    QString accessToken;
    QString storeId;
    QString terminalId;
};

struct DojoTerminalSetup
{
    QString apiKey;
    std::optional<QString> resellerId;
    std::optional<QString> softwareHouseId;
    QString terminalId;
};

// Where the checkout gets its card terminals: each provider folder registers its maker when the
// app is wired, and tests register scripted terminals. A provider without a maker offers no card
// payment.
struct PaymentTerminalFactory
{
    std::function<std::unique_ptr<PaymentTerminal>(const WorldpayTerminalSetup&)> worldpay;
    std::function<std::unique_ptr<PaymentTerminal>(const TeyaTerminalSetup&)> teya;
    std::function<std::unique_ptr<PaymentTerminal>(const DojoTerminalSetup&)> dojo;
    // The Teya access token, refreshed when it has expired; none when Teya must be set up again.
    // Throws for any other failure.
    std::function<QCoro::Task<std::optional<QString>>()> resolveTeyaToken;

    static PaymentTerminalFactory& instance();
};
