/*
 * Cancels a Teya payment at different stages of its life and checks both sides: what the flow
 * shows or closes with, and what status the request has at the fake Teya. The fixture owns the
 * flow, so f.flow.reset() stands for the screen going away. A fault meant for the first creation
 * is injected before f.begin(), because begin() starts the payment at once. The results to tell
 * apart are a confirmed cancel, a capture that came first and counts as an order, and an
 * unconfirmed cancel whose outcome stays unknown.
 */
#include "core/config/kiosk_config.h"
#include "teya_flow_fixture.h"

#include <QTest>

using Step = PaymentTerminal::Step;
using namespace std::chrono_literals;

namespace {

const QString kCreatePath = QStringLiteral("/poslink/v1/payment-requests");
// The trailing slash keeps the creation, whose path ends before it, out of the count of reads.
const QString kReadPrefix = QStringLiteral("/poslink/v1/payment-requests/");

// The three ways a payment is cancelled.
enum class Route { StepView, IdleTimer, TopCancel };

}  // namespace

Q_DECLARE_METATYPE(Route)

class TestTeyaPaymentCancel : public QObject
{
    Q_OBJECT

    TeyaFlowFixture f;

    // Only the idle timer's call is awaited here. After the other two the cancel may still be
    // under way, so callers poll for the result.
    void cancel(Route route)
    {
        switch (route) {
        case Route::StepView:
            f.flow->cancelSession();
            break;
        case Route::IdleTimer:
            awaitTask(f.flow->cancelPayment());
            break;
        case Route::TopCancel:
            f.flow->closeFailed();
            break;
        }
    }

    // Waits until the terminal shows the payment to the customer.
    void waitForPresenting()
    {
        // The step alone would not show that the status reads are running, so two reads are asked
        // for as well.
        QTRY_VERIFY(f.t.teya->posLink().requestsTo(kReadPrefix).size() >= 2 && f.flow->step() == Step::Presenting);
    }

    static void routes()
    {
        QTest::addColumn<Route>("route");
        QTest::newRow("the step view's cancel") << Route::StepView;
        QTest::newRow("the idle timer's cancel") << Route::IdleTimer;
        QTest::newRow("the top cancel") << Route::TopCancel;
    }

    // The top cancel skips the failure view: it closes with success false alone, and the flow
    // still reports cancelling() at that point. The other two routes stop at Failed first and
    // close with autoHome once the countdown ends.
    void expectCancelled(Route route)
    {
        TeyaPaymentFlow& flow = *f.flow;
        if (route == Route::TopCancel) {
            QTRY_VERIFY(f.closed);
            QCOMPARE(*f.closed, QVariantMap({{"success", false}}));
            QVERIFY(flow.cancelling());
            return;
        }
        QTRY_COMPARE(flow.step(), Step::Failed);
        QCOMPARE(flow.errorMessage(), QStringLiteral("Payment was cancelled."));
        QVERIFY(!flow.outcomeUncertain());
        // Both routes show the same message, but only the step view's cancel is marked as
        // requested; the idle timer's is not.
        QCOMPARE(flow.cancelRequested(), route == Route::StepView);
        // The failure view counts down to the cart.
        QTRY_VERIFY_WITH_TIMEOUT(f.closed, TeyaFlowFixture::kRoomMs);
        QCOMPARE(*f.closed, QVariantMap({{"success", false}, {"autoHome", true}}));
    }

private slots:
    void initTestCase() { f.initTestCase(); }
    void init() { QVERIFY(f.setUp()); }
    void cleanup() { f.tearDown(); }

    void cancelledByEachRoute_data() { routes(); }

    void cancelledByEachRoute()
    {
        QFETCH(Route, route);
        f.begin(FakeTeyaPosLink::waitingTimeline());
        waitForPresenting();

        cancel(route);

        expectCancelled(route);
        QCOMPARE(f.statusAtTeya(f.onlyRequestId()), QStringLiteral("CANCELLED"));
        QCOMPARE(f.cancelsSent(), 1);
        QVERIFY(!f.capture);
        // Gone, the screen sends no second cancel.
        f.flow.reset();
        // Waiting runs the event loop, so a second cancel sent when the flow was destroyed would
        // have time to reach the fake and raise the count.
        QTest::qWait(20);
        QCOMPARE(f.cancelsSent(), 1);
    }

    void captureAtTheMomentOfCancelIsAPlacedOrder_data() { routes(); }

