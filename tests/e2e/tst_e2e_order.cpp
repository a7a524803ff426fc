#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/meal_road.h"
#include "support/ordering_road.h"

#include "escpos_decoder.h"
#include "fake_network_printer.h"

#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-ORDER-DEVICE");
using Json = nlohmann::ordered_json;

// The kitchen printer the session names: on the fake's port, switched on.
Json withKitchenPrinter(Json session, quint16 port)
{
    session["printer"] = {{"ip", "127.0.0.1"}, {"port", std::to_string(port)}, {"enabled", true}, {"windows_printer_name", ""}};
    return session;
}

}  // namespace

// A customer's whole order, from the home screen to the confirmation and back, against the fake
// backend, the machine's receipt printer and the kitchen's network printer.
class TestOrder : public QObject
{
    Q_OBJECT

    // Home, the order-type choice, the menu, a large pizza, the cart, "Pay Now" and "Ok" on the
    // allergy question.
    static bool payForALargePizza(E2eBackend& backend, KioskHarness& kiosk, const Json& session)
    {
        if (!KioskHarness::storeSession(session) || !kiosk.start()
            || !kiosk.waitForScreen(QStringLiteral("Home Screen")) || !takeawayFromHome(kiosk))
            return false;
        if (!addPizza(kiosk, QStringLiteral("product:Margherita"), QStringLiteral("sizeTile:1")) || !openCart(backend, kiosk))
            return false;
        if (!tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return kiosk.find(QStringLiteral("allergiesSheet")); })
            || !sheetShown(kiosk, QStringLiteral("allergiesSheet")))
            return false;
        kiosk.screenshot(QStringLiteral("checkout_allergies"));
        return tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return !kiosk.find(QStringLiteral("allergiesSheet")); });
    }

    // With pay at the counter as the only route the order goes in at once. True once the backend has
    // the order.
    static bool orderALargePizza(E2eBackend& backend, KioskHarness& kiosk, quint16 kitchenPort)
    {
        return payForALargePizza(backend, kiosk, withKitchenPrinter(backend.enrolledSession(kDevice), kitchenPort))
               && kiosk.waitUntil([&] { return backend->placedOrders().size() == 1; });
    }

