#include "support/card_provider.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include <QTest>

#include <algorithm>
#include <functional>

namespace {

const QString kDevice = QStringLiteral("E2E-CARD-FAULTS");
const QString kPlaceOrder = QStringLiteral("kiosk/place-order");
using Json = nlohmann::ordered_json;

// The provider's requests (those picked, else all) are cut before they are answered: the provider
// is out of reach while the backend answers.
void cutOff(FakeHttpServer& server, const std::function<bool(const FakeHttpRequest&)>& which = {})
{
    server.injectFault([which](const FakeHttpRequest& request) { return !which || which(request); }, FakeFault::dropped());
}

}  // namespace

// What the card customer reads on the screen after a fault matches what the kiosk then does with
// the payment and its order: nothing promises a send the kiosk will not make, nothing calls a
// payment cancelled that the card machine may have taken, and no idle dialog gives up a terminal
// still waiting for the card.
class TestCardPaymentFaults : public QObject
{
    Q_OBJECT

    // The customer orders a large pizza and chooses "Pay by Card": the provider's payment screen.
    static bool payByCard(E2eBackend& backend, KioskHarness& kiosk, const Json& session)
    {
        return KioskHarness::storeSession(session) && kiosk.start() && kiosk.waitForScreen(QStringLiteral("Home Screen"))
               && orderALargePizza(backend, kiosk) && sheetShown(kiosk, QStringLiteral("paymentMethodsSheet"))
               && tapThen(kiosk, QStringLiteral("paymentOption:0"),
                          [&] { return kiosk.currentScreenName().startsWith(QStringLiteral("Payment - ")); });
    }