    void captureAtTheMomentOfCancelIsAPlacedOrder()
    {
        QFETCH(Route, route);
        FakeTeyaPosLink::Timeline timeline = FakeTeyaPosLink::waitingTimeline();
        // The fake takes the money just as the cancel arrives. By every route the flow must then
        // hand over the capture and end in Success, and must not close as cancelled, or a paid
        // customer would lose the order.
        timeline.capturedAtCancel = true;
        TeyaPaymentFlow& flow = f.begin(timeline);
        waitForPresenting();

        cancel(route);

        QTRY_VERIFY(f.capture);
        QCOMPARE(f.capture->reference, f.onlyRequestId());
        QCOMPARE(flow.step(), Step::Success);
        QVERIFY(!f.closed);
    }

    void cancelDuringCreationCancelsTheRequestOnArrival_data() { routes(); }

    void cancelDuringCreationCancelsTheRequestOnArrival()
    {
        QFETCH(Route, route);
        // The delay applies to one creation and leaves time to cancel before its answer is back.
        // The Connecting check below proves that the cancel really falls in that gap.
        f.t.teya->apiServer().injectFault(kCreatePath, FakeFault::delayed(50ms), 1);
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::waitingTimeline());
        QCOMPARE(flow.step(), Step::Connecting);

        cancel(route);

