/*
 * Exercises the reprint of a logged order, first as a document and then as a print job. The
 * document tests turn a JSON record into an OrderLogRecord, build the receipt bytes and compare
 * the decoded text, or in places the raw bytes. The job tests call startHost first, which stores a
 * printer name and registers the printer plug-in with a fake printer system on an in-process
 * messenger; they then await printOrderLog and look at the jobs or the error. cleanup takes that
 * host down again, and the document tests run without it.
 */
#include "await_task.h"
#include "escpos_decoder.h"
#include "fake_order_logs.h"
#include "fake_printer_system.h"
#include "golden_file.h"
#include "printer_plugin.h"
#include "receipt_fixture.h"
#include "session_sandbox.h"
#include "core/backend/host_channel.h"
#include "core/config/kiosk_config.h"
#include "ordering/order_item.h"
#include "printing/order_log_receipt.h"
#include "printing/printer_error.h"

#include <engine/queued_messenger.h>

#include <QTest>

#include <ctime>

namespace {

ShopDetails euroShop()
{
    ShopDetails shop;
    shop.currencySymbol = QStringLiteral("€");
    shop.vendorName = QStringLiteral("Tavrello Foods");
    shop.branchName = QStringLiteral("Dublin Quay");
    shop.branchAddress = QStringLiteral("4 Quay Street, Dublin");
    shop.branchPhone = QStringLiteral("01 555 0100");
    shop.branchEmail = QStringLiteral("quay@example.com");
    // This kiosk; the reprint names the kiosk of the record instead.
    shop.kioskName = QStringLiteral("Front Kiosk");
    return shop;
}

// An order taken by another kiosk of the branch, with every option family.
Json otherKiosksOrder()
{
    // The amounts agree with each other: 30.9 subtotal + 2.5 delivery - 2 discount = 31.4 total.
    // The items mix the shapes a record may have: names under item_name, name or combo_name, and
    // options as an object or as a list. Entries of the wrong type (a string among the items, a 7
    // and a 3 among the options) and a group with no name and an empty choice are there on
    // purpose, so that the golden file fixes how the reprint deals with them.
    return Json::parse(R"({
        "order_number": "1042", "status": "success", "payment_status": "paid", "payment_method": "card",
        "order_type": 2, "total": 31.4, "subtotal": 30.9, "delivery_fee": 2.5, "discount_amount": 2,
        "customer_name": "Aoife", "created_at": "2024-03-05T14:07:09Z", "kiosk_name": "Window Kiosk",
        "items": [
            {"item_name": "Chicken Burger Meal with Extra Large Fries and a Drink", "quantity": 2, "total_price": 13,
             "options": {"combo_items": [{"item_name": "Fries", "quantity": 1}],
                         "size": {"name": "Large"}, "crust": {"name": "Thin"}, "spicy_level": "Hot",
                         "customize_groups": [{"type_name": "Onion", "selected": "REMOVE"},
                                              {"group_name": "Sauce", "selected": "extra"}, {"selected": ""}],
                         "additional_ingredients": [{"name": "Cheese", "qty": 1, "price": 0.5}, {"name": "Bacon"}],
                         "choose_groups": [{"name": "Dip", "selected_options": [{"name": "Garlic"}, 7]}],
                         "sides": [{"name": "Slaw"}, "Beans", 3], "drinks": ["Cola"],
                         "groups": [{"name": "Dessert", "selected_items": [{"name": "Brownie"}]}]},
             "special_instructions": "No ice"},
            "not an item",
            {"name": "Café Latte", "price": 3.2, "options": [{"name": "Oat milk", "option_type": "12_3"}, {"option_type": "size"}]},
            {"combo_name": "Kids Box"}
        ]})");
}

QString decoded(const Json& record, const ShopDetails& shop = euroShop())
{
    return decodeEscPosToText(orderLogReceiptBytes(OrderLogRecord(record), shop));
}

std::vector<PrinterInfo> counterPrinters()
{
    return {{"pos-80", "USB001"}};
}

}  // namespace

