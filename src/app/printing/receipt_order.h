#pragma once

#include "core/base/json.h"
#include "ordering/cart_item.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The shop's details as the documents print them.
struct ShopDetails {
    QString currencySymbol;
    QString vendorName;
    QString branchName;
    QString branchAddress;
    QString branchPhone;
    QString branchEmail;
    QString kioskName;

    // The configuration's current values.
    static ShopDetails fromConfig();
};

// The item lines of both documents, as printed bytes: fixed once the order is taken, so an order
// placed after a restart, when its cart is gone, prints the lines it was paid for.
struct PrintedLines {
    QByteArray customer;
    QByteArray kitchen;
};

// What the customer receipt and the kitchen ticket of one placed order show. Order placement fills
// it once the backend has given the order number; the builders only read it.
struct ReceiptOrder {
    QString orderNumber;
    int orderType = 0;                            // OrderType: 1 takeaway, 2 dine in, 3 delivery
    QString paymentLabel;                         // "Pay at Counter" or "Pay by Card"
    std::optional<QString> worldpayReceiptText;   // the card terminal's customer receipt
    double subtotal = 0;                          // rounded to 2 decimals
    double total = 0;                             // subtotal less discount, not below 0, rounded
    double discount = 0;
    bool couponApplied = false;
    QString couponCode;
    QList<CartItem> lines;                        // cart order
    std::optional<PrintedLines> printedLines;     // printed in place of the lines when set
    ShopDetails shop;
    // Placed late (someone may have acted on its payment by hand, or its trading day was over): the
    // kitchen must check with staff before making it.
    bool late = false;

    // The order as it is kept for a later print: its lines already printed, no number, no shop.
    Json stored() const;
    // The kept order, printed with the shop's current details. Missing values print as none.
    static ReceiptOrder fromStored(const Json& stored, const ShopDetails& shop);
};

// "Takeaway", "Dine In", "Delivery", or "Unknown" for any other order type.
QString orderTypeLabel(int orderType);

// The configured currency symbol directly followed by the amount with two decimals.
QString amountText(const ShopDetails& shop, double amount);

// The vendor and branch names that are given, joined by " - ".
QString shopNames(const ShopDetails& shop);

// The machine's local date and time now, as the documents print it (dd/MM/yyyy HH:mm:ss).
QString printedDateTime();
