#pragma once

#include "printing/receipt_order.h"

#include <QByteArray>

// The order ticket for the kitchen's network printer, laid out for reading at a distance: the
// order number in triple size, each line in double size with its price at the right edge, the
// preparation options under it, sides and drinks in bold, then the totals. A late order says so
// under the title.
QByteArray generateOrderReceiptBytes(const ReceiptOrder& order);

// The ticket's item lines alone, each with its preparation options, sides and drinks.
QByteArray kitchenTicketLines(const ReceiptOrder& order);
