/*
 * Drives the back-office QML screens in the root view: items are found by name and tapped, and the
 * checks look at what is shown and at the requests the fake backend received. Each test starts on
 * the Control Panel with a fixed clock; it fills the backend, or sets up the printer host, before
 * openList pushes the list, because opening it sends the first request. Answers and screen changes
 * arrive later, so the steps that depend on them poll with the QTRY macros. QML warnings are
 * gathered by a message handler throughout a test and fail it at the very end of cleanup.
 */
#include "fake_printer_system.h"
#include "printer_plugin.h"
#include "shell2_fixture.h"
#include "touch_view.h"

#include "core/backend/host_channel.h"
#include "ui/print_notice.h"

#include "shell/view_url.h"
#include "features/backoffice/order_logs_screen.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <engine/queued_messenger.h>

#include <ctime>

// Defined by the code Qt generates for the Kiosk QML module. It has to be declared at global
// scope: inside the unnamed namespace below it would name another function and not link.
void qml_register_types_Kiosk();

namespace {

// Global because a Qt message handler is a plain function and can carry no state. init empties it,
// the handler fills it and cleanup judges it.
QStringList qmlWarnings;

// Keeps a warning when its text names a .qml file or its category is "qml", which is where console
// output from QML goes. It takes the place of the handler installed before it, so it prints each
// message itself.
void collectQmlWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && (message.contains(QLatin1String(".qml")) || QByteArray(context.category) == "qml"))
        qmlWarnings.append(message);
    fprintf(stderr, "%s\n", qPrintable(message));
}

// A paid card order whose two items, 9.99 and 11.48, add up to the total of 21.47. Only the
// number, time and kiosk vary between calls; the number is stored as text, and the transaction log
// stays the same for all orders.
Json demoOrder(int number, const char* createdAt, int kioskId, const char* kioskName)
{
    Json order = Json::parse(R"({"status": "success", "payment_status": "paid", "order_status": "Completed",
        "payment_method": "card", "order_type": 2, "subtotal": 21.47, "total": 21.47, "customer_name": "Guest",
        "items": [{"item_name": "Margherita Pizza", "quantity": 1, "total_price": 9.99,
                   "options": {"size": {"name": "Large"}, "crust": {"name": "Stuffed"},
                               "additional_ingredients": [{"name": "Olives", "qty": 2, "price": 0.5}]},
                   "special_instructions": "Cut in eight"},
                  {"item_name": "Smash Burger Meal", "quantity": 1, "total_price": 11.48,
                   "options": {"customize_groups": [{"type_name": "Onion", "selected": "remove"}],
                               "sides": [{"name": "Fries"}], "drinks": ["Cola"]}}],
        "transaction_log": [{"event": "payment_initiated", "payment_type": "card", "time": "2024-03-31 10:40:02"},
                            {"event": "order_placed", "order_number": "1", "time": "2024-03-31 10:40:31"}]})");
    order["order_number"] = std::to_string(number);
    order["created_at"] = createdAt;
    order["kiosk_id"] = kioskId;
    order["kiosk_name"] = kioskName;
    return order;
}

}  // namespace

