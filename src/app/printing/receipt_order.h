#pragma once

#include "ordering/cart_item.h"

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
    ShopDetails shop;
};

// "Takeaway", "Dine In", "Delivery", or "Unknown" for any other order type.
QString orderTypeLabel(int orderType);

// The configured currency symbol directly followed by the amount with two decimals.
QString amountText(const ShopDetails& shop, double amount);

// The vendor and branch names that are given, joined by " - ".
QString shopNames(const ShopDetails& shop);

// The machine's local date and time now, as the documents print it (dd/MM/yyyy HH:mm:ss).
QString printedDateTime();