// The reprint of a stored order: the document through the decoder, and the job at the host's
// printer plug-in over the engine's messenger in this process.
class TestOrderLogReceipt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The records carry UTC times, so the zone is fixed to keep the printed time independent
        // of the machine. tzset makes the C library read the new value. Both golden orders are
        // from early March, when Dublin is at UTC+0, so 14:07 UTC is also 14:07 local time.
        qputenv("TZ", "Europe/Dublin");
        tzset();
    }

    void cleanup()
    {
        // The channel lets go of the messenger before the messenger is destroyed, and the
        // registrar, which was built on a pointer to it, goes before it too. The sandbox is
        // finished last, and only if startHost began one, since the document tests never do.
        HostChannel::setMessenger(nullptr);
        m_registrar.reset();
        m_messenger.reset();
        m_printers = nullptr;
        if (m_sandboxStarted)
            m_sandbox.finish();
        m_sandboxStarted = false;
    }

    void goldenReprintOfAnotherKiosksOrder()
    {
        golden::compare(QStringLiteral("order_log_receipt.txt"), decoded(otherKiosksOrder()));
    }

    // The items as this kiosk sent them, as the backend lists them: the extras keep their price, the
    // crusts show, and the letters print as the customer receipt prints them.
    void goldenReprintOfAnOrderThisKioskSent()
    {
        // Starts from the items as the kiosk would send them and passes them through
        // recordedItems, so a change in the sent format shows up in this reprint as well.
        const Json sent = OrderItem::listFrom({fixture::burger(), fixture::pizza()});
        const Json record = {{"order_number", "1001"},  {"status", "success"},   {"payment_method", 1},
                             {"order_type", 1},          {"total", 30.72},        {"subtotal", 30.72},
                             {"customer_name", "Zoë"},   {"created_at", "2024-03-09T14:05:07Z"},
                             {"items", fake_order_logs::recordedItems(sent)}};
        const QByteArray bytes = orderLogReceiptBytes(OrderLogRecord(record), fixture::shop());
        // Checked on the raw bytes, because the single-byte codes of ñ (f1) and £ (a3) are the
        // point here. The literal is split after \xa3 because a hex escape takes in all the hex
        // digits that follow, and the 0 of "0.40" would become part of it.
        QVERIFY2(bytes.contains("  - Extra Jalape\xf1os (\xa3" "0.40)\n"), qPrintable(decodeEscPosToText(bytes)));
        golden::compare(QStringLiteral("order_log_receipt_own_order.txt"), decodeEscPosToText(bytes));
    }

    void header_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QString>("expected");

        // Each record holds just the fields its row is about, so the rows also show that a nearly
        // empty record still prints. The words in braces are the decoder's text for printer
        // formatting, so a row with them checks the style along with the words. The spaces around
        // 15 are trimmed.
        QTest::newRow("number") << Json{{"order_number", " 15 "}} << "{bold on}15\n";
        QTest::newRow("dash is void") << Json{{"order_number", "-"}} << "{bold on}Void Orders\n";
        // A void order loses its number: 15 is in the record, yet the heading reads "Void Orders".
        // The payment status is matched whatever its case.
        QTest::newRow("failed payment is void") << Json{{"order_number", "15"}, {"payment_status", "FAILED"}} << "{bold on}Void Orders\n";
        QTest::newRow("status 0 is void") << Json{{"order_number", 15}, {"status", 0}} << "{bold on}Void Orders\n";
        QTest::newRow("cod") << Json{{"payment_method", "cod"}} << "{mode tall}COD\n";
        QTest::newRow("card") << Json{{"payment_method", "Card"}} << "{mode tall}Pay by Card\n";
        QTest::newRow("no method") << Json::object() << "{mode tall}Pay at Counter\n";
        QTest::newRow("this kiosk's counter code") << Json{{"payment_method", 1}} << "{mode tall}Pay at Counter\n";
        QTest::newRow("this kiosk's card code") << Json{{"payment_method", 2}} << "{mode tall}Pay by Card\n";
        QTest::newRow("dine_in") << Json{{"order_type", "dine_in"}} << "\nDine In\n";
        QTest::newRow("Dine-in") << Json{{"order_type", "Dine-in"}} << "\nDine In\n";
        QTest::newRow("delivery code") << Json{{"order_type", 3}} << "\nDelivery\n";
        // An order type that is not recognised prints unchanged, in its own case. The line breaks
        // on both sides make sure that nothing else stands on the line.
        QTest::newRow("collection as it is") << Json{{"order_type", "collection"}} << "\ncollection\n";
        // An empty name and a missing name are different cases: the first leaves the value blank,
        // the second prints Guest. Values start after 15 columns, here the 9 characters of
        // "Customer:" and 6 spaces.
        QTest::newRow("empty name stays empty") << Json{{"customer_name", ""}} << "Customer:      \n";
        QTest::newRow("no name is Guest") << Json::object() << "Customer:      Guest\n";
        QTest::newRow("unreadable date as it came") << Json{{"created_at", "yesterday"}} << "Date & Time:   yesterday\n";
    }

    void header()
    {
        QFETCH(Json, record);
        QFETCH(QString, expected);
        const QString text = decoded(record);
        QVERIFY2(text.contains(expected), qPrintable(text));
    }

    void amounts_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        // Amount lines are 42 columns wide, with the label on the left and the amount on the
        // right: 8 for "Subtotal", 28 spaces and 6 for "€20.00". These rows set no order type,
        // because a delivery order prints the word "Delivery" in its header too and would upset
        // the check for its absence.
        QTest::newRow("no subtotal prints the total")
            << Json{{"total", 20}} << QStringList{"Subtotal" + QString(28, ' ') + "€20.00"} << QStringList{"Delivery", "Discount"};
        QTest::newRow("delivery fee")
            << Json{{"total", 20}, {"delivery_fee", 2.5}} << QStringList{"Delivery" + QString(29, ' ') + "€2.50"} << QStringList{};
        // A fee or discount of zero counts as none, so its line is left out instead of printing
        // €0.00.
        QTest::newRow("no fee, no discount")
            << Json{{"total", 20}, {"delivery_fee", 0}, {"discount_amount", 0}} << QStringList{} << QStringList{"Delivery", "Discount"};
        QTest::newRow("discount")
            << Json{{"total", 20}, {"discount_amount", 1.5}} << QStringList{"Discount" + QString(28, ' ') + "-€1.50"} << QStringList{};
        // The total line has no such rule: it prints €0.00 even when the record has no total.
        QTest::newRow("no total")
            << Json::object() << QStringList{"TOTAL" + QString(32, ' ') + "€0.00"} << QStringList{};
    }

    void amounts()
    {
        QFETCH(Json, record);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString text = decoded(record);
        for (const QString& line : present)
            QVERIFY2(text.contains(line), qPrintable(text));
        for (const QString& line : absent)
            QVERIFY2(!text.contains(line), qPrintable(text));
    }

    void kioskIsTheRecordsOwn()
    {
        QVERIFY(decoded(otherKiosksOrder()).contains("Kiosk:         Window Kiosk\n"));
        QVERIFY(!decoded(otherKiosksOrder()).contains("Front Kiosk"));
        // A record that names no kiosk prints none, never this kiosk in its place.
        QVERIFY(!decoded(Json{{"order_number", "7"}}).contains("Kiosk:"));
    }

    // This kiosk sends a pizza's crusts as a list: the crust and its finish both print.
    void everyCrustOfThisKiosksListPrints()
    {
        // Here crust is a list, while the other kiosk's order has it as a single object; both
        // shapes have to be read. The expected text also fixes the order: size first, then the
        // crusts as listed.
        const Json record = Json::parse(R"({"items": [{"item_name": "Margherita", "quantity": 1, "item_price": 10.49,
            "options": {"size": {"name": "Large"},
                        "crust": [{"name": "Cheese-Stuffed Crust", "extra_price": 1.5}, {"name": "Garlic Butter Glaze", "extra_price": 0.5}]}}]})");
        const QString text = decoded(record);
        QVERIFY2(text.contains("  - Size: Large\n  - Crust: Cheese-Stuffed Crust\n  - Crust: Garlic Butter Glaze\n"), qPrintable(text));
    }

    void itemsUnderOtherKeysAreNotPrinted()
    {
        // The extra pair of braces makes the array hold one object with two keys. A list under
        // "products" is ignored.
        const Json record = {{"products", Json::array({{{"name", "Wrap"}, {"price", 5}}})}};
        QVERIFY(!decoded(record).contains("Wrap"));
        // order_items is read when items is there but empty. The entry has no quantity and prints
        // as x1.
        const Json orderItems = {{"items", Json::array()}, {"order_items", Json::array({{{"name", "Wrap"}, {"price", 5}}})}};
        QVERIFY(decoded(orderItems).contains("Wrap x1"));
    }

    void controlCharactersNeverReachThePrinter()
    {
        // In ESC/POS, ESC p pulses the cash drawer and GS V cuts the paper, so names with these
        // bytes would act as commands. The control byte becomes a question mark and the letter
        // after it stays.
        const Json record = {{"customer_name", "Eve\x1b" "p\x19"}, {"items", Json::array({{{"name", "Tea\x1d" "V"}}})}};
        const QByteArray bytes = orderLogReceiptBytes(OrderLogRecord(record), euroShop());
        QVERIFY(bytes.contains("Eve?p"));
        QVERIFY(bytes.contains("Tea?V"));
    }

    void anAmountThatIsNoNumberFails()
    {
        // A string is refused even if it reads as a number, as "12.00" does. The record is built
        // inside the checked expression, so the test holds whether the constructor or the receipt
        // builder throws.
        QVERIFY_THROWS_EXCEPTION(OrderLogRecordError,
                                 orderLogReceiptBytes(OrderLogRecord(Json{{"total", "12.00"}}), euroShop()));
        QVERIFY_THROWS_EXCEPTION(
            OrderLogRecordError,
            orderLogReceiptBytes(OrderLogRecord(Json{{"items", Json::array({{{"name", "Tea"}, {"price", "2"}}})}}), euroShop()));
    }

    void printsOnTheStoredPrinter()
    {
        // The host lists "pos-80", and the stored name differs from it in case and in the spaces
        // around it. The job must still find its printer.
        startHost(counterPrinters(), " POS-80 ");
        awaitTask(printOrderLog(OrderLogRecord(otherKiosksOrder())));
        const std::vector<FakePrinterSystem::Job> jobs = m_printers->jobs();
        QCOMPARE(jobs.size(), size_t(1));
        // The stored name goes to the host as it was stored.
        QCOMPARE(QString::fromStdString(jobs[0].target), QStringLiteral(" POS-80 "));
        const QByteArray printed(reinterpret_cast<const char*>(jobs[0].bytes.data()), qsizetype(jobs[0].bytes.size()));
        QVERIFY(decodeEscPosToText(printed).contains("Window Kiosk"));
    }

    void failures_data()
    {
        QTest::addColumn<std::vector<PrinterInfo>>("printers");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("failure");

        QTest::newRow("no printer") << std::vector<PrinterInfo>{} << ""
                                    << "No printer detected on this device.\n\nPlease ensure:\n• The printer is powered on\n"
                                       "• The USB/LAN cable is connected";
        // A stored name that matches no listed printer is an error that names it; the job does not
        // fall back to the printer that is there.
        QTest::newRow("stored printer gone") << counterPrinters() << "Bar"
                                             << "Configured printer \"Bar\" not found on this device. Please check connection.";
    }

    void failures()
    {
        QFETCH(std::vector<PrinterInfo>, printers);
        QFETCH(QString, storedName);
        QFETCH(QString, failure);
        startHost(printers, storedName);
        try {
            awaitTask(printOrderLog(OrderLogRecord(otherKiosksOrder())));
            // Reached only when printOrderLog returns normally. Without it a reprint that wrongly
            // succeeds would skip the catch block and its message check.
            QFAIL("the reprint did not fail");
        } catch (const PrinterError& error) {
            QCOMPARE(error.message(), failure);
        }
        QVERIFY(m_printers->jobs().empty());
    }

    void hostRefusalGivesItsMessage()
    {
        // No name is stored and one printer is listed, so the reprint gets past the printer checks
        // and fails at the spooler. The spooler's text need only be contained in the error, which
        // leaves room for words around it.
        startHost({{"Office", ""}}, "");
        m_printers->spoolerFailure = "OpenPrinter failed (error 1801).";
        try {
            awaitTask(printOrderLog(OrderLogRecord(otherKiosksOrder())));
            QFAIL("the reprint did not fail");
        } catch (const PrinterError& error) {
            QVERIFY2(error.message().contains("OpenPrinter failed (error 1801)."), qPrintable(error.message()));
        }
    }

    void aTotalThatIsNoNumberReachesTheCallerUnchanged()
    {
        startHost(counterPrinters(), "");
        // The error keeps its own type and is not turned into a PrinterError, so a caller can tell
        // a bad record from a printer problem. No job may have reached the host by then.
        QVERIFY_THROWS_EXCEPTION(OrderLogRecordError, awaitTask(printOrderLog(OrderLogRecord(Json{{"total", "x"}}))));
        QVERIFY(m_printers->jobs().empty());
    }