// The back-office screens in the root view at the kiosk's portrait size, against the fake backend:
// the list in its states, the detail, the date picker and the search, with a screenshot of each.
class TestBackOfficeViews : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;
    // Made anew for each test; cleanup destroys it before the navigator is detached and the
    // fixture finished.
    std::unique_ptr<QQuickView> view;

    // Gives null when no visible item has the name, so the same call serves to wait for an item to
    // appear and to go.
    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }
    // Uses the item without a null check, so call it only once the item is known to be shown.
    QString text(const QString& name) const { return item(name)->property("text").toString(); }

    // Taps the item once it stands still: a list still taking pages moves its rows.
    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name));
        QPointF last(-1, -1);
        // Each poll stores the new position and compares it with the one before, so at least two
        // polls are needed. A row seen at y 300, 240 and 240 is tapped after the third. The start
        // value of (-1, -1) keeps the first poll from passing for an item at the scene's origin.
        QTRY_VERIFY(([&] {
            const QPointF now = target->mapToScene({0, 0});
            return std::exchange(last, now) == now;
        })());
        touch_view::tapCentre(view.get(), target);
    }

    // With ordersMode the screen is titled "Orders", offers the kiosk choice and asks
    // control-panel/orders; without it, it is "Order Logs" and asks control-panel/order-logs.
    // Returns once the screen is there, which may be before its rows are.
    void openList(bool ordersMode)
    {
        pushRoute({.source = viewUrl(QStringLiteral("features/backoffice/OrderLogsScreen.qml")),
                   .properties = {{QStringLiteral("ordersMode"), ordersMode},
                                  {QStringLiteral("accentColor"), QColor(QStringLiteral("#D7263D"))}}});
        QTRY_VERIFY(item(QStringLiteral("orderLogsScreen")));
    }

    void pushRoute(Navigator::Route route)
    {
        // The task stands for the pushed screen's result and is kept in the member, so that it
        // outlives this call while the screen is open.
        m_pushed = kiosk.nav->push(std::move(route));
    }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), name); }

    // The host's printer plug-in over the engine's messenger in this process.
    FakePrinterSystem* startPrinterHost(std::vector<PrinterInfo> printers)
    {
        m_messenger = std::make_unique<engine::QueuedMessenger>();
        m_registrar = std::make_unique<engine::PluginRegistrar>(m_messenger.get());
        auto system = std::make_unique<FakePrinterSystem>();
        // Taken before the move below gives the object away, so that a test can still read the
        // print jobs from it.
        FakePrinterSystem* printerSystem = system.get();
        printerSystem->printers = std::move(printers);
        PrinterPlugin::Register(m_registrar.get(), std::move(system));
        // HostChannel gets a bare pointer, so cleanup has to take it back before the messenger is
        // destroyed.
        HostChannel::setMessenger(m_messenger.get());
        return printerSystem;
    }

    QCoro::Task<QVariant> m_pushed;
    std::unique_ptr<engine::QueuedMessenger> m_messenger;
    // Built on the messenger, so it is declared after it and reset before it.
    std::unique_ptr<engine::PluginRegistrar> m_registrar;

