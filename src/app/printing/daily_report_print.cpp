/*
 * Gathers one day's report from the backend and sends it to the receipt printer. The printer is
 * checked first, then the daily summary is requested; if it yields no rows, the figures come from
 * the day's record for a chosen kiosk, or from the paged order logs for all kiosks. After the
 * backend requests the screen pointer is tested, and the job stops quietly if the screen is gone.
 * Failures while sending are turned into PrinterError, so the screen has one type to handle.
 */
#include "printing/daily_report_print.h"

#include "core/backend/host_channel.h"
#include "core/backend/kiosk_api.h"
#include "core/base/item_fields.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "printing/builtin_printer_service.h"
#include "printing/daily_report.h"
#include "printing/printer_error.h"
#include "printing/staff_printer_check.h"

#include <QDebug>

namespace {

constexpr int kFallbackPageSize = 100;

// Missing settings, a name that is not a string and an empty name all give no value.
std::optional<QString> printerNameOf(const Json& settings)
{
    const Json* name = settings.is_object() ? item_fields::valueAt(settings, "windows_printer_name") : nullptr;
    const QString text = name && name->is_string() ? item_fields::textOf(*name) : QString();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QString kioskNameOf(const Json& kiosks, qint64 kioskId)
{
    if (!kiosks.is_array())
        return QStringLiteral("Kiosk");
    for (const Json& kiosk : kiosks) {
        const Json* id = kiosk.is_object() ? item_fields::valueAt(kiosk, "id") : nullptr;
        // Only an integer id can match; an id given as text is passed over, and the name falls
        // back to "Kiosk".
        if (id && id->is_number_integer() && id->get<qint64>() == kioskId) {
            const Json* name = item_fields::valueAt(kiosk, "name");
            return name ? item_fields::textOf(*name) : QStringLiteral("Kiosk");
        }
    }
    return QStringLiteral("Kiosk");
}

// Counts the day's order logs, every page of them; when a page after the first cannot be had, or
// there are more than the report reads, the report says it is partial.
QCoro::Task<> countOrderLogs(QString date, DailyReport& report, QPointer<QObject> screen)
{
    // Pages are read one after the other. With 20 pages of 100 the count stops at 2000 orders.
    for (int page = 1; page <= daily_report::maxFallbackPages; ++page) {
        const KioskApi::QueryParams params{{QStringLiteral("from_date"), date},
                                           {QStringLiteral("to_date"), date},
                                           {QStringLiteral("limit"), QString::number(kFallbackPageSize)},
                                           {QStringLiteral("page"), QString::number(page)},
                                           {QStringLiteral("all_kiosks"), QStringLiteral("1")}};
        QCoro::Task<std::optional<Json>> request = KioskApi::get(QStringLiteral("control-panel/order-logs"), params);
        const std::optional<Json> data = co_await std::move(request);
        // The screen may have been destroyed while the request was pending, so this is tested
        // before the reply is used.
        if (!screen)
            co_return;
        const Json* orders = data && data->is_object() ? item_fields::valueAt(*data, "orders") : nullptr;
        // A failed first page leaves no rows and no partial mark, so print() ends with the text
        // that no orders were found. From page 2 on, the orders already counted are kept and
        // marked partial.
        if (!data || (page > 1 && (!orders || !orders->is_array()))) {
            report.partial = page > 1;
            co_return;
        }
        // Reached on page 1 alone, when the reply arrived without an order list: the day counts as
        // having no orders.
        if (!orders || !orders->is_array())
            co_return;
        daily_report::countOrders(*orders, report.rows);
        const Json* hasMore = item_fields::valueAt(*data, "has_more");
        // A page of fewer than 100 records is the last one, whatever "has_more" says. A full page
        // goes on to the next unless "has_more" is false.
        if (orders->size() < std::size_t(kFallbackPageSize) || (hasMore && *hasMore == false))
            co_return;
    }
    // Getting here means the last permitted page was full and did not say it was the end.
    report.partial = true;
}

QCoro::Task<> sendDocument(QByteArray document, std::optional<QString> printerName, QString label)
{
    try {
        QCoro::Task<> printing = BuiltinPrinterService::printBytes(document, printerName, label);
        co_await std::move(printing);
    } catch (const PrinterError&) {
        // Passed on unchanged ahead of the general handler, which would otherwise log it and
        // rebuild it from what().
        throw;
    } catch (const HostChannelError& error) {
        qWarning().noquote() << "[PRINTER] printRecord error:" << error.what();
        throw PrinterError(error.message().isEmpty() ? error.code() : error.message());
    } catch (const std::exception& error) {
        qWarning().noquote() << "[PRINTER] printRecord error:" << error.what();
        throw PrinterError(QString::fromUtf8(error.what()));
    }
}

}  // namespace

namespace daily_report {

QCoro::Task<> print(DailyReportJob job, QPointer<QObject> screen)
{
    const Json settings = co_await KioskStorage::loadPrinterSettings();
    const std::optional<QString> printerName = printerNameOf(settings);
    co_await verifyStaffPrinter(printerName);

    const Json* dateValue = job.record.is_object() ? item_fields::valueAt(job.record, "order_date") : nullptr;
    const QString date = dateValue ? item_fields::textOf(*dateValue) : QString();
    KioskApi::QueryParams params{{QStringLiteral("date"), date}};
    if (job.kioskId)
        params.insert(QStringLiteral("kiosk_id"), QString::number(*job.kioskId));
    QCoro::Task<std::optional<Json>> request = KioskApi::get(QStringLiteral("control-panel/daily-summary"), params);
    const std::optional<Json> summary = co_await std::move(request);

    DailyReport report{job.dateDisplay, job.record};
    if (summary) {
        try {
            readSummary(*summary, report);
        } catch (const PrinterError& error) {
            // A malformed summary ends the print; the fallbacks below serve a summary that is
            // absent or has no rows.
            qWarning().noquote() << "[PRINTER] Daily summary fetch error:" << error.what();
            throw;
        }
    }
    if (!screen)
        co_return;

    // For a chosen kiosk the record's own figures become the single row. One row prints no totals
    // block.
    if (report.rows.isEmpty() && job.kioskId) {
        report.rows.append(recordRow(job.record, kioskNameOf(job.kiosks, *job.kioskId)));
        report.totals = recordTotals(job.record);
    } else if (report.rows.isEmpty()) {
        co_await countOrderLogs(date, report, screen);
        if (!screen)
            co_return;
        // The totals come from the day's record here too, not from the rows just counted.
        report.totals = recordTotals(job.record);
    }
    if (report.rows.isEmpty())
        throw PrinterError(noOrdersText);

    const QByteArray document = daily_report::document(report, KioskConfig::currencySymbol());
    const QString label = QStringLiteral("DAILY REPORT SUMMARY (") + job.dateDisplay + QStringLiteral(")");
    QCoro::Task<> sending = sendDocument(document, printerName, label);
    co_await std::move(sending);
}

}  // namespace daily_report
