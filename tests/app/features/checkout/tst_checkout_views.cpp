/*
 * Shows the checkout's sheets in a real window and operates them by touch. A test starts a
 * coroutine that opens a sheet and stores its answer in a member, waits until the sheet has faded
 * in, taps a button and then polls the member. CartStandIn supplies the processing flag that the
 * buttons obey. init() puts a plain first route beneath the sheets, and cleanup() closes what is
 * left open before the window goes away.
 */
#include "shell/navigator.h"
#include "features/cart/cart_sheets.h"
#include "features/checkout/checkout_sheets.h"

#include "await_task.h"
#include "touch_view.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <memory>
#include <optional>

// Registers the QML types of the Kiosk module. The function comes from the module's generated code
// and has no header here, so it is declared by hand.
void qml_register_types_Kiosk();

// What the checkout's sheets read of the cart.
class CartStandIn : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isProcessing MEMBER isProcessing NOTIFY changed)

public:
    // The sheets read it by its property name. Assigning the member from C++ does not emit
    // changed(), so a new value counts from the next time a sheet reads it.
    bool isProcessing = false;

signals:
    void changed();
};

// The checkout's sheets and dialogs in the root view, offscreen: their texts, their buttons and the
// processing guard, as a finger meets them.
class TestCheckoutViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> view;
    CartStandIn cart;
    Navigator* nav = Navigator::instance();
    // What the sheets closed with; members, so that a sheet closed after a failed case writes
    // nothing that is gone.
    std::optional<QString> answer;
    // The outer optional tells whether the sheet has closed, the inner one whether a route was
    // picked. Closing without a choice gives an outer value that holds an empty inner one.
    std::optional<std::optional<PaymentRoute>> chosen;

    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }

    // True means that the item was visible and got the tap, not that it reacted. The tests on the
    // processing guard rely on this difference.
    bool tap(const QString& name)
    {
        QQuickItem* target = item(name);
        if (!target)
            return false;
        touch_view::tapCentre(view.get(), target);
        return true;
    }

    // Waits until the route's view is shown and, for a sheet, has faded in.
    bool shown(const QString& name)
    {
        if (!QTest::qWaitFor([&] { return item(name) != nullptr; }))
            return false;
        // This local is the route's item and hides the window member of the same name. Routes
        // without a "progress" property do not fade and count as shown at once; for the others a
        // tap during the fade could miss.
        QQuickItem* view = item(name);
        return !view->property("progress").isValid()
               || QTest::qWaitFor([view] { return view->property("progress").toReal() == 1.0; });
    }

    // Two taps on one spot close together make a double tap, which a button does not take as a tap.
    static void waitOutDoubleTap()
    {
        QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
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
        // The members live as long as the test object, so answers from the test before have to be
        // cleared or they would pass for new ones.
        cart.isProcessing = false;
        answer.reset();
        chosen.reset();
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        nav->replaceAll({QStringLiteral("Cart"), QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                                                    + QStringLiteral("/tests/app/features/checkout/FirstRouteStandIn.qml"))});
    }

    void cleanup()
    {
        // Closing the routes comes first, so that an open sheet ends while the window and the cart
        // still exist. The navigator is detached last, after the window.
        nav->popToFirst();
        view.reset();
        nav->detach();
    }

    // "Ok" waits while a payment step runs; "Cancel" never does.
    void allergyQuestion_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");

        QTest::newRow("Ok") << QStringLiteral("allergiesOk") << QStringLiteral("ok");
        QTest::newRow("Cancel") << QStringLiteral("allergiesCancel") << QStringLiteral("cancel");
    }

    void allergyQuestion()
    {
        QFETCH(QString, button);
        QFETCH(QString, expected);
        const auto ask = [this]() -> QCoro::Task<> { answer = co_await cart_sheets::askAllergies(&cart); };
        QCoro::Task<> asking = ask();
        QVERIFY(shown(QStringLiteral("allergiesSheet")));
        screenshot(QStringLiteral("checkout_allergies_sheet"));

        cart.isProcessing = true;
        QVERIFY(tap(button));
        // The "Ok" row got its first tap while processing: there must be no answer and the sheet
        // must still stand. Once the flag is cleared the same button works. The "Cancel" row skips
        // this, as its one tap has to count despite the flag.
        if (expected == QLatin1String("ok")) {
            QVERIFY(!answer);
            QVERIFY(item(QStringLiteral("allergiesSheet")));
            cart.isProcessing = false;
            waitOutDoubleTap();
            QVERIFY(tap(button));
        }
        QTRY_COMPARE(answer, std::optional(expected));
    }

    // Neither button acts while a payment step runs, and a tap outside does not close it.
    void cancelConfirmation()
    {
        const auto ask = [this]() -> QCoro::Task<> { answer = co_await cart_sheets::confirmCancel(&cart); };
        QCoro::Task<> asking = ask();
        QVERIFY(shown(QStringLiteral("allergyWarningDialog")));
        screenshot(QStringLiteral("checkout_cancel_confirmation"));

        // A point near the corner, outside the dialog. What it did is checked further down,
        // together with the two guarded taps.
        touch_view::tapAt(view.get(), {40, 40});
        cart.isProcessing = true;
        QVERIFY(tap(QStringLiteral("allergyWarningCancel")));
        waitOutDoubleTap();
        QVERIFY(tap(QStringLiteral("allergyWarningContinue")));
        // Three taps have gone by without an answer: one outside, and one on each button while
        // processing.
        QVERIFY(!answer);
        cart.isProcessing = false;
        waitOutDoubleTap();
        QVERIFY(tap(QStringLiteral("allergyWarningCancel")));
        QTRY_COMPARE(answer, std::optional(QStringLiteral("cancel")));
    }

    void paymentMethods()
    {
        const auto choose = [this]() -> QCoro::Task<> {
            const QList<PaymentRoute> routes{PaymentRoute::Dojo, PaymentRoute::Counter};
            chosen = co_await checkout_sheets::choosePaymentRoute(routes);
        };
        QCoro::Task<> choosing = choose();
        QVERIFY(shown(QStringLiteral("paymentMethodsSheet")));
        QVERIFY(touch_view::visibleItem(item(QStringLiteral("paymentOption:0")), QStringLiteral("paymentOption:0")));
        screenshot(QStringLiteral("checkout_payment_methods_sheet"));
        QVERIFY(tap(QStringLiteral("paymentMethodsClose")));
        QTRY_VERIFY(chosen.has_value());
        QVERIFY(!chosen->has_value());

        // Cleared so that the check below sees the second sheet's answer and not the one left from
        // closing the first.
        chosen.reset();
        QCoro::Task<> choosingAgain = choose();
        QVERIFY(shown(QStringLiteral("paymentMethodsSheet")));
        // Options are numbered in the order of the routes passed in, so 1 is the counter.
        QVERIFY(tap(QStringLiteral("paymentOption:1")));
        QTRY_VERIFY(chosen.has_value());
        QCOMPARE(*chosen, std::optional(PaymentRoute::Counter));
    }

    // The progress dialog ignores taps; the failure sheet and the dialog close with their button.
    void progressAndFailures()
    {
        // Keeps the route's id, because the dialog has no button for the customer: the code that
        // opened it also closes it, by this id.
        const int progress = checkout_sheets::showOrderProgress();
        QVERIFY(shown(QStringLiteral("orderProgressDialog")));
        screenshot(QStringLiteral("checkout_order_progress"));
        touch_view::tapAt(view.get(), {40, 40});
        QVERIFY(item(QStringLiteral("orderProgressDialog")));
        QVERIFY(nav->popRoute(progress));

        checkout_sheets::showOrderFailed(QStringLiteral("Order was not assigned a number. Please contact staff."));
        QVERIFY(shown(QStringLiteral("orderFailedSheet")));
        QCOMPARE(item(QStringLiteral("orderFailedMessage"))->property("text").toString(),
                 QStringLiteral("Order was not assigned a number. Please contact staff."));
        screenshot(QStringLiteral("checkout_order_failed"));
        QVERIFY(tap(QStringLiteral("orderFailedDismiss")));
        QTRY_VERIFY(!item(QStringLiteral("orderFailedSheet")));

        checkout_sheets::showLogError(QStringLiteral("Log store is down."));
        QVERIFY(shown(QStringLiteral("messageDialog")));
        QCOMPARE(item(QStringLiteral("messageDialogTitle"))->property("text").toString(), QStringLiteral("Log Error"));
        screenshot(QStringLiteral("checkout_log_error"));
        QVERIFY(tap(QStringLiteral("messageDialogButton")));
        // Back to the first route alone, which shows that neither the progress dialog nor the
        // failure sheet was left beneath.
        QTRY_COMPARE(nav->depth(), 1);
    }
};

// Needs a GUI application for the window and the fonts.
QTEST_MAIN(TestCheckoutViews)
#include "tst_checkout_views.moc"
