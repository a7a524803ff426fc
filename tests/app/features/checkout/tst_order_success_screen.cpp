/*
 * Checks the page a customer sees after ordering: its texts, its countdown and the printer
 * warnings that can come up over it. confirmation() builds the screen data with an onComplete that
 * counts its calls, and show() pushes it above the first route and hands back the live state.
 * Tests follow that state through its signals, with the kiosk clock sped up so that seconds pass
 * in milliseconds. cleanup() resets the clock, so a scale does not reach the next test.
 */
#include "core/config/kiosk_config.h"
#include "shell/navigator.h"
#include "features/checkout/order_success_screen.h"
#include "core/base/clock.h"
#include "features/checkout/printer_warning_sheet.h"

#include "kiosk_time.h"
#include "touch_view.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTestEventLoop>

#include <memory>
#include <optional>

void qml_register_types_Kiosk();

namespace {

// Names the route at the bottom of the stack, which the page has to return to. The titles below
// must match the application's texts word for word, since they are compared with the sheets that
// the confirmation opens.
const QString kFirstRouteName = QStringLiteral("Home Screen");
const QString kCustomerTitle = QStringLiteral("Customer receipt could not be printed");
const QString kKitchenTitle = QStringLiteral("Kitchen receipt could not be printed");
const QString kStaffMessage = QStringLiteral("Please inform a staff member at the counter.");

}  // namespace

// The order confirmation in the root view, offscreen at the kiosk's portrait size, and the printer
// warning sheet it shows.
class TestOrderSuccessScreen : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> view;
    Navigator* nav = Navigator::instance();
    int completions = 0;
    // When false, onComplete counts but leaves the page open, so that a second tap still has a
    // page to land on.
    bool popOnComplete = true;

    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }
    // The item must be visible already: item() gives null otherwise, and the result is used
    // without a check.
    QString text(const QString& name) const { return item(name)->property("text").toString(); }

    // The check leaves this helper, not the test that called it: the test is marked as failed but
    // goes on with its next line.
    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name));
        touch_view::tapCentre(view.get(), target);
    }

    // Both printer errors are empty by default, so a test that does not pass them gets no warning
    // sheets in its way.
    OrderSuccessScreen confirmation(double total = 12.5, std::optional<QString> customerError = {},
                                    std::optional<QString> kitchenError = {})
    {
        OrderSuccessScreen screen{.orderNumber = QStringLiteral("1042"),
                                  .total = total,
                                  .paymentLabel = QStringLiteral("Pay at Counter"),
                                  .countdownSeconds = 10,
                                  .customerPrintError = std::move(customerError),
                                  .kitchenPrintError = std::move(kitchenError)};
        screen.onComplete = [this](QObject*) -> QCoro::Task<> {
            ++completions;
            if (popOnComplete)
                nav->pop();
            // Makes the lambda a coroutine, as nothing in it is awaited; onComplete has to return
            // a task.
            co_return;
        };
        return screen;
    }

    // Shows the confirmation above the first route; its state, whose ticks have not started yet.
    OrderSuccessScreenState* show(const OrderSuccessScreen& screen)
    {
        // The task would give the route's closing value, which is not needed here, so it is let go
        // on return while the page stays open. The page is looked up right after the push, and
        // null is returned when it is not there, so callers check the result first.
        QCoro::Task<QVariant> shown = nav->pushAboveFirst(screen.route());
        QQuickItem* page = item(QStringLiteral("orderSuccessScreen"));
        return page ? page->findChild<OrderSuccessScreenState*>() : nullptr;
    }

    Navigator::Route standIn(const QString& name) const
    {
        return {name, QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                          + QStringLiteral("/tests/app/features/checkout/FirstRouteStandIn.qml"))};
    }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), name); }

