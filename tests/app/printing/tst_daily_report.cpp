/*
 * Checks the daily report from its text helpers up to a complete print job. The lower tests call
 * the daily_report functions directly and compare strings or decoded bytes. The upper ones queue
 * HTTP answers, run print() and read the last job that the scripted printer recorded. Answers have
 * to be queued before print() starts, because the job asks for the summary first and, when all
 * kiosks are wanted and the summary has no rows, goes on to the order logs. init() builds the
 * messenger, registrar and plug-in afresh for each test and cleanup() takes them down in the
 * opposite order.
 */
#include "golden_file.h"
#include "json_compare.h"
#include "shell2_fixture.h"

#include "core/backend/host_channel.h"
#include "core/backend/kiosk_api.h"
#include "fake_printer_system.h"
#include "ordering/order_log_update.h"
#include "printer_plugin.h"
#include "printing/daily_report.h"
#include "printing/daily_report_print.h"
#include "printing/printer_error.h"

#include "escpos_decoder.h"

#include <engine/queued_messenger.h>

#include <QTest>
#include <QTimeZone>
#include <QTimer>

namespace {

using Rows = QList<DailyReportRow>;

// The figures agree with each other (40.5 + 60 = 100.5) and differ from those in the scripted
// summaries. A printed "9" or "£100.50" therefore shows that the record was the source.
Json dayRecord()
{
    return {{"order_date", "2024-05-07"},
            {"vendor_name", "Tavrello"},
            {"branch_name", "Harbour Street"},
            {"branch_address", "12 Harbour Street"},
            {"branch_phone", "+44 20 7946 0000"},
            {"branch_email", "harbour@tavrello.test"},
            {"total_orders", 9},
            {"cash_amount", 40.5},
            {"card_amount", 60},
            {"total_amount", 100.5}};
}

// An order log under which an order was placed.
Json placed(Json log)
{
    // The logs passed in here carry no status, so the order number is the only sign of a placed
    // order that countOrders() gets to see.
    log["order_number"] = "1001";
    return log;
}

// The log is taken by value, so the base order of a data table stays as it was for the next row.
// Fields already present are replaced and new ones, such as payment_status, are added.
Json changed(Json log, const Json& fields)
{
    log.update(fields);
    return log;
}

// Today in the shop's own time zone, as the backend files the day's order logs.
QString shopToday()
{
    // The date must be taken after the conversion: at 23:30 UTC on a summer evening it is already
    // 00:30 of the next day in London.
    return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/London")).date().toString(Qt::ISODate);
}

// Turns the rows into one comparable string, with no newline after the last. An empty list gives
// "", which is how the sale tests express "not counted". Amounts appear in their shortest form,
// 5.0 as "5" and 7.5 as "7.5".
QString rowsText(const Rows& rows)
{
    QStringList lines;
    for (const DailyReportRow& row : rows)
        lines << QStringLiteral("%1|%2|%3|%4|%5").arg(row.kioskName).arg(row.totalOrders).arg(row.cash).arg(row.card).arg(row.total);
    return lines.join(u'\n');
}

// What reached the receipt printer, decoded; empty when nothing did.
// A line of the report as the decoder shows it.
QString twoColLine(const QString& label, const QString& value)
{
    // twoCol() ends its line with a newline; dropping it lets the text be searched for without
    // regard to what follows the line.
    return daily_report::twoCol(label, value).chopped(1);
}

// Six characters of label plus 26 make the 32 columns of the report: "Window" gets 20 spaces
// before it. It suits names of up to 25 characters; at 26 no space would be left, while the report
// still keeps one.
QString kioskLine(const QString& name)
{
    return QStringLiteral("Kiosk:") + QString(26 - name.size(), u' ') + name;
}

QString printed(const FakePrinterSystem& printers)
{
    // Held in a local because bytes below refers into it until the text is decoded. With several
    // jobs only the last one is looked at.
    const std::vector<FakePrinterSystem::Job> jobs = printers.jobs();
    if (jobs.empty())
        return {};
    const std::vector<uint8_t>& bytes = jobs.back().bytes;
    return decodeEscPosToText(bytes);
}

}  // namespace

