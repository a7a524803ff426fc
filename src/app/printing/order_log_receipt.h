#pragma once

#include "ordering/order_log_record.h"
#include "printing/receipt_order.h"

#include <QByteArray>

#include <qcoro/qcorotask.h>

// A stored order printed again as a customer receipt, from the backend's record rather than a cart:
// its number (or "Void Orders"), payment, order type, shop, date, customer, the kiosk that took it,
// the items with their options and notes, and the totals.

// The whole document. Throws OrderLogRecordError when one of the record's amounts is no number.
QByteArray orderLogReceiptBytes(const OrderLogRecord& record, const ShopDetails& shop);

// Checks the stored receipt printer, builds and prints the record on it. Fails with PrinterError
// carrying the text for staff, or with OrderLogRecordError for a record amount that is no number.
QCoro::Task<> printOrderLog(OrderLogRecord record);
