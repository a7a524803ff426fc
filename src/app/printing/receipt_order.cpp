#include "printing/receipt_order.h"

#include "core/config/kiosk_config.h"
#include "core/base/clock.h"
#include "core/base/money.h"

#include <QStringList>

ShopDetails ShopDetails::fromConfig()
{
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

QString shopNames(const ShopDetails& shop)
{
    QStringList names;
    for (const QString& name : {shop.vendorName, shop.branchName}) {
        if (!name.isEmpty())
            names << name;
    }
    return names.join(QStringLiteral(" - "));
}

QString printedDateTime()
{
    return Clock::now().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}
