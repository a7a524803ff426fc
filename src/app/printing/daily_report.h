#pragma once

#include "core/base/json.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The day's sales report on the receipt printer: 32 columns, the shop block, one block per kiosk
// and, when more than one kiosk sold, the totals.
struct DailyReportRow
{
    QString kioskName;
    int totalOrders = 0;
    double cash = 0;
    double card = 0;
    double total = 0;
};

struct DailyReportTotals
{
    int totalOrders = 0;
    double cash = 0;
    double card = 0;
    double total = 0;
};

struct DailyReport
{
    QString dateDisplay;
    Json record;  // the day's report record: the shop's names, address and contact
    QList<DailyReportRow> rows;
    DailyReportTotals totals;
    // Only some of the day's orders could be read: the report says so.
    bool partial = false;
};

namespace daily_report {

inline constexpr int lineWidth = 32;
// The most orders the count from the order logs reads, a hundred a page.
inline constexpr int maxFallbackPages = 20;

// The label, spaces and the value across the line (at least one space), then LF.
QString twoCol(const QString& label, const QString& value);
// The text with the spaces that centre it on the line before it, then LF.
QString centered(const QString& text);

QByteArray document(const DailyReport& report, const QString& currencySymbol);

// The rows and totals of a daily summary reply; no rows when it has no "kiosks" list. Throws
// PrinterError when a row or the totals hold values of the wrong type.
void readSummary(const Json& data, DailyReport& report);
// The totals as the day's record states them. Throws PrinterError on a value of the wrong type.
DailyReportTotals recordTotals(const Json& record);
// One kiosk's row from the record's figures.
DailyReportRow recordRow(const Json& record, const QString& kioskName);
// Adds the placed orders of a page of order-log records to the rows, one row per kiosk name in
// order of appearance; a void record (no order number, a failed status or payment) counts nothing.
void countOrders(const Json& orders, QList<DailyReportRow>& rows);

}  // namespace daily_report
