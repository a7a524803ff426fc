#pragma once

#include "kiosk_config.h"
#include "utils/money.h"

#include <QString>

// The menu's money texts: the configured symbol (read at each call) and two decimals.
inline QString gbp(double amount)
{
    return money::text(KioskConfig::currencySymbol(), amount);
}

// A price step on a tile: "+" in front of the money text.
inline QString gbpPlus(double amount)
{
    return QStringLiteral("+") + gbp(amount);
}