        // At the moment of cancelling the flow has no request id yet, so the cancel can reach Teya
        // only after the creation is answered. The screen must still end as with any other cancel.
        expectCancelled(route);
        QCOMPARE(f.requestIds().size(), 1);
        QCOMPARE(f.statusAtTeya(f.onlyRequestId()), QStringLiteral("CANCELLED"));
    }

    void screenGoneDuringCreation()
    {
        f.t.teya->apiServer().injectFault(kCreatePath, FakeFault::delayed(50ms), 1);
        f.begin(FakeTeyaPosLink::waitingTimeline());

        // The flow is destroyed while its creation is in flight, so the cancel has to be sent
        // without it. The checks therefore poll the fake and touch no flow.
        f.flow.reset();

        QTRY_COMPARE(f.requestIds().size(), 1);
        QTRY_COMPARE(f.statusAtTeya(f.onlyRequestId()), QStringLiteral("CANCELLED"));
    }

    void screenGoneBeforeAnOutcomeCancelsTheRequest()
    {
        f.begin(FakeTeyaPosLink::waitingTimeline());
        waitForPresenting();

        // Destroying the flow is the only cancel here: without it the terminal would go on asking
        // for a card for a screen that no longer exists.
        f.flow.reset();

        QTRY_COMPARE(f.statusAtTeya(f.onlyRequestId()), QStringLiteral("CANCELLED"));
    }

    void screenGoneAfterAnOutcomeSendsNoCancel()
    {
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::declinedTimeline());
        QTRY_COMPARE(flow.step(), Step::Failed);

        // The payment is already declined, so neither this call nor the destruction after it may
        // send anything to Teya.
        flow.cancelSession();
        f.flow.reset();
        QTest::qWait(20);

        QCOMPARE(f.cancelsSent(), 0);
    }

    void cancelAfterTheCaptureChangesNothing()
    {
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::paidTimeline());
        QTRY_COMPARE(flow.step(), Step::Success);

        // These calls may come before the capture has been handed over, which is why the capture
        // is awaited only afterwards. Neither may stop it, close the screen or send a cancel.
        flow.cancelSession();
        flow.closeFailed();

        QTRY_VERIFY(f.capture);
        QCOMPARE(flow.step(), Step::Success);
        QVERIFY(!f.closed);
        QCOMPARE(f.cancelsSent(), 0);
    }

    void cancelTeyaNeverConfirmsIsUncertain()
    {
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::waitingTimeline());
        waitForPresenting();
        const QString id = f.onlyRequestId();
        // The cancel is refused and the terminal goes on waiting.
        f.t.teya->apiServer().injectFault(QStringLiteral("/poslink/v2/payment-requests/"),
                                          FakeFault::answer(FakeHttpReply::json(503, {})));

        // The same call does two things in this test. Here, with the payment running, it starts a
        // cancel; the second call, from the failure view, closes at once, so f.closed is checked
        // without waiting.
        flow.closeFailed();

        // Not back to the cart without a word: the staff notice first, as the other cancels show it.
        QTRY_COMPARE_WITH_TIMEOUT(flow.step(), Step::Failed, TeyaFlowFixture::kRoomMs);
        QVERIFY(flow.outcomeUncertain());
        // The card may have been taken meanwhile: not "cancelled".
        QCOMPARE(flow.errorMessage(), PaymentTerminal::unconfirmedCancelText());
        QVERIFY(!f.closed);
        flow.closeFailed();
        QVERIFY(f.closed);
        // An uncertain close carries the request's id as its reference, so the payment can still
        // be looked up at Teya.
        QCOMPARE(*f.closed, QVariantMap({{"success", false}, {"outcomeUncertain", true}, {"reference", id}}));
    }

    void reconnectFollowsTheRequestWhoseAnswerWasLost()
    {
        // The request reaches the terminal, its answer never comes back: Teya seems out of reach,
        // and the creation goes again under its key.
        f.t.teya->apiServer().injectFault(kCreatePath, FakeFault::answerLost(), 1);
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::paidTimeline());
        // Teya being unreachable is kept apart from the kiosk being offline: the first is set here
        // while internetOffline() stays false.
        QTRY_VERIFY(flow.providerUnreachable());
        QCOMPARE(flow.step(), Step::Connecting);
        QCOMPARE(f.requestIds().size(), 1);
        QVERIFY(!KioskConfig::internetOffline());

        QTRY_VERIFY(f.capture);
        QCOMPARE(f.requestIds().size(), 1);
        QCOMPARE(f.capture->reference, f.onlyRequestId());
        // Two creations were sent but one request exists: the repeat under the same key gave back
        // the first request, so the customer is not charged twice.
        QCOMPARE(f.creationsSent(), 2);
    }

    void reconnectAfterACreationThatNeverArrived()
    {
        f.t.teya->apiServer().injectFault(kCreatePath, FakeFault::stalled(), 1);
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::paidTimeline());
        QTRY_VERIFY(flow.providerUnreachable());
        // A stalled creation leaves no request at Teya, unlike a lost answer, so the request seen
        // at the end comes from a later try.
        QVERIFY(f.requestIds().isEmpty());

        // Back online twice in a row: still one creation at a time.
        KioskConfig::setInternetOffline(false);
        KioskConfig::setInternetOffline(true);
        KioskConfig::setInternetOffline(false);

        QTRY_VERIFY(f.capture);
        QCOMPARE(f.requestIds().size(), 1);
        QCOMPARE(flow.step(), Step::Success);
    }

    void cancelWhileOfflineFindsTheLostRequest_data()
    {
        QTest::addColumn<bool>("topCancel");
        QTest::addColumn<bool>("teyaReachable");
        QTest::newRow("Cancel Payment: Teya gives the request back") << false << true;
        QTest::newRow("Cancel Payment: Teya still out of reach") << false << false;
        QTest::newRow("the top Cancel: Teya gives the request back") << true << true;
        QTest::newRow("the top Cancel: Teya still out of reach") << true << false;
    }

    // Cancelled while Teya is out of reach, a request whose creation's answer was lost is looked for
    // under its key: cancelled when Teya gives it back, else its outcome is unknown and the screen
    // says so (the staff notice), whichever cancel was used.
    void cancelWhileOfflineFindsTheLostRequest()
    {
        QFETCH(bool, topCancel);
        QFETCH(bool, teyaReachable);
        f.t.teya->apiServer().injectFault(kCreatePath, FakeFault::answerLost(), 1);
        TeyaPaymentFlow& flow = f.begin(FakeTeyaPosLink::waitingTimeline());
        QTRY_VERIFY(flow.providerUnreachable());
        // The lookup is the creation sent again under its key, so stalling the create path once
        // more keeps Teya from giving the request back.
        if (!teyaReachable)
            f.t.teya->apiServer().injectFault(kCreatePath, FakeFault::stalled(), 1);

        if (topCancel)
            flow.cancelAndClose();
        else
            flow.cancelSession();

        QTRY_VERIFY(flow.step() == Step::Failed || f.closed);
        QCOMPARE(f.requestIds().size(), 1);
        // The first creation did arrive, so the request exists in both cases. With Teya out of
        // reach no cancel gets to it and it stays NEW.
        QCOMPARE(f.statusAtTeya(f.onlyRequestId()), teyaReachable ? QStringLiteral("CANCELLED") : QStringLiteral("NEW"));
        // Only this pairing closes straight away. The top Cancel with Teya out of reach, for
        // example, stops at Failed with outcomeUncertain() true and the unconfirmed text.
        if (topCancel && teyaReachable) {
            QCOMPARE(*f.closed, QVariantMap({{"success", false}}));
            return;
        }
        QVERIFY(!f.closed);
        QCOMPARE(flow.errorMessage(), teyaReachable ? QStringLiteral("Payment was cancelled.") : PaymentTerminal::unconfirmedCancelText());
        QCOMPARE(flow.outcomeUncertain(), !teyaReachable);
    }
};

QTEST_GUILESS_MAIN(TestTeyaPaymentCancel)
#include "tst_teya_payment_cancel.moc"
