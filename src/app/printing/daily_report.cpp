/*
 * Reads the day's sales figures from backend JSON and lays them out as an ESC/POS document 32
 * columns wide. Rows come from a daily summary, from the day's record or from counting order logs,
 * and totals from the summary or the record. The layout step then prints whatever rows and totals
 * the report holds, without adding anything up. Figures of the wrong type in a summary or record
 * throw PrinterError, while the order count is lenient and takes an unreadable total as 0.
 */
#include "printing/daily_report.h"

#include "core/base/item_fields.h"
#include "core/base/money.h"
#include "ordering/order_log_record.h"
#include "printing/escpos.h"
#include "printing/printer_error.h"

#include <cmath>

namespace {

const QString kMalformed = QStringLiteral("The daily summary from the backend could not be read (%1).");

// A number under key, 0 when absent or null; anything else than a number is a malformed summary.
double amount(const Json& object, const char* key)
{
    const Json* value = item_fields::valueAt(object, key);
    if (!value)
        return 0;
    if (!value->is_number())
        throw PrinterError(kMalformed.arg(QString::fromLatin1(key)));
    return value->get<double>();
}

// An order count: a whole number; a count given as a float keeps its whole part.
int count(const Json& object, const char* key)
{
    const Json* value = item_fields::valueAt(object, key);
    if (!value)
        return 0;
    if (value->is_number_integer())
        return int(value->get<qint64>());
    // Truncates, so 3.7 becomes 3. NaN and infinity fail the test and reach the throw below,
    // because converting them to int would be undefined.
    if (value->is_number_float() && std::isfinite(value->get<double>()))
        return int(std::trunc(value->get<double>()));
    throw PrinterError(kMalformed.arg(QString::fromLatin1(key)));
}

QString textIn(const Json& object, const char* key)
{
    const Json* value = item_fields::valueAt(object, key);
    return value ? item_fields::textOf(*value) : QString();
}

QString rule()
{
    return QString(daily_report::lineWidth, u'-') + u'\n';
}

// Prints one block of figures and closes it with a rule; kiosk rows and the totals share it. The
// symbol is joined to the amount before twoCol measures the value, so it counts towards the width.
void figures(EscPosDocument& doc, const QString& symbol, int orders, double cash, double card, double total)
{
    doc.encoded(escEncode(daily_report::twoCol(QStringLiteral("Total Orders:"), QString::number(orders))));
    doc.encoded(escEncode(daily_report::twoCol(QStringLiteral("Cash:"), symbol + money::format(cash))));
    doc.encoded(escEncode(daily_report::twoCol(QStringLiteral("Card:"), symbol + money::format(card))));
    doc.emphasis(true);
    doc.encoded(escEncode(daily_report::twoCol(QStringLiteral("Total:"), symbol + money::format(total))));
    doc.emphasis(false);
    doc.encoded(escEncode(rule()));
}

}  // namespace