    // The terminal waits for the card, then its provider stops answering; the customer presents
    // the card all the same and taps "Cancel Payment". The cancel cannot reach the provider, so
    // the screen says the outcome is not known yet, not that the payment was cancelled; once the
    // provider answers again, the taken payment's order goes in, late. One provider per case: each
    // case runs in a process of its own.
    static void cancelWhileTheProviderCannotSay(const QString& provider)
    {
        CardProvider card;
        QVERIFY(card.listen(provider));
        FakeHttpServer* server = nullptr;
        std::function<bool()> waitingForTheCard;
        std::function<bool()> presentTheCard;
        if (card.dojo) {
            card.dojo->scriptNextSession({{QStringLiteral("InitiateRequested"), {}},
                                          {QStringLiteral("Initiated"), QStringLiteral("PresentCard")},
                                          {QStringLiteral("Captured"), QStringLiteral("Approved"), FakeDojoStep::kWhenMovedOn}});
            server = &card.dojo->server();
            waitingForTheCard = [&] {
                const QStringList ids = card.dojo->sessionIds();
                return !ids.isEmpty() && card.dojo->session(ids.first()).value("status", "") == "Initiated";
            };
            presentTheCard = [&] { return card.dojo->moveOn(card.dojo->sessionIds().first()); };
        } else {
            FakeTeyaPosLink::Timeline timeline = FakeTeyaPosLink::waitingTimeline();
            timeline.steps.append({QStringLiteral("SUCCESSFUL"), QStringLiteral("Captured"), FakeTeyaPosLink::kWhenMovedOn});
            card.teya->posLink().setTimeline(timeline);
            server = &card.teya->apiServer();
            waitingForTheCard = [&] {
                const QStringList ids = card.teya->posLink().paymentRequestIds();
                return !ids.isEmpty() && card.teya->posLink().paymentRequest(ids.first()).value("status", "") == "WAITING_FOR_CARD";
            };
            presentTheCard = [&] { return card.teya->posLink().moveOn(card.teya->posLink().paymentRequestIds().first()); };
        }
        E2eBackend backend;
        const Json session = card.enrolledSession(backend, provider, kDevice);

        KioskHarness kiosk;
        QVERIFY(payByCard(backend, kiosk, session));
        QVERIFY(kiosk.waitFor(QStringLiteral("paymentStepView:presenting")));
        QVERIFY(kiosk.waitUntil(waitingForTheCard));
        cutOff(*server);
        QVERIFY(presentTheCard());
        QCOMPARE(card.charges(), 1);
        QVERIFY(kiosk.tap(QStringLiteral("paymentCancelButton")));

        QQuickItem* failedView = kiosk.waitFor(QStringLiteral("paymentStepView:failed"), 90000);
        QVERIFY(failedView);
        // Teya fades the step in.
        QVERIFY(kiosk.waitUntil([failedView] { return failedView->opacity() == 1.0; }));
        QCOMPARE(itemText(kiosk, QStringLiteral("paymentFailedTitle")), QStringLiteral("Payment Issue"));
        QCOMPARE(itemText(kiosk, QStringLiteral("paymentFailedText")),
                 QStringLiteral("The outcome of your payment is not known yet. If your card was charged, please see a member of staff."));
        QVERIFY(kiosk.find(QStringLiteral("paymentStaffNotice")));
        kiosk.screenshot(QStringLiteral("card_cancel_unconfirmed_") + provider);

        // The provider answers again: the payment it took becomes the order, once. Its customer
        // was sent to staff meanwhile, so its log tells them first that the order came late.
        server->clearFaults();
        QVERIFY(kiosk.tap(QStringLiteral("paymentFailed:close")));
        QVERIFY(kiosk.waitUntil([&] { return backend->placedOrders().size() == 1; }, 60000));
        QCOMPARE(card.charges(), 1);
        QVERIFY(kiosk.waitUntil([&] { return eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_late")); }));
    }

private slots:
    // The card is taken and the order sent, but the connection is cut before the backend gets it:
    // the kiosk cannot tell whether it went in, so it never sends it again and leaves it to staff.
    // The customer is told to see staff about a payment taken, not that the order goes again.
    void placeOrderCutOnItsWay()
    {
        CardProvider card;
        QVERIFY(card.listen(QStringLiteral("dojo")));
        E2eBackend backend;
        const Json session = card.enrolledSession(backend, QStringLiteral("dojo"), kDevice);
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::dropped(), 1);

        // Its order log is looked up for minutes before staff are told: the kiosk runs at twice its
        // pace, which keeps its 30 s idle timer far above a slow step of a loaded machine.
        qputenv("KIOSK_TIME_SCALE", "2");
        KioskHarness kiosk;
        QVERIFY(payByCard(backend, kiosk, session));
        QVERIFY(kiosk.waitFor(QStringLiteral("orderFailedSheet")));
        // The next configuration poll finds the backend: the offline overlay and its notice go.
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("offlineOverlay")) && !kiosk.find(QStringLiteral("onlineNotice")); },
                                30000));
        QVERIFY(sheetShown(kiosk, QStringLiteral("orderFailedSheet")));
        // Dojo's reference of a taken payment is its terminal session.
        const QString reference = card.dojo->sessionIds().first();
        QCOMPARE(itemText(kiosk, QStringLiteral("orderFailedMessage")),
                 QStringLiteral("Your order could not be confirmed.\n\nYour card payment was taken and will not be charged again. "
                                "Please inform a staff member for this order.\n\nPayment reference: ")
                     + reference);
        kiosk.screenshot(QStringLiteral("card_order_cut_left_to_staff"));

        // What the kiosk then does: the order log shows no order for minutes, so staff are told, and
        // the order is never sent again.
        QVERIFY(kiosk.waitUntil([&] { return eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_unconfirmed")); }, 150000));
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QVERIFY(backend->placedOrders().isEmpty());
        QCOMPARE(card.charges(), 1);
    }

    void cancelWhileDojoCannotSay() { cancelWhileTheProviderCannotSay(QStringLiteral("dojo")); }
    void cancelWhileTeyaCannotSay() { cancelWhileTheProviderCannotSay(QStringLiteral("teya")); }

    // Dojo stops answering before the kiosk's first read of the session, while its terminal waits
    // for the card. Left untouched for longer than the idle time and the idle dialog's count-down,
    // the payment screen stays, saying the card machine does not respond; the terminal's payment
    // goes on once Dojo answers again.
    void idleTimeLeavesAWaitingTerminalAlone()
    {
        CardProvider card;
        QVERIFY(card.listen(QStringLiteral("dojo")));
        E2eBackend backend;
        const Json session = card.enrolledSession(backend, QStringLiteral("dojo"), kDevice);
        const auto isRead = [](const FakeHttpRequest& request) {
            return request.method == "GET" && request.path.startsWith(QStringLiteral("/terminal-sessions/"));
        };
        cutOff(card.dojo->server(), isRead);
        const auto reads = [&] {
            const QList<FakeHttpRequest> journal = card.dojo->journal();
            return std::count_if(journal.cbegin(), journal.cend(), isRead);
        };

        // The idle timer's 30 s pass in 10 s.
        qputenv("KIOSK_TIME_SCALE", "3");
        KioskHarness kiosk;
        QVERIFY(payByCard(backend, kiosk, session));
        QVERIFY(kiosk.waitFor(QStringLiteral("paymentOfflineBanner")));
        // Each failed read waits 1 s and 3 s more on the kiosk's clock, and may go out twice: 32 of
        // them are at least 16 reads, 60 s, the idle time and the dialog's count-down.
        QVERIFY(kiosk.waitUntil([&] { return reads() >= 32; }, 120000));

        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("Payment - Dojo Card Terminal"));
        QVERIFY(!kiosk.find(QStringLiteral("inactivityDialog")));
        QVERIFY(kiosk.find(QStringLiteral("paymentStepView:waiting")));
        QCOMPARE(itemText(kiosk, QStringLiteral("paymentOfflineText")),
                 QStringLiteral("Card Machine Not Responding – Payment paused, retrying…"));
        kiosk.screenshot(QStringLiteral("card_idle_terminal_waits"));

        card.dojo->server().clearFaults();
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Order Confirmed"), 60000));
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(card.charges(), 1);
    }
};

KIOSK_E2E_MAIN(TestCardPaymentFaults)
#include "tst_e2e_card_payment_faults.moc"
