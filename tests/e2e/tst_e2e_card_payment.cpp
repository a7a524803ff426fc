#include "support/card_provider.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "escpos_decoder.h"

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
        backend->editConfig([&](Json& config) { card.configure(provider, config); });
        Json session = backend.enrolledSession(kDevice);
        card.setUp(session);

        kioskTimeAtItsOwnPace();
        KioskHarness kiosk;
        QVERIFY(KioskHarness::storeSession(session));
        QVERIFY(kiosk.start());
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
        QVERIFY(orderALargePizza(backend, kiosk));
        QVERIFY(sheetShown(kiosk, QStringLiteral("paymentMethodsSheet")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("paymentOption:0")), QStringLiteral("Pay by Card")));
        QVERIFY(tapThen(kiosk, QStringLiteral("paymentOption:0"),
                        [&] { return kiosk.currentScreenName().startsWith(QStringLiteral("Payment - ")); }));
        QVERIFY(kiosk.waitFor(QStringLiteral("paymentStepView:success"), 30000));

        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed"), 30000));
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
};

KIOSK_E2E_MAIN(TestCardPayment)
#include "tst_e2e_card_payment.moc"
