/*
 * Supplies the small texts that the printed documents share, and converts a placed order to and
 * from the JSON kept for a later print. Storing fixes the item lines as bytes; restoring puts
 * those bytes in printedLines and takes the shop from the caller, so a restored order has no cart
 * lines.
 */
#include "printing/receipt_order.h"

#include "core/config/kiosk_config.h"
#include "core/base/clock.h"
#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "printing/customer_receipt.h"
#include "printing/kitchen_ticket.h"

#include <QStringList>

ShopDetails ShopDetails::fromConfig()
{
    // The values fill the members by position. All of them are QString, so two swapped entries
    // would still compile and print in each other's place.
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
        // Skipping an empty name avoids a stray separator: no vendor and branch "Central" gives
        // "Central", not " - Central".
        if (!name.isEmpty())
            names << name;
    }
    return names.join(QStringLiteral(" - "));
}

QString printedDateTime()
{
    return Clock::now().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

namespace {

Json bytesText(const QByteArray& bytes)
{
    // Printer bytes need not be valid UTF-8, which JSON strings must be, so they travel as Base64.
    return bytes.toBase64().toStdString();
}

QByteArray bytesOf(const Json& stored, const char* key)
{
    return QByteArray::fromBase64(item_fields::text(stored, key).toLatin1());
}

}  // namespace

Json ReceiptOrder::stored() const
{
    // Lines that are already printed win, so storing a restored order again keeps its bytes
    // although its cart lines are empty.
    const PrintedLines printed = printedLines.value_or(PrintedLines{customerReceiptLines(*this), kitchenTicketLines(*this)});
    return {{"order_type", orderType},
            {"payment_label", paymentLabel.toStdString()},
            {"subtotal", subtotal},
            {"total", total},
            {"discount", discount},
            {"coupon_applied", couponApplied},
            {"coupon_code", couponCode.toStdString()},
            {"customer_lines", bytesText(printed.customer)},
            {"kitchen_lines", bytesText(printed.kitchen)}};
}

ReceiptOrder ReceiptOrder::fromStored(const Json& stored, const ShopDetails& shop)
{
    // A missing or non-boolean value counts as no coupon; the type test comes first because
    // get<bool>() throws on other types.
    const Json* applied = item_fields::valueAt(stored, "coupon_applied");
    return {.orderType = item_fields::integer(stored, "order_type", 0),
            .paymentLabel = item_fields::text(stored, "payment_label"),
            .subtotal = item_fields::real(stored, "subtotal"),
            .total = item_fields::real(stored, "total"),
            .discount = item_fields::real(stored, "discount"),
            .couponApplied = applied && applied->is_boolean() && applied->get<bool>(),
            .couponCode = item_fields::text(stored, "coupon_code"),
            .printedLines = PrintedLines{bytesOf(stored, "customer_lines"), bytesOf(stored, "kitchen_lines")},
            .shop = shop};
}