private slots:
    void wholeCustomerRoad()
    {
        E2eBackend backend;
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        KioskHarness kiosk;
        QVERIFY(orderALargePizza(backend, kiosk, kitchen.port()));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed")));

        QCOMPARE(itemText(kiosk, QStringLiteral("orderSuccessNumber")), QStringLiteral("1001"));
        QCOMPARE(itemText(kiosk, QStringLiteral("orderSuccessPaymentCaption")), QStringLiteral("PLEASE PAY AT THE COUNTER"));
        QVERIFY(!kiosk.find(QStringLiteral("printerWarningSheet")));
        kiosk.screenshot(QStringLiteral("order_confirmation"));

        // The order log, its events in order, and exactly one order whose items are the cart's.
        QCOMPARE(backend->orderLogCount(), 1);
        const QList<Json> orders = backend->placedOrders();
        QCOMPARE(orders.size(), 1);
        const Json log = backend->orderLog(1);
        QCOMPARE(QString::fromStdString(orders[0]["items"].dump()), QString::fromStdString(log["created"]["items"].dump()));
        QCOMPARE(orders[0]["items"].size(), 1u);
        QCOMPARE(QString::fromStdString(orders[0]["items"][0].value("item_name", "")), QStringLiteral("Margherita"));
        QCOMPARE(orders[0].value("payment_method", 0), 1);
        QTRY_COMPARE(eventsOf(backend->orderLog(1)), QStringLiteral("payment_initiated,order_placed"));

        // The receipt went whole to the machine's printer, the ticket to the kitchen.
        const std::vector<FakePrinterSystem::Job> jobs = kiosk.printers().jobs();
        QCOMPARE(jobs.size(), size_t(1));
        const QString receipt = decodeEscPosToText(jobs[0].bytes);
        QVERIFY2(receipt.contains(QStringLiteral("1001")) && receipt.contains(QStringLiteral("Margherita")), qPrintable(receipt));
        QCOMPARE(kitchen.received().size(), 1);
        const QString ticket = decodeEscPosToText(kitchen.received().first());
        QVERIFY2(ticket.contains(QStringLiteral("1001")) && ticket.contains(QStringLiteral("Margherita")), qPrintable(ticket));
        QVERIFY(backend->errorReports(QStringLiteral("printer_error")).isEmpty());

        // The countdown returns the kiosk to its home screen by itself.
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QCOMPARE(kiosk.routeDepth(), 1);
        // The next customer's idle timer is not held by the finished payment.
        QCOMPARE(kiosk.singleton(QStringLiteral("InactivityService"))->property("isPaymentProcessing").toBool(), false);
    }

    // Eaten in: the customer's choice of "EAT IN" reaches the order, the receipt and the ticket.
    void dineInOrderPaidAtTheCounter()
    {
        bool dineInOnly = false;
        E2eBackend backend([&dineInOnly](DemoStore& store) {
            for (const Json& product : store.products) {
                if (product.value("name", "") == "Large Lemonade")
                    dineInOnly = product.value("order_types", Json()) == Json::array({2});
            }
        });
        QVERIFY(dineInOnly);
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(withKitchenPrinter(backend.enrolledSession(kDevice), kitchen.port())));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(kiosk.tap(QStringLiteral("homeOrderNow")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Get Started Screen")));
        QVERIFY(KioskHarness::showsText(kiosk.waitFor(QStringLiteral("getStartedCard:dine_in")), QStringLiteral("EAT IN")));
        QVERIFY(tapThen(kiosk, QStringLiteral("getStartedCard:dine_in"),
                        [&] { return kiosk.currentScreenName() == QStringLiteral("Menu Screen"); }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Menu Screen")));

        // Sold for eating in only.
        const int menuDepth = kiosk.routeDepth();
        QVERIFY(meal_road::selectCategory(kiosk, QStringLiteral("Soft Drinks")));
        QVERIFY(meal_road::showCard(kiosk, QStringLiteral("Large Lemonade")));
        QVERIFY(tapThen(kiosk, QStringLiteral("product:Large Lemonade"), [&] { return kiosk.routeDepth() == menuDepth + 1; }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("productOptionsSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); }));
        QVERIFY(skipSuggestions(kiosk, menuDepth));
        QVERIFY(openCart(backend, kiosk));
        QVERIFY(tapThen(kiosk, QStringLiteral("cartPayNow"), [&] { return kiosk.find(QStringLiteral("allergiesSheet")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("allergiesSheet")));
        QVERIFY(tapThen(kiosk, QStringLiteral("allergiesOk"), [&] { return backend->placedOrders().size() == 1; }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed")));
        QCOMPARE(itemText(kiosk, QStringLiteral("orderSuccessPaymentCaption")), QStringLiteral("PLEASE PAY AT THE COUNTER"));
        kiosk.screenshot(QStringLiteral("order_confirmation_dine_in"));

        const Json order = backend->placedOrders().first();
        QCOMPARE(order.value("order_type", 0), 2);
        QCOMPARE(order.value("payment_method", 0), 1);
        QCOMPARE(QString::fromStdString(order["items"][0].value("item_name", "")), QStringLiteral("Large Lemonade"));
        QCOMPARE(backend->orderLog(1)["created"].value("order_type", 0), 2);

        const std::vector<FakePrinterSystem::Job> jobs = kiosk.printers().jobs();
        QCOMPARE(jobs.size(), size_t(1));
        const QString receipt = decodeEscPosToText(jobs[0].bytes);
        QVERIFY2(receipt.contains(QStringLiteral("Dine In\n")) && !receipt.contains(QStringLiteral("Takeaway")), qPrintable(receipt));
        QTRY_COMPARE(kitchen.received().size(), 1);
        const QString ticket = decodeEscPosToText(kitchen.received().first());
        QVERIFY2(ticket.contains(QStringLiteral("Dine In\n")) && !ticket.contains(QStringLiteral("Takeaway")), qPrintable(ticket));
    }

    // A card terminal set up beside the counter: the customer chooses on the sheet.
    void payAtCounterChosenOnTheSheet()
    {
        E2eBackend backend;
        backend->editConfig([](Json& config) {
            config["kiosk"]["payment_methods"].push_back({{"id", 2}, {"name", "ONLINE"}, {"methods", {"teya"}}});
        });
        Json session = backend.enrolledSession(kDevice);
        session["teya_active"] = true;
        KioskHarness kiosk;
        QVERIFY(payForALargePizza(backend, kiosk, session));

        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentMethodsSheet")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("paymentOption:0")), QStringLiteral("Pay by Card")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("paymentOption:1")), QStringLiteral("Pay at Counter")));
        kiosk.screenshot(QStringLiteral("checkout_payment_methods"));
        QVERIFY(tapThen(kiosk, QStringLiteral("paymentOption:1"), [&] { return backend->placedOrders().size() == 1; }));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed")));
        QCOMPARE(backend->placedOrders().first().value("payment_method", 0), 1);
    }

    // A refusing kitchen printer: the order stands, one warning sheet says so, one report goes out.
    void kitchenPrinterRefusing()
    {
        E2eBackend backend;
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        kitchen.setBehaviour(FakeNetworkPrinter::Behaviour::refuse);
        KioskHarness kiosk;
        QVERIFY(orderALargePizza(backend, kiosk, kitchen.port()));

        // The warning shows above the confirmation and closes itself 3 s later.
        QVERIFY(sheetShown(kiosk, QStringLiteral("printerWarningSheet")));
        QVERIFY(kiosk.find(QStringLiteral("orderSuccessScreen")));
        QCOMPARE(itemText(kiosk, QStringLiteral("printerWarningTitle")), QStringLiteral("Kitchen receipt could not be printed"));
        kiosk.screenshot(QStringLiteral("order_confirmation_kitchen_warning"));
        QCOMPARE(kiosk.printers().jobs().size(), size_t(1));
        QTRY_COMPARE(backend->errorReports(QStringLiteral("printer_error")).size(), 1);
        const QString report = QString::fromStdString(backend->errorReports(QStringLiteral("printer_error")).first().value("error_message", ""));
        QVERIFY2(report.startsWith(QStringLiteral("Kitchen Printer Error: Connection refused by 127.0.0.1:")), qPrintable(report));
        QCOMPARE(backend->placedOrders().size(), 1);
    }

    // A spooler that hangs while listing its printers: the order still reaches its confirmation,
    // which says the receipt could not be printed.
    void aHungPrinterListStillConfirmsTheOrder()
    {
        E2eBackend backend;
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        KioskHarness kiosk;
        kiosk.setPrinterTimeLimits(std::chrono::milliseconds(2000), std::chrono::milliseconds(500));
        kiosk.printers().holdLists();
        QVERIFY(orderALargePizza(backend, kiosk, kitchen.port()));

        QVERIFY(sheetShown(kiosk, QStringLiteral("printerWarningSheet")));
        QVERIFY(kiosk.find(QStringLiteral("orderSuccessScreen")));
        QCOMPARE(itemText(kiosk, QStringLiteral("printerWarningTitle")), QStringLiteral("Customer receipt could not be printed"));
        QTRY_COMPARE(backend->errorReports(QStringLiteral("printer_error")).size(), 1);
        QCOMPARE(kitchen.received().size(), 1);
        QVERIFY(kiosk.printers().jobs().empty());
        kiosk.printers().releaseLists();
    }
};

KIOSK_E2E_MAIN(TestOrder)
#include "tst_e2e_order.moc"
