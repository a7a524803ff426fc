#pragma once

#include "printing/receipt_order.h"

#include <QByteArray>

// The paper receipt for the customer, printed on the printer attached to the kiosk: header, shop,
// date and kiosk, the card terminal's receipt, every line with its options and savings, totals.
QByteArray generateReceiptBytes(const ReceiptOrder& order);

// The receipt's item lines alone: each line with its options and savings, a blank line between.
QByteArray customerReceiptLines(const ReceiptOrder& order);