private:
    void startHost(std::vector<PrinterInfo> printers, const QString& storedName)
    {
        // The sandbox starts before the printer name is saved, so the save falls within it. The
        // flag is set straight after, so that cleanup finishes the sandbox even if a later step
        // throws.
        m_sandbox.start(QDateTime::currentDateTime());
        m_sandboxStarted = true;
        awaitTask(KioskStorage::save({{"printer", {{"windows_printer_name", storedName.toStdString()}}}}));
        m_messenger = std::make_unique<engine::QueuedMessenger>();
        m_registrar = std::make_unique<engine::PluginRegistrar>(m_messenger.get());
        auto system = std::make_unique<FakePrinterSystem>();
        // The plain pointer is taken before the fake is moved into the plug-in; after the move it
        // is the test's one way to set failures and read jobs. The printers are filled in before
        // the plug-in is registered.
        m_printers = system.get();
        m_printers->printers = std::move(printers);
        PrinterPlugin::Register(m_registrar.get(), std::move(system), std::chrono::seconds(20));
        // Set last, so the channel gets a messenger on which the plug-in is already registered.
        HostChannel::setMessenger(m_messenger.get());
    }

    SessionSandbox m_sandbox;
    bool m_sandboxStarted = false;
    // Declared before the registrar, so that if cleanup has not already released them, the
    // registrar is still destroyed first.
    std::unique_ptr<engine::QueuedMessenger> m_messenger;
    std::unique_ptr<engine::PluginRegistrar> m_registrar;
    FakePrinterSystem* m_printers = nullptr;  // owned by the plug-in
};

QTEST_MAIN(TestOrderLogReceipt)
#include "tst_order_log_receipt.moc"