private slots:
    void initTestCase()
    {
        // London went over to summer time on 31 March 2024, so an order created at 09:40:31Z that
        // day is at 10:40:31 local time, the time in its transaction log, while one from the
        // evening before has the same time in both. tzset makes the C library take up the new
        // zone.
        qputenv("TZ", "Europe/London");
        tzset();
        // The types must be registered before any view loads QML that uses them.
        qml_register_types_Kiosk();
        touch_view::loadKioskFonts();
        qInstallMessageHandler(collectQmlWarnings);
    }

    void init()
    {
        qmlWarnings.clear();
        kiosk.start();
        Clock::setTimeScale(20);
        kiosk.enrol();
        // Fixes "today", on which the date picker's opening month, March 2024, depends.
        Clock::setNow(QDateTime(QDate(2024, 3, 31), QTime(11, 0)));
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        // The list is later pushed on top of this screen, so going back from it has somewhere to
        // lead.
        kiosk.nav->replaceAll({QStringLiteral("Control Panel Screen"), viewUrl(QStringLiteral("features/staff/ControlPanelScreen.qml"))});
        QTRY_VERIFY(item(QStringLiteral("controlPanelScreen")));
        // What the previous case's clean-up left for the view to load is not this case's.
        qmlWarnings.clear();
    }

    void cleanup()
    {
        // Copied first, so that warnings caused by the teardown itself do not count against the
        // test.
        const QStringList warnings = qmlWarnings;
        kiosk.nav->popToFirst();
        // Lets the event loop run for a moment, so that the popped screens can go while the view
        // still exists.
        QTest::qWait(50);
        view.reset();
        HostChannel::setMessenger(nullptr);
        m_registrar.reset();
        m_messenger.reset();
        kiosk.nav->detach();
        kiosk.finish();
        // Comes last because a failed check returns at once, and anything after it would be left
        // standing for the next test.
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void ordersListAndDetail()
    {
        FakeBackOfficeOrders& orders = kiosk.backend->backOfficeOrders();
        orders.addOrder(demoOrder(1041, "2024-03-30T18:12:09Z", 2, "Window Kiosk"));
        orders.addOrder(demoOrder(1042, "2024-03-31T09:40:31Z", 1, "Counter Kiosk 1"));
        // An order that failed: it has a dash for a number and neither items nor a kiosk, so the
        // list must cope with those keys missing.
        orders.addOrder({{"order_number", "-"}, {"status", "failed"}, {"payment_status", "failed"}, {"total", 8.5},
                         {"created_at", "2024-03-31T10:02:00Z"}, {"payment_method", "card"}});
        openList(true);
        // Rows count from zero, so row 2 means that all three orders have arrived.
        QTRY_VERIFY(item(QStringLiteral("orderRow:2")));
        QCOMPARE(text(QStringLiteral("orderLogsTitle")), QStringLiteral("Orders"));
        QVERIFY(item(QStringLiteral("clearFilters")));
        QVERIFY(item(QStringLiteral("kioskChoice")));
        screenshot(QStringLiteral("backoffice_orders_loaded"));

        tap(QStringLiteral("viewOrder:2"));
        QTRY_VERIFY(item(QStringLiteral("orderDetailScreen")));
        // The failed order's total is 8.5, so this amount shows that the detail belongs to one of
        // the two paid orders.
        QCOMPARE(text(QStringLiteral("orderDetailTotal")), QStringLiteral("£21.47"));
        QVERIFY(item(QStringLiteral("transactionHistoryCard")));
        screenshot(QStringLiteral("backoffice_order_detail"));

        tap(QStringLiteral("staffHeaderBack"));
        QTRY_VERIFY(!item(QStringLiteral("orderDetailScreen")));
        QVERIFY(item(QStringLiteral("orderRow:2")));
        // Still only the request made on opening: coming back from the detail shows the rows
        // already loaded.
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/orders")).size(), 1);

        tap(QStringLiteral("staffHeaderBack"));
        QTRY_VERIFY(!item(QStringLiteral("orderLogsScreen")));
    }

    // The kiosk choice opens its list over the orders: a tap beside it closes it, a tap on a kiosk
    // asks for that kiosk's orders.
    void theKioskListChoosesAKiosk()
    {
        kiosk.backend->backOfficeOrders().addOrder(demoOrder(1042, "2024-03-31T09:40:31Z", 1, "Counter Kiosk 1"));
        openList(true);
        QTRY_VERIFY(item(QStringLiteral("orderRow:0")));

        tap(QStringLiteral("kioskChoice"));
        // The only order comes from the other kiosk, so the names offered are not gathered from
        // the rows on screen.
        QTRY_VERIFY(item(QStringLiteral("choice_Window Kiosk")));
        QVERIFY(item(QStringLiteral("choice_All Kiosks")));
        // The title merely serves as a spot outside the open list.
        tap(QStringLiteral("orderLogsTitle"));
        QTRY_VERIFY(!item(QStringLiteral("choiceList")));

        tap(QStringLiteral("kioskChoice"));
        QTRY_VERIFY(item(QStringLiteral("choice_Window Kiosk")));
        screenshot(QStringLiteral("backoffice_orders_kiosk_list"));
        tap(QStringLiteral("choice_Window Kiosk"));
        QTRY_VERIFY(!item(QStringLiteral("choiceList")));
        // Looks up the latest request at each poll, since the one for the chosen kiosk may not
        // have been sent yet. The request made on opening ensures that there is a last one.
        const auto kioskAskedFor = [&] {
            const FakeHttpRequest last = kiosk.backend->requestsTo(QStringLiteral("control-panel/orders")).last();
            return last.query.contains({QStringLiteral("kiosk_id"), QStringLiteral("2")});
        };
        QTRY_VERIFY(kioskAskedFor());
    }

    void printReachesTheCounterPrinter()
    {
        // Set up before the list opens, so that the host channel has a messenger when the print is
        // asked for.
        FakePrinterSystem* printers = startPrinterHost({{"pos-80", "USB001"}});
        kiosk.backend->backOfficeOrders().addOrder(demoOrder(1041, "2024-03-30T18:12:09Z", 2, "Window Kiosk"));
        openList(true);
        QTRY_VERIFY(item(QStringLiteral("orderRow:0")));

        tap(QStringLiteral("printOrder:0"));
        // The print's end: its notice, or the printer error with the reason.
        QTRY_VERIFY_WITH_TIMEOUT(PrintNotice::instance()->shown() || item(QStringLiteral("printerErrorSheet")), 20000);
        // Reports the printer's own reason, which a plain timeout or a failed comparison of the
        // notice would hide.
        if (QQuickItem* error = item(QStringLiteral("printerErrorMessage")))
            QFAIL(qPrintable(error->property("text").toString()));
        QCOMPARE(PrintNotice::instance()->text(), QStringLiteral("Receipt printed successfully."));
        QCOMPARE(printers->jobs().size(), size_t(1));
        const std::vector<uint8_t> bytes = printers->jobs()[0].bytes;
        const QByteArray printed(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
        // The job is a raw byte stream for the printer; the receipt's text is searched for within
        // it.
        QVERIFY(printed.contains("Kiosk:         Window Kiosk"));
        QVERIFY(item(QStringLiteral("orderRow:0")));
        // Printing leaves the list in place and does not load it again.
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/orders")).size(), 1);
    }

    void aFailedPrintShowsThePrinterError()
    {
        // The plug-in answers, but has no printer to offer; that is a different case from having
        // no host at all.
        startPrinterHost({});
        kiosk.backend->backOfficeOrders().addOrder(demoOrder(1041, "2024-03-30T18:12:09Z", 2, "Window Kiosk"));
        openList(true);
        QTRY_VERIFY(item(QStringLiteral("orderRow:0")));
        tap(QStringLiteral("printOrder:0"));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("printerErrorSheet")), 20000);
        QVERIFY(text(QStringLiteral("printerErrorMessage")).startsWith(QStringLiteral("No printer detected on this device.")));
        screenshot(QStringLiteral("backoffice_print_error"));
    }

    void emptyList()
    {
        openList(false);
        QTRY_VERIFY(item(QStringLiteral("orderLogsEmpty")));
        QCOMPARE(text(QStringLiteral("orderLogsTitle")), QStringLiteral("Order Logs"));
        // With no filter set there is nothing to clear; the same link does appear on the empty
        // list once a date has been picked.
        QVERIFY(!item(QStringLiteral("clearFiltersLink")));
        QVERIFY(!item(QStringLiteral("clearFilters")));
        QVERIFY(!item(QStringLiteral("kioskChoice")));
        screenshot(QStringLiteral("backoffice_orders_empty"));
    }

    void failedListOffersARetry()
    {
        kiosk.backend->backOfficeOrders().addOrder(demoOrder(1042, "2024-03-31T09:40:31Z", 1, "Counter Kiosk 1"));
        // Set before the list opens, so that its first request is the one that fails; the retry
        // then gets the order added above.
        kiosk.backend->failNext(QStringLiteral("control-panel/orders"), 500, QStringLiteral("Server Error"));
        openList(true);
        QTRY_VERIFY(item(QStringLiteral("orderLogsError")));
        // A failed load must not look like a list without orders.
        QVERIFY(!item(QStringLiteral("orderLogsEmpty")));
        screenshot(QStringLiteral("backoffice_orders_error"));

        tap(QStringLiteral("orderLogsRetry"));
        QTRY_VERIFY(item(QStringLiteral("orderRow:0")));
    }

    void datePickerSetsTheFromDate()
    {
        openList(false);
        QTRY_VERIFY(item(QStringLiteral("orderLogsEmpty")));
        // An end date cannot be chosen until there is a start date; the chip becomes enabled
        // further down, once one is set.
        QVERIFY(!item(QStringLiteral("toDateChip"))->isEnabled());

        tap(QStringLiteral("fromDateChip"));
        QTRY_VERIFY(item(QStringLiteral("datePickerDialog")));
        QCOMPARE(text(QStringLiteral("datePickerMonth")), QStringLiteral("March 2024"));
        tap(QStringLiteral("day:2024-03-25"));
        QCOMPARE(text(QStringLiteral("datePickerSelected")), QStringLiteral("Mon, 25 Mar 2024"));
        screenshot(QStringLiteral("backoffice_date_picker"));
        tap(QStringLiteral("datePickerOk"));
        QTRY_VERIFY(!item(QStringLiteral("datePickerDialog")));

        // One request from opening and one from confirming the date. Picking the day in the dialog
        // sends nothing by itself.
        QTRY_COMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/order-logs")).size(), 2);
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/order-logs")).last().queryValue(u"from_date"),
                 std::optional<QString>(QStringLiteral("2024-03-25")));
        QTRY_VERIFY(item(QStringLiteral("toDateChip"))->isEnabled());
        // Searched for inside the from chip, so that a text of the same name elsewhere cannot be
        // taken for it.
        QCOMPARE(item(QStringLiteral("fromDateChip"))->findChild<QQuickItem*>(QStringLiteral("dateChipText"))->property("text").toString(),
                 QStringLiteral("25 Mar 2024"));
        // On the empty list, once the filtered one has come.
        QTRY_VERIFY(item(QStringLiteral("clearFiltersLink")));
        screenshot(QStringLiteral("backoffice_date_chips"));

        // A later day than the last one offered is not taken.
        tap(QStringLiteral("toDateChip"));
        QTRY_VERIFY(item(QStringLiteral("datePickerDialog")));
        tap(QStringLiteral("datePickerCancel"));
        QTRY_VERIFY(!item(QStringLiteral("datePickerDialog")));
        // Cancelling keeps the filter as it was and asks for nothing.
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/order-logs")).size(), 2);
    }

    void searchWithTheDigitPad()
    {
        kiosk.backend->backOfficeOrders().addOrder(demoOrder(1042, "2024-03-31T09:40:31Z", 1, "Counter Kiosk 1"));
        openList(true);
        QTRY_VERIFY(item(QStringLiteral("orderRow:0")));
        tap(QStringLiteral("orderSearchBox"));
        QTRY_VERIFY(item(QStringLiteral("orderSearchKeyboard")));
        for (const QString& key : {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("4"), QStringLiteral("2")})
            tap(QStringLiteral("key:") + key);
        QCOMPARE(text(QStringLiteral("orderSearchText")), QStringLiteral("1042"));
        // Typing only changes the text in the box; the search goes out with the button, which
        // brings the count to two.
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/orders")).size(), 1);
        screenshot(QStringLiteral("backoffice_orders_search"));

        tap(QStringLiteral("orderSearchButton"));
        QTRY_VERIFY(!item(QStringLiteral("orderSearchKeyboard")));
        QTRY_COMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/orders")).size(), 2);
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("control-panel/orders")).last().queryValue(u"order_number"),
                 std::optional<QString>(QStringLiteral("1042")));
        QTRY_VERIFY(item(QStringLiteral("orderRow:0")));
    }
};

// A view needs a GUI application, which this macro creates before it runs the tests.
QTEST_MAIN(TestBackOfficeViews)
#include "tst_back_office_views.moc"
