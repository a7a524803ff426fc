#include "support/card_provider.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "escpos_decoder.h"
#include "fake_network_printer.h"

#include <QDateTime>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-CARD-DEVICE");
using Json = nlohmann::ordered_json;

}  // namespace

// A customer pays by card on each provider's terminal, from the cart to the confirmation, on a kiosk
// set up as staff leave it: the terminal takes the payment, the order goes in once, as a card order,
// and the receipt prints.
class TestCardPayment : public QObject
{
    Q_OBJECT

    // One provider per case: each case runs in a process of its own, so nothing of one provider's
    // set-up stays in the app for the next.
    static void paysByCard(const QString& provider)
    {
        CardProvider card;
        QVERIFY(card.listen(provider));
        E2eBackend backend;
        Json session = card.enrolledSession(backend, provider, kDevice);

        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(session));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentMethodsSheet")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("paymentOption:0")), QStringLiteral("Pay by Card")));
        QVERIFY(tapThen(kiosk, QStringLiteral("paymentOption:0"),
                        [&] { return kiosk.currentScreenName().startsWith(QStringLiteral("Payment - ")); }));
        QVERIFY(kiosk.waitFor(QStringLiteral("paymentStepView:success")));

        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed")));
        QCOMPARE(itemText(kiosk, QStringLiteral("orderSuccessPaymentCaption")), QStringLiteral("PAYMENT BY CARD"));
        kiosk.screenshot(QStringLiteral("card_payment_confirmed_") + provider);
        QCOMPARE(card.charges(), 1);
        const QList<Json> orders = backend->placedOrders();
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].value("payment_method", 0), 2);

        QVERIFY(kiosk.waitUntil([&] { return !kiosk.printers().jobs().empty(); }));
        const std::vector<FakePrinterSystem::Job> jobs = kiosk.printers().jobs();
        const QString receipt = decodeEscPosToText(jobs[0].bytes);
        QVERIFY2(receipt.contains(QStringLiteral("1001")) && receipt.contains(QStringLiteral("Margherita")), qPrintable(receipt));
    }

private slots:
    void paysByCardOnDojo() { paysByCard(QStringLiteral("dojo")); }
    void paysByCardOnTeya() { paysByCard(QStringLiteral("teya")); }
    void paysByCardOnWorldpay() { paysByCard(QStringLiteral("worldpay")); }

    // A kiosk stopped after its terminal took the card and before the order went in: started again,
    // it places that order once and the kitchen gets its ticket, with nobody at the screen.
    void captureLeftByAStoppedKioskIsPlacedAtTheStart()
    {
        E2eBackend backend;
        FakeNetworkPrinter kitchen;
        QVERIFY(kitchen.listen());
        Json session = backend.enrolledSession(kDevice);
        session["printer"] = {{"ip", "127.0.0.1"}, {"port", std::to_string(kitchen.port())}, {"enabled", true}};
        session["payment_journal"] = Json::array(
            {{{"id", "stopped-1"},
              {"provider", "worldpay"},
              {"test_mode", false},
              {"created_at", QDateTime::currentMSecsSinceEpoch()},
              {"order_log_id", nullptr},
              {"amount", 1049},
              {"currency", "GBP"},
              {"reference", ""},
              {"terminal", Json::object()},
              {"provider_ids", Json::object()},
              {"captured_reference", "WP-STOPPED-1"},
              {"customer_receipt", nullptr},
              {"capture_logged", false},
              {"placement_tried", false},
              {"reported", false},
              {"payment_label", "Pay by Card"},
              {"order", {{"order_type", 1}, {"payment_method", 2}, {"total", 10.49}, {"subtotal", 10.49},
                         {"items", Json::array({{{"item_type", 1}, {"id", 101}, {"item_name", "Margherita"}, {"quantity", 1}}})}}},
              {"receipt", {{"order_type", 1}, {"payment_label", "Pay by Card"}, {"subtotal", 10.49}, {"total", 10.49}}}}});

        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(session));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(kiosk.waitUntil([&] { return kitchen.received().size() == 1; }));

        const QList<Json> orders = backend->placedOrders();
        QCOMPARE(orders.size(), 1);
        QCOMPARE(orders[0].value("total", 0.0), 10.49);
        QCOMPARE(orders[0].value("order_log_id", 0), 1);
        const QString ticket = decodeEscPosToText(kitchen.received().first());
        QVERIFY2(ticket.contains(QStringLiteral("KITCHEN ORDER")) && ticket.contains(QStringLiteral("1001")), qPrintable(ticket));
        QVERIFY(kiosk.waitUntil([] { return !KioskHarness::storedState()["session"].contains("payment_journal"); }));
        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("Home Screen"));
    }
};

KIOSK_E2E_MAIN(TestCardPayment)
#include "tst_e2e_card_payment.moc"
