/*
 * Reads the shop's details from the configuration and gives the order type and amount texts for
 * receipts.
 */
#include "receipts/receipt_order.h"

#include "kiosk_config.h"
#include "utils/money.h"

ShopDetails ShopDetails::fromConfig()
{
    // Filled by position, so this order must match the members of ShopDetails; a swap of two texts
    // would still compile.
    return {KioskConfig::currencySymbol(), KioskConfig::vendorName(),    KioskConfig::branchName(),
            KioskConfig::branchAddress(),  KioskConfig::branchPhone(),   KioskConfig::branchEmail(),
            KioskConfig::kioskName()};
}

QString orderTypeLabel(int orderType)
{
    switch (orderType) {
    case 1: return QStringLiteral("Takeaway");
    case 2: return QStringLiteral("Dine In");
    case 3: return QStringLiteral("Delivery");
    default: return QStringLiteral("Unknown");
    }
}

QString amountText(const ShopDetails& shop, double amount)
{
    return money::text(shop.currencySymbol, amount);
}