// The day's report: its document through the decoder, the summary it is counted from, and the
// print against the fake backend and the host's printer channel with a scripted printer.
class TestDailyReport : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;
    // Must outlive the registrar, which is built on a raw pointer to it, and must be withdrawn
    // from HostChannel before it is destroyed.
    std::unique_ptr<engine::QueuedMessenger> messenger;
    std::unique_ptr<engine::PluginRegistrar> registrar;
    FakePrinterSystem* printers = nullptr;  // owned by the plug-in
    // Stands for the screen that started the print. The job gets it as a plain pointer, and
    // destroying it during a print is how a test closes the screen.
    std::unique_ptr<QObject> screen;

    // Wraps the data in the backend's envelope and queues it for the next summary request. Tests
    // that leave this out get the answer the fake backend works out itself.
    void answerSummary(const Json& data)
    {
        kiosk.answerNext(QStringLiteral("control-panel/daily-summary"), 200,
                         QByteArray::fromStdString(Json({{"success", true}, {"data", data}}).dump()));
    }

    // One call stands for one page: two calls in a row answer the first and the second request for
    // order logs.
    void answerOrderLogs(const Json& orders)
    {
        kiosk.answerNext(QStringLiteral("control-panel/order-logs"), 200,
                         QByteArray::fromStdString(Json({{"success", true}, {"data", {{"orders", orders}}}}).dump()));
    }

    // The print's failure text, or "" when it ends normally.
    QString print(DailyReportJob job)
    {
        // Only PrinterError becomes text; another exception would leave this method and fail the
        // test. As "" also comes back when the screen was closed, tests that expect no paper check
        // jobs() as well.
        try {
            awaitTask(daily_report::print(std::move(job), screen.get()));
        } catch (const PrinterError& error) {
            return error.message();
        }
        return {};
    }

    // No kiosk id means all kiosks. The last value is the date as printed, while the request's
    // date comes from order_date in the record, so a test that moves the day changes the record.
    static DailyReportJob allKiosks() { return {dayRecord(), std::nullopt, Json::array(), QStringLiteral("07 May 2024")}; }

    // Only a checkout that ends as placed is expected in the report; the other three leave a log
    // that must not be counted.
    enum class Outcome { placed, paymentFailed, orderRefused, abandoned };

    // One checkout as this kiosk logs it on the backend: the log, its payment, then what became of it.
    void checkout(double total, const Json& payment, Outcome outcome)
    {
        // A single item at quantity 1 priced at the total, so the items add up to the order's
        // total whatever amount the test picks.
        const Json items = Json::array({{{"item_id", 101}, {"item_name", "Margherita"}, {"quantity", 1}, {"item_price", total}}});
        const std::optional<int> id = awaitTask(OrderLogUpdate::create(
            {{"order_type", 1}, {"total", total}, {"subtotal", total}, {"status", "pending"}, {"items", items}}));
        // On failure this leaves checkout() only, not the test that called it, which is why the
        // caller asks currentTestFailed() afterwards. Without an id there is nothing for the later
        // updates to refer to.
        QVERIFY(id);
        awaitTask(OrderLogUpdate::send(*id, payment));
        switch (outcome) {
        case Outcome::placed: {
            // The payment method is copied from the payment update, so the order and its log
            // cannot disagree on cash or card. order_log_id ties the order to the log created
            // above.
            const Json order = awaitTask(KioskApi::post(QStringLiteral("kiosk/place-order"),
                                                        {{"order_type", 1}, {"payment_method", payment["payment_method"]},
                                                         {"total", total}, {"subtotal", total}, {"items", items},
                                                         {"order_log_id", *id}}));
            const QString number = QString::fromStdString(order["order_number"].get<std::string>());
            // The number and id from the backend's reply go back into the log, which makes it the
            // log of a placed order.
            awaitTask(OrderLogUpdate::send(*id, OrderLogUpdate::orderPlaced(number, order["order_id"])));
            break;
        }
        case Outcome::paymentFailed:
            awaitTask(OrderLogUpdate::send(*id, OrderLogUpdate::paymentFailed(QStringLiteral("dojo"), std::nullopt, std::nullopt)));
            break;
        case Outcome::orderRefused:
            awaitTask(OrderLogUpdate::send(*id, OrderLogUpdate::orderFailed(QStringLiteral("The kitchen is closed."))));
            break;
        // No further update: the log stays as the payment step left it, without an order number.
        case Outcome::abandoned:
            break;
        }
    }