namespace daily_report {

QString twoCol(const QString& label, const QString& value)
{
    // "Total Orders:" takes 13 columns and "12" takes 2, so 17 spaces fill the 32. Texts too long
    // for the line still get one space and run past the width instead of being cut.
    const qsizetype spaces = std::max<qsizetype>(1, lineWidth - label.size() - value.size());
    return label + QString(spaces, u' ') + value + u'\n';
}

QString centered(const QString& text)
{
    if (text.size() >= lineWidth)
        return text + u'\n';
    // The division rounds down, so an odd remainder falls to the right: 11 characters leave 21
    // columns, of which 10 go in front.
    return QString((lineWidth - text.size()) / 2, u' ') + text + u'\n';
}

QByteArray document(const DailyReport& report, const QString& currencySymbol)
{
    EscPosDocument doc;
    doc.preamble().align(EscPosDocument::Align::centre);
    doc.printMode(PrintMode::emphasised | PrintMode::doubleHeight).line(QStringLiteral("DAILY REPORT")).printMode(PrintMode::normal);
    // Sent while centring is on, so the printer centres the padded line as well.
    doc.encoded(escEncode(centered(report.dateDisplay)));
    if (report.partial)
        doc.encoded(escEncode(centered(QStringLiteral("PARTIAL: NOT ALL ORDERS READ"))));
    doc.align(EscPosDocument::Align::left).encoded(escEncode(rule()));

    const QString vendor = textIn(report.record, "vendor_name");
    const QString branch = textIn(report.record, "branch_name");
    // Joins vendor and branch when both are known, otherwise takes the one that is there. With
    // neither, the heading is empty and the loop below skips it like any other empty line.
    const QString heading = !vendor.isEmpty() && !branch.isEmpty() ? vendor + QStringLiteral(" - ") + branch
                            : !vendor.isEmpty()                    ? vendor
                                                                   : branch;
    for (const QString& line : {heading, textIn(report.record, "branch_address"), textIn(report.record, "branch_phone"),
                                textIn(report.record, "branch_email")}) {
        if (!line.isEmpty())
            doc.encoded(escEncode(centered(line)));
    }
    doc.encoded(escEncode(rule()));

    for (const DailyReportRow& row : report.rows) {
        // "Kiosk:" takes 6 of the 32 columns, which leaves 26 for gap and name. A 5-letter name
        // gets 21 spaces and ends at the right edge; a name of 26 or more gets one space and runs
        // over.
        const qsizetype gap = row.kioskName.size() < 26 ? 26 - row.kioskName.size() : 1;
        doc.emphasis(true).line(QStringLiteral("Kiosk:") + QString(gap, u' ') + row.kioskName).emphasis(false);
        figures(doc, currencySymbol, row.totalOrders, row.cash, row.card, row.total);
    }
    if (report.rows.size() > 1) {
        // 13 spaces and the 6 letters leave 13 columns free on the right, which centres the word
        // by hand while left alignment is on.
        doc.emphasis(true).line(QString(13, u' ') + QStringLiteral("TOTALS")).emphasis(false);
        const DailyReportTotals& totals = report.totals;
        figures(doc, currencySymbol, totals.totalOrders, totals.cash, totals.card, totals.total);
    }
    doc.feed(3).cut();
    return doc.bytes();
}

void readSummary(const Json& data, DailyReport& report)
{
    // Returning here leaves the report untouched, so the caller sees empty rows and can turn to
    // another source.
    const Json* kiosks = data.is_object() ? item_fields::valueAt(data, "kiosks") : nullptr;
    if (!kiosks || !kiosks->is_array())
        return;
    // Rows and totals are gathered in locals and stored at the end, so a throw halfway through
    // leaves the report as it was.
    QList<DailyReportRow> rows;
    for (const Json& entry : *kiosks) {
        if (!entry.is_object())
            throw PrinterError(kMalformed.arg(QStringLiteral("kiosks")));
        const QString name = textIn(entry, "kiosk_name");
        rows.append({name.isEmpty() ? QStringLiteral("Kiosk") : name, count(entry, "total_orders"),
                     amount(entry, "cash_amount"), amount(entry, "card_amount"), amount(entry, "total_amount")});
    }
    // Without a "totals" object the figures stay 0; they are not summed from the rows.
    DailyReportTotals totals;
    if (const Json* given = item_fields::valueAt(data, "totals")) {
        if (!given->is_object())
            throw PrinterError(kMalformed.arg(QStringLiteral("totals")));
        totals = {count(*given, "total_orders"), amount(*given, "cash_amount"), amount(*given, "card_amount"),
                  amount(*given, "total_amount")};
    }
    report.rows = rows;
    report.totals = totals;
}

DailyReportTotals recordTotals(const Json& record)
{
    // The braces fill the struct by position, so this order must match the field order of
    // DailyReportTotals.
    return {count(record, "total_orders"), amount(record, "cash_amount"), amount(record, "card_amount"),
            amount(record, "total_amount")};
}

DailyReportRow recordRow(const Json& record, const QString& kioskName)
{
    const DailyReportTotals figures = recordTotals(record);
    return {kioskName, figures.totalOrders, figures.cash, figures.card, figures.total};
}

// Adds to rows that may already hold earlier pages, so calling it page by page accumulates one
// day.
void countOrders(const Json& orders, QList<DailyReportRow>& rows)
{
    if (!orders.is_array())
        return;
    for (const Json& order : orders) {
        // A failed payment or a checkout left before its order was placed sold nothing.
        if (!order.is_object() || OrderLogRecord(order).isVoid())
            continue;
        QString name = textIn(order, "kiosk_name").trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Kiosk");
        // A missing or non-numeric total adds 0, but the order still counts towards the number of
        // orders.
        const Json* totalValue = item_fields::valueAt(order, "total");
        const double total = totalValue && totalValue->is_number() ? totalValue->get<double>() : 0.0;
        // Payment method 1 is this kiosk's own code for the counter.
        const QString method = textIn(order, "payment_method").toLower();
        const Json* type = item_fields::valueAt(order, "payment_type");
        // Either field can mark an order as cash: the method text in any letter case, or a numeric
        // payment type of 1. Everything else, a missing method included, goes to card.
        const bool cash = method == u"cash" || method == u"cod" || method == u"1"
                          || (type && type->is_number() && type->get<double>() == 1);

        // Names are compared exactly after trimming, so "Front" and "front" make two rows. A new
        // name is appended with zero figures, and insert returns the iterator to use, since
        // growing the list can invalidate the old one.
        auto row = std::find_if(rows.begin(), rows.end(), [&name](const DailyReportRow& entry) { return entry.kioskName == name; });
        if (row == rows.end())
            row = rows.insert(rows.end(), DailyReportRow{name});
        row->totalOrders += 1;
        row->total += total;
        (cash ? row->cash : row->card) += total;
    }
}

}  // namespace daily_report