private slots:
    void initTestCase()
    {
        qml_register_types_Kiosk();
        touch_view::loadKioskFonts();
    }

    void init()
    {
        completions = 0;
        popOnComplete = true;
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        nav->replaceAll(standIn(kFirstRouteName));
    }

    void cleanup()
    {
        nav->popToFirst();
        view.reset();
        nav->detach();
        Clock::reset();
    }

    void layoutShowsTheOrder()
    {
        // A total of 0 has to be written out as 0.00 and not left empty.
        OrderSuccessScreenState* state = show(confirmation(0));
        QVERIFY(state);
        QQuickItem* route = item(QStringLiteral("route:Order Confirmed"));
        // The page starts one full offset away and slides in until the offset is 0. Both ends are
        // checked, so a page that appears without sliding would fail.
        QCOMPARE(route->property("slideOffset").toReal(), 1.0);
        QCOMPARE(text(QStringLiteral("orderSuccessNumber")), QStringLiteral("1042"));
        QCOMPARE(text(QStringLiteral("orderSuccessPaymentCaption")), QStringLiteral("PLEASE PAY AT THE COUNTER"));
        QCOMPARE(text(QStringLiteral("orderSuccessTotal")), KioskConfig::currencySymbol() + QStringLiteral("0.00"));
        QCOMPARE(text(QStringLiteral("orderSuccessCountdown")), QStringLiteral("Returning to home in 10 seconds..."));
        QTRY_COMPARE(route->property("slideOffset").toReal(), 0.0);
        screenshot(QStringLiteral("order_success"));

        QCoro::Task<> warning = printer_warning_sheet::show(kCustomerTitle, kStaffMessage);
        QTRY_VERIFY(item(QStringLiteral("printerWarningSheet")));
        QTRY_COMPARE(item(QStringLiteral("printerWarningSheet"))->property("progress").toReal(), 1.0);
        screenshot(QStringLiteral("printer_warning_sheet"));
    }

    // Both labels that name the counter, in different case, mean that money is still due. The card
    // label and an empty one count as paid.
    void paymentCaptionFollowsTheLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("totalCaption");
        QTest::newRow("pay at counter") << "Pay at Counter" << "PLEASE PAY AT THE COUNTER" << "Total Amount Due";
        QTest::newRow("counter in any case") << "CASH AT THE COUNTER" << "PLEASE PAY AT THE COUNTER" << "Total Amount Due";
        QTest::newRow("card: already paid") << "Pay by Card" << "PAYMENT BY CARD" << "Total Paid";
        QTest::newRow("empty label") << "" << "PAYMENT BY CARD" << "Total Paid";
    }

    void paymentCaptionFollowsTheLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, caption);
        QFETCH(QString, totalCaption);
        OrderSuccessScreen screen = confirmation();
        screen.paymentLabel = label;
        // The captions come from the state alone, so no page is shown here.
        OrderSuccessScreenState state;
        state.setScreen(screen);
        QCOMPARE(state.paymentCaption(), caption);
        QCOMPARE(state.totalCaption(), totalCaption);
    }

    // Records what the state reports during one countdown and checks the order: the slide begins
    // at 1, the countdown reaches 0, and the completion comes after that.
    void countdownSlidesAwayThenCompletesOnce()
    {
        // A thousand times faster, the ten seconds pass in about ten milliseconds.
        Clock::setTimeScale(1000);
        OrderSuccessScreenState* state = show(confirmation());
        QVERIFY(state);
        QList<int> seen;
        QString lineAtOne;
        QPointF offsetAtOne;
        // -1 stands for "has not happened", a value that neither the countdown nor the number of
        // completions can take.
        int countdownAtSlide = -1;
        int slides = 0;
        int completionsAtZero = -1;
        // The state is also the context object, so both connections end with the page, which
        // onComplete closes.
        connect(state, &OrderSuccessScreenState::slideOffsetChanged, state, [&] {
            ++slides;
            countdownAtSlide = state->countdown();
            offsetAtOne = state->slideOffset();
        });
        connect(state, &OrderSuccessScreenState::countdownChanged, state, [&] {
            seen.append(state->countdown());
            if (state->countdown() == 1)
                lineAtOne = state->countdownText();
            // Notes how many completions there were when the countdown reached 0. The expected
            // value 0 shows that the page finishes counting before it hands over.
            if (state->countdown() == 0)
                completionsAtZero = completions;
        });

        QTRY_COMPARE(completions, 1);
        // The starting value 10 is missing because changes alone are recorded.
        QCOMPARE(seen, QList<int>({9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
        QCOMPARE(lineAtOne, QStringLiteral("Returning to home in 1 seconds..."));
        // Negative x means that the page leaves to the left.
        QCOMPARE(offsetAtOne, QPointF(-1, 0));
        QCOMPARE(slides, 1);
        QCOMPARE(countdownAtSlide, 1);
        QCOMPARE(completionsAtZero, 0);
        QCOMPARE(nav->depth(), 1);
        QCOMPARE(nav->currentScreenName(), kFirstRouteName);
        // 50 real milliseconds are 50 s of kiosk time at this scale, five whole countdowns in
        // which a second completion would show up.
        QTestEventLoop::instance().enterLoopMSecs(50);
        QCOMPARE(completions, 1);
    }

    void tapOnTheCountdownCompletesAtOnceAndOnlyOnce()
    {
        // Twice as fast: the tap must come before the countdown's end, seconds away, not the half
        // second a loaded machine could take over the look and the tap at twenty times.
        Clock::setTimeScale(2);
        popOnComplete = false;
        OrderSuccessScreenState* state = show(confirmation());
        QVERIFY(state);
        // Waits until three ticks have passed, so the tap meets a countdown that is running. Seven
        // kiosk seconds, 3.5 real ones, are then left for it.
        QTRY_VERIFY(state->countdown() <= 7);
        tap(QStringLiteral("orderSuccessCountdown"));
        QCOMPARE(completions, 1);
        const int stoppedAt = state->countdown();
        QVERIFY(stoppedAt > 0);
        // The page is still open because popOnComplete is off, so this tap reaches it and must not
        // complete a second time.
        tap(QStringLiteral("orderSuccessCountdown"));
        // Past the end of the countdown: the timer stopped with the tap.
        waitKioskTime(std::chrono::seconds(11));
        QCOMPARE(completions, 1);
        QCOMPARE(state->countdown(), stoppedAt);
    }

    // Both printers failed, so two sheets have to follow one another: the kitchen's opens after
    // the customer's has closed. The countdown goes on beneath them, and both are gone before it
    // ends.
    void printWarningsFollowOneAnotherWhileTheCountdownRuns()
    {
        Clock::setTimeScale(10);
        QStringList events;
        QList<int> countdownAtEvent;
        OrderSuccessScreenState* state = nullptr;
        const auto record = [&](const QModelIndex& parent, int first, const QString& sign) {
            Q_UNUSED(parent);
            const QModelIndex row = nav->index(first);
            // The confirmation is a route in the same model, so rows of another kind than a sheet
            // are passed over.
            if (nav->data(row, Navigator::KindRole).toInt() != int(Navigator::Kind::Sheet))
                return;
            events.append(sign + nav->data(row, Navigator::PropertiesRole).toMap().value(QStringLiteral("title")).toString());
            // state is null until show() has returned; -1 would mark a sheet that opened before
            // that.
            countdownAtEvent.append(state ? state->countdown() : -1);
        };
        // Context for the two connections below. The navigator outlives this function, so they
        // have to end here; declared after the lists, this object is destroyed before them.
        QObject listening;
        connect(nav, &Navigator::rowsInserted, &listening, [&](const QModelIndex& parent, int first) { record(parent, first, "+"); });
        // Listens before the removal and not after it, because the row's title can still be read
        // at that point.
        connect(nav, &Navigator::rowsAboutToBeRemoved, &listening, [&](const QModelIndex& parent, int first) { record(parent, first, "-"); });

        state = show(confirmation(12.5, QStringLiteral("Printer not found"), QStringLiteral("Connection refused")));
        QVERIFY(state);
        QTRY_COMPARE(completions, 1);
        QCOMPARE(events, QStringList({"+" + kCustomerTitle, "-" + kCustomerTitle, "+" + kKitchenTitle, "-" + kKitchenTitle}));
        // A lower value at the last event than at the first shows that the sheets did not pause
        // the countdown. The next check has the last sheet gone before 0.
        QVERIFY(countdownAtEvent.first() > countdownAtEvent.last());
        QVERIFY(countdownAtEvent.last() > 0);
    }

    void confirmationLeavesOnlyTheFirstRouteBeneathAndKeepsItDrawn()
    {
        // Collects the values with which the two routes close. Pushing the confirmation closes
        // them without a result, so two empty values are expected.
        QList<QVariant> closedWith;
        const auto awaitClose = [&](Navigator::Route route) -> QCoro::Task<> {
            closedWith.append(co_await nav->push(std::move(route)));
        };
        QCoro::Task<> menu = awaitClose(standIn(QStringLiteral("Menu Screen")));
        QCoro::Task<> cart = awaitClose(standIn(QString()));
        // A route that is fully covered is not drawn. Once this is true, finding the first route
        // again further down shows that the confirmation brought it back.
        QTRY_VERIFY(!item(QStringLiteral("route:") + kFirstRouteName));

        OrderSuccessScreenState* state = show(confirmation());
        QVERIFY(state);
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->data(nav->index(0), Navigator::NameRole).toString(), kFirstRouteName);
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Order Confirmed"));
        QTRY_COMPARE(closedWith, QList<QVariant>({QVariant(), QVariant()}));
        QQuickItem* first = item(QStringLiteral("route:") + kFirstRouteName);
        QVERIFY(first);

        // The tap below waits for the end of the slide, since until then the page does not cover
        // the whole window.
        QTRY_COMPARE(item(QStringLiteral("route:Order Confirmed"))->property("slideOffset").toReal(), 0.0);
        touch_view::tapAt(view.get(), {540, 1880});
        // The first route is drawn again but must not get touches: the tap near the bottom edge
        // has to stop at the confirmation.
        QCOMPARE(first->findChild<QQuickItem*>(QStringLiteral("firstRouteStandIn"))->property("taps").toInt(), 0);
    }

    // The rows cover two rules: what makes a warning a failure, in the title or in the message,
    // and when a banner is cut from the text.
    void printerWarningColourAndMessage_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("title says could not be printed") << kCustomerTitle << kStaffMessage << true << kStaffMessage;
        QTest::newRow("print failed banner taken off") << "Printer" << "❌ PRINT FAILED\n\nPaper out" << true << "Paper out";
        QTest::newRow("receipt banner taken off") << "Printer" << "❌ Receipt printing failed\n\nCover open" << true
                                                  << "Cover open";
        QTest::newRow("failed in any case") << "Printer" << "Printing FAILED twice" << true << "Printing FAILED twice";
        // A banner further inside the text is left alone, together with the blank line after it,
        // but the words still make it a failure.
        QTest::newRow("banner only at the start") << "Printer" << "Low paper ❌ PRINT FAILED\n\n" << true
                                                  << "Low paper ❌ PRINT FAILED\n\n";
        QTest::newRow("anything else is orange") << "Printer busy" << "Try again shortly" << false << "Try again shortly";
    }

    void printerWarningColourAndMessage()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(bool, failure);
        QFETCH(QString, shown);
        // The message comes first here, while the data columns start with the title.
        const PrinterWarningSheet sheet{message, title};
        QCOMPARE(sheet.isFailure(), failure);
        const QVariantMap properties = sheet.route().properties;
        QCOMPARE(properties.value(QStringLiteral("message")).toString(), shown);
        QCOMPARE(properties.value(QStringLiteral("color")).value<QColor>(), QColor(failure ? "#dc2626" : "#f97316"));
    }

    // The sheet closes after its time when it is on top. With another route above it the sheet
    // stays, as closing it then would pull a route from the middle of the stack.
    void printerWarningClosesItselfOnlyOnTop_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::newRow("alone closes after its time") << false;
        QTest::newRow("covered when its time is up stays") << true;
    }

    void printerWarningClosesItselfOnlyOnTop()
    {
        QFETCH(bool, covered);
        Clock::setTimeScale(1000);
        // Shared with the coroutine, which may end after this function (when the test fails).
        const auto closed = std::make_shared<bool>(false);
        const auto showWarning = [closed]() -> QCoro::Task<> {
            QCoro::Task<> shown = printer_warning_sheet::show(kKitchenTitle, kStaffMessage);
            co_await shown;
            *closed = true;
        };
        QCoro::Task<> warning = showWarning();
        // Read before the cover is pushed, while the sheet is on top; afterwards the top route
        // would be the cover.
        const int sheetId = nav->topRouteId();
        // Holds the cover's task until the end of the test in the covered row and stays empty in
        // the other.
        std::optional<QCoro::Task<QVariant>> cover;
        if (covered)
            cover = nav->push(standIn(QStringLiteral("Cover")));
        if (!covered) {
            QTRY_VERIFY(*closed);
        } else {
            // Well past the sheet's time, by a timer that expires after its own.
            waitKioskTime(std::chrono::seconds(10));
            QVERIFY(!*closed);
        }
        // Looks the sheet up by its id, so the result does not depend on which route is on top.
        QCOMPARE(nav->hasRoute(sheetId), covered);
    }
};

// Needs a GUI application, as the tests show a real window.
QTEST_MAIN(TestOrderSuccessScreen)
#include "tst_order_success_screen.moc"