private slots:
    void init()
    {
        kiosk.start();
        kiosk.enrol();
        messenger = std::make_unique<engine::QueuedMessenger>();
        registrar = std::make_unique<engine::PluginRegistrar>(messenger.get());
        auto system = std::make_unique<FakePrinterSystem>();
        // The pointer is taken before the move below, after which system is empty; tests use it to
        // change the printer list and to read the jobs.
        printers = system.get();
        printers->printers = {{"pos-80", "USB001"}};
        PrinterPlugin::Register(registrar.get(), std::move(system));
        // Set after Register(), so the plug-in is already listening on the messenger when the
        // first call goes through the channel.
        HostChannel::setMessenger(messenger.get());
        screen = std::make_unique<QObject>();
    }

    void cleanup()
    {
        // HostChannel lets go of the messenger first, then the registrar built on it goes, then
        // the messenger itself. In another order a pointer to a destroyed messenger would remain.
        HostChannel::setMessenger(nullptr);
        registrar.reset();
        messenger.reset();
        printers = nullptr;
        kiosk.finish();
    }

    void twoCol_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("line");
        // "Cash:" has 5 characters and "£12.50" has 6, which leaves 32 - 11 = 21 spaces.
        QTest::newRow("spread across 32 columns") << "Cash:" << "£12.50" << "Cash:" + QString(21, u' ') + "£12.50\n";
        // 30 + 5 characters exceed the 32 columns. Nothing is cut: the line grows to 36 so that
        // label and amount stay whole and apart.
        QTest::newRow("too long keeps one space") << QString(30, u'L') << "£1.00" << QString(30, u'L') + " £1.00\n";
    }

    void twoCol()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        QFETCH(QString, line);
        QCOMPARE(daily_report::twoCol(label, value), line);
    }

    void centered_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        // The date has 11 characters; half of the remaining 21 is rounded down to 10. No spaces
        // are added on the right.
        QTest::newRow("a date after 10 spaces") << "07 May 2024" << QString(10, u' ') + "07 May 2024\n";
        QTest::newRow("a full line as it is") << QString(32, u'x') << QString(32, u'x') + "\n";
    }

    void centered()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(daily_report::centered(text), line);
    }

    // Two kiosks with the euro: both blocks, the totals, "€" as byte 128 and "?" beyond the table.
    void goldenTwoKiosks()
    {
        DailyReport report{QStringLiteral("07 May 2024"), dayRecord()};
        // The rows add up to the totals set below: 5 + 4 = 9 orders, 20.5 + 20 = 40.5 in cash, 30
        // + 30 = 60 by card.
        report.rows = {{QStringLiteral("Front Counter"), 5, 20.5, 30, 50.5},
                       {QStringLiteral("Drive \u4e00 Lane"), 4, 20, 30, 50}};
        report.totals = {9, 40.5, 60, 100.5};
        const QByteArray bytes = daily_report::document(report, QStringLiteral("€"));
        // Checked on the raw bytes, since the golden file holds decoded text. The literal is split
        // after \x80 because the digits of "20.50" would otherwise be read as part of the hex
        // escape.
        QVERIFY(bytes.contains("Cash:" + QByteArray(21, ' ') + "\x80" "20.50\n"));
        golden::compare(QStringLiteral("daily_report_two_kiosks.txt"), decodeEscPosToText(bytes));
    }

    void oneKioskHasNoTotals()
    {
        DailyReport report{QStringLiteral("07 May 2024"), Json::object()};
        report.rows = {{QString(26, u'K'), 1, 0, 2, 2}};
        const QString text = decodeEscPosToText(daily_report::document(report, QStringLiteral("£")));
        QVERIFY(!text.contains(QStringLiteral("TOTALS")));
        QVERIFY(text.contains(QStringLiteral("Kiosk: ") + QString(26, u'K')));
        QVERIFY(!text.contains(QStringLiteral("PARTIAL")));
    }

    void countOrders()
    {
        Rows rows;
        // "Front " joins "Front" once its trailing space is gone: 5 in cash and 7.5 by card give
        // 12.5. The two logs without a name share the row "Kiosk", where payment_type "1" as text
        // counts as card (3) and the number 1 as cash (1).
        daily_report::countOrders(Json::array({placed({{"kiosk_name", "Front"}, {"payment_method", "COD"}, {"total", 5.0}}),
                                               placed({{"kiosk_name", "Front "}, {"payment_method", "card"}, {"total", 7.5}}),
                                               placed({{"total", 3.0}, {"payment_type", "1"}}),
                                               placed({{"total", 1.0}, {"payment_type", 1}})}),
                                  rows);
        QCOMPARE(rowsText(rows), QStringLiteral("Front|2|5|7.5|12.5\nKiosk|2|1|3|4"));
    }

    void whatCountsAsASale_data()
    {
        QTest::addColumn<Json>("order");
        QTest::addColumn<QString>("row");

        // The base order is a cash sale that counts; each later row changes only the fields its
        // name speaks of.
        const Json cash = {{"kiosk_name", "Front"}, {"total", 4.5}, {"order_number", "1001"}, {"status", "success"},
                           {"payment_method", 1}, {"payment_type", "cod"}};
        QTest::newRow("placed at the counter, the kiosk's code 1") << cash << "Front|1|4.5|0|4.5";
        QTest::newRow("the code 1 as text") << changed(cash, {{"payment_method", "1"}}) << "Front|1|4.5|0|4.5";
        QTest::newRow("placed by card, the kiosk's code 2")
            << changed(cash, {{"payment_method", 2}, {"payment_type", "teya"}}) << "Front|1|0|4.5|4.5";
        QTest::newRow("a failed payment") << changed(cash, {{"status", "failed"}, {"order_number", nullptr}}) << "";
        QTest::newRow("a checkout left at the payment step") << changed(cash, {{"status", "pending"}, {"order_number", nullptr}})
                                                             << "";
        // The order number and the status "success" are both still there, so payment_status alone
        // has to keep the order out, and in capitals.
        QTest::newRow("numbered, but the payment failed") << changed(cash, {{"payment_status", "FAILED"}}) << "";
    }

    void whatCountsAsASale()
    {
        QFETCH(Json, order);
        QFETCH(QString, row);
        Rows rows;
        daily_report::countOrders(Json::array({order}), rows);
        QCOMPARE(rowsText(rows), row);
    }

    void aMalformedSummaryIsRefused_data()
    {
        QTest::addColumn<Json>("summary");
        // Text is not converted, even where it holds a proper number such as "3".
        QTest::newRow("orders as text") << Json({{"kiosks", {{{"kiosk_name", "A"}, {"total_orders", "3"}}}}});
        QTest::newRow("an amount as text") << Json({{"kiosks", {{{"kiosk_name", "A"}, {"cash_amount", "1.00"}}}}});
        QTest::newRow("a row that is no object") << Json({{"kiosks", {7}}});
        // An empty kiosk list is valid in itself, so only the wrong type of totals can cause the
        // refusal.
        QTest::newRow("totals as a list") << Json({{"kiosks", Json::array()}, {"totals", Json::array()}});
    }

    void aMalformedSummaryIsRefused()
    {
        QFETCH(Json, summary);
        DailyReport report;
        // readSummary() is called directly, without backend or printer;
        // aMalformedSummaryFailsThePrint() follows the same error through a whole job.
        QVERIFY_THROWS_EXCEPTION(PrinterError, daily_report::readSummary(summary, report));
    }

    // The backend's summary for the record's day, for all kiosks: its rows and totals print.
    void printsTheDailySummary()
    {
        // The totals are the sums of the rows (20.5 + 4 = 24.5) and not the record's 100.5, so
        // "£24.50" on paper proves that the summary was used.
        answerSummary({{"kiosks", {{{"kiosk_name", "Counter Kiosk 1"}, {"total_orders", 3}, {"cash_amount", 12},
                                    {"card_amount", 8.5}, {"total_amount", 20.5}},
                                   {{"kiosk_name", "Window"}, {"total_orders", 1}, {"cash_amount", 0},
                                    {"card_amount", 4}, {"total_amount", 4}}}},
                       {"totals", {{"total_orders", 4}, {"cash_amount", 12}, {"card_amount", 12.5}, {"total_amount", 24.5}}}});
        QCOMPARE(print(allKiosks()), QString());

        const QList<FakeHttpRequest> asked = kiosk.backend->requestsTo(QStringLiteral("control-panel/daily-summary"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].query, (QList<std::pair<QString, QString>>{{"date", "2024-05-07"}}));
        // Rows in the summary are enough; the order logs are a fallback and must not be requested
        // as well.
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("control-panel/order-logs")).isEmpty());
        const QString text = printed(*printers);
        QVERIFY(text.contains(kioskLine(QStringLiteral("Counter Kiosk 1"))));
        QVERIFY(text.contains(QStringLiteral("TOTALS")));
        QVERIFY(text.contains(twoColLine(QStringLiteral("Total:"), QStringLiteral("£24.50"))));
    }

    // What this kiosk itself logged, read back from the backend when it has no summary.
    void theFallbackCountsThePlacedOrdersThisKioskLogged()
    {
        // Five checkouts of which two count: 5 in cash and 7.5 by card make 12.5. The amounts 9,
        // 11 and 13 are all different, so a wrongly counted one can be told from the printed
        // total.
        checkout(5, OrderLogUpdate::orderPaymentInitiated(true, false, false), Outcome::placed);
        checkout(7.5, OrderLogUpdate::orderPaymentInitiated(false, true, false), Outcome::placed);
        checkout(9, OrderLogUpdate::cardPaymentInitiated(QStringLiteral("dojo")), Outcome::paymentFailed);
        checkout(11, OrderLogUpdate::orderPaymentInitiated(true, false, false), Outcome::orderRefused);
        checkout(13, OrderLogUpdate::orderPaymentInitiated(true, false, false), Outcome::abandoned);
        QVERIFY(!QTest::currentTestFailed());
        // An empty list sends the job to the order logs. No answer is queued for those, so the
        // backend replies with the logs the checkouts above left there.
        answerSummary({{"kiosks", Json::array()}});
        DailyReportJob job = allKiosks();
        // The logs are filed under today, so the record's fixed day in May would find none of
        // them.
        job.record["order_date"] = shopToday().toStdString();

        QCOMPARE(print(job), QString());

        const QString text = printed(*printers);
        QVERIFY2(text.contains(kioskLine(QStringLiteral("Counter Kiosk 1"))), qPrintable(text));
        QVERIFY2(text.contains(twoColLine(QStringLiteral("Total Orders:"), QStringLiteral("2"))), qPrintable(text));
        QVERIFY2(text.contains(twoColLine(QStringLiteral("Cash:"), QStringLiteral("£5.00"))), qPrintable(text));
        QVERIFY2(text.contains(twoColLine(QStringLiteral("Card:"), QStringLiteral("£7.50"))), qPrintable(text));
        QVERIFY2(text.contains(twoColLine(QStringLiteral("Total:"), QStringLiteral("£12.50"))), qPrintable(text));
    }

    // The fake backend counts the kiosk's own orders of today.
    void theFakeBackendCountsTheDay()
    {
        // No summary is queued here: the row for "Window" has to come from the backend's own count
        // of this order.
        kiosk.backend->backOffice().addOrder(QDate::currentDate(), 2, QStringLiteral("Window"), 6.5, QStringLiteral("cash"));
        DailyReportJob job = allKiosks();
        job.record["order_date"] = QDate::currentDate().toString(Qt::ISODate).toStdString();
        QCOMPARE(print(job), QString());
        QVERIFY(printed(*printers).contains(kioskLine(QStringLiteral("Window"))));
    }

    void aChosenKioskWithoutSummaryPrintsTheRecord_data()
    {
        QTest::addColumn<qint64>("kioskId");
        QTest::addColumn<QString>("name");
        // The id is wrapped in qint64 because Qt Test requires the value's type to match the
        // column's exactly; a plain int would abort the run.
        QTest::newRow("a kiosk of the list") << qint64(2) << "Window";
        QTest::newRow("a kiosk not in the list") << qint64(9) << "Kiosk";
    }

    void aChosenKioskWithoutSummaryPrintsTheRecord()
    {
        QFETCH(qint64, kioskId);
        QFETCH(QString, name);
        // For one chosen kiosk an empty summary leads to the day's record, not to a failure: its 9
        // orders are printed under the kiosk's name, or under "Kiosk" when the id is not in the
        // list.
        answerSummary({{"kiosks", Json::array()}});
        DailyReportJob job = allKiosks();
        job.kioskId = kioskId;
        job.kiosks = Json::array({{{"id", 1}, {"name", "Counter Kiosk 1"}}, {{"id", 2}, {"name", "Window"}}});
        QCOMPARE(print(job), QString());

        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/daily-summary"))[0].query,
                 (QList<std::pair<QString, QString>>{{"date", "2024-05-07"}, {"kiosk_id", QString::number(kioskId)}}));
        const QString text = printed(*printers);
        QVERIFY(text.contains(kioskLine(name)));
        QVERIFY(text.contains(twoColLine(QStringLiteral("Total Orders:"), QStringLiteral("9"))));
        QVERIFY(!text.contains(QStringLiteral("TOTALS")));
    }

    // Without a summary, all kiosks: every page of the day's order logs is counted.
    void theFallbackReadsEveryPage()
    {
        // A null list counts as no summary, just like an empty or an absent one.
        answerSummary({{"kiosks", nullptr}});
        Json full = Json::array();
        // 100 orders are exactly the limit sent with the request. A full page may have a
        // successor, so page 2 is requested; its single order ends the reading.
        for (int n = 0; n < 100; ++n)
            full.push_back(placed({{"kiosk_name", "Front"}, {"payment_method", "cash"}, {"total", 1.0}}));
        answerOrderLogs(full);
        answerOrderLogs(Json::array({placed({{"kiosk_name", "Back"}, {"payment_method", "card"}, {"total", 2.5}})}));
        QCOMPARE(print(allKiosks()), QString());

        const QList<FakeHttpRequest> pages = kiosk.backend->requestsTo(QStringLiteral("control-panel/order-logs"));
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[1].query, (QList<std::pair<QString, QString>>{{"all_kiosks", "1"}, {"from_date", "2024-05-07"},
                                                                      {"limit", "100"}, {"page", "2"},
                                                                      {"to_date", "2024-05-07"}}));
        const QString text = printed(*printers);
        // The rows add up to 100 × 1.00 + 2.50 = 102.50, while the record says 100.50. The
        // difference shows below where the totals were taken from.
        QVERIFY(text.contains(twoColLine(QStringLiteral("Total Orders:"), QStringLiteral("100"))));
        QVERIFY(text.contains(kioskLine(QStringLiteral("Back"))));
        QVERIFY(!text.contains(QStringLiteral("PARTIAL")));
        // The totals are the record's own.
        QVERIFY(text.contains(twoColLine(QStringLiteral("Total:"), QStringLiteral("£100.50"))));
    }

    void aPageThatCannotBeReadMakesThePrintPartial()
    {
        answerSummary(Json::object());
        Json full = Json::array();
        for (int n = 0; n < 100; ++n)
            full.push_back(placed({{"kiosk_name", "Front"}, {"total", 1.0}}));
        // The first page must be full, or the second, which is answered with status 500, would not
        // be requested. What was read is still printed, marked as incomplete, and print() reports
        // no failure.
        answerOrderLogs(full);
        kiosk.backend->failNext(QStringLiteral("control-panel/order-logs"), 500, QStringLiteral("Server Error"));
        QCOMPARE(print(allKiosks()), QString());
        QVERIFY(printed(*printers).contains(QStringLiteral("PARTIAL: NOT ALL ORDERS READ")));
    }

    // "No orders found" is a failure of the print, never followed by a success notice.
    void nothingToPrintFails()
    {
        // The record itself speaks of 9 orders, yet for all kiosks it is not printed on its own:
        // with neither summary rows nor logs the job fails.
        answerSummary({{"kiosks", Json::array()}});
        answerOrderLogs(Json::array());
        QCOMPARE(print(allKiosks()), daily_report::noOrdersText);
        QVERIFY(printers->jobs().empty());
    }

    void aMalformedSummaryFailsThePrint()
    {
        answerSummary({{"kiosks", {{{"kiosk_name", "A"}, {"total_orders", "three"}}}}});
        // The message names the offending field. A summary of the wrong shape ends the job and
        // does not lead to the order logs.
        QCOMPARE(print(allKiosks()), QStringLiteral("The daily summary from the backend could not be read (total_orders)."));
        QVERIFY(printers->jobs().empty());
    }

    void noPrinterAsksNothing()
    {
        // The printer is looked for before the backend is asked, so without one no request goes
        // out.
        printers->printers.clear();
        QVERIFY(print(allKiosks()).startsWith(QStringLiteral("No printer detected on this device.")));
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("control-panel/daily-summary")).isEmpty());
    }

    void aClosedScreenPrintsNothing()
    {
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("control-panel/daily-summary")),
                                            FakeFault::delayed(std::chrono::milliseconds(200)), 1);
        // The screen goes away after 50 ms, while the summary is held back for 200 ms, so the job
        // finds it gone when the answer arrives. It ends quietly: no error text and no paper.
        QTimer::singleShot(50, this, [this] { screen.reset(); });
        QCOMPARE(print(allKiosks()), QString());
        QVERIFY(printers->jobs().empty());
    }
};

// The class is defined in a .cpp file, so the moc output is included right after; without it the
// code behind Q_OBJECT would be missing at link time.
QTEST_MAIN(TestDailyReport)
#include "tst_daily_report.moc"
