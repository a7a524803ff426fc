/*
 * Drives the card payment screen through a scripted terminal and checks what the customer would
 * see, item by item and by object name. Each case gets a new root view with a cart route at the
 * bottom. open() pushes the payment screen over it and starts a payment, then the case moves the
 * terminal to a step and polls the view until it catches up. The navigator and KioskConfig are
 * shared by the whole process, so init() and cleanup() set them up again for each case. The test
 * owns the terminal and the screen gets a raw pointer to it, which fixes the order of teardown.
 */
#include "core/config/kiosk_config.h"
#include "features/checkout/payment_screen.h"
#include "shell/navigator.h"

#include "scripted_payment_terminal.h"
#include "touch_view.h"

#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Json = nlohmann::ordered_json;

void qml_register_types_Kiosk();

// The card payment screen in the root view, offscreen, on a scripted terminal: the step view each
// step shows with its texts and buttons, the header, the offline banner, the Worldpay prompt view,
// and a screenshot of each.
class TestPaymentViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickView> view;
    std::unique_ptr<ScriptedPaymentTerminal> terminal;
    Navigator* nav = Navigator::instance();

    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }

    // A missing item reads as an empty string, so QTRY_COMPARE can keep polling text() while the
    // step view is still on its way in.
    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // Polls for up to the 5 seconds that qWaitFor allows by default, because a step change on the
    // terminal need not reach the view in the same call. "failed" looks for the item
    // "paymentStepView:failed".
    bool showing(const QString& stepView) { return QTest::qWaitFor([&] { return item(QStringLiteral("paymentStepView:") + stepView); }); }

    // Returns once the payment screen is visible. A QVERIFY that fails in here marks the case as
    // failed but leaves only this helper, so the caller's next lines still run.
    void open(const QString& provider)
    {
        terminal = std::make_unique<ScriptedPaymentTerminal>(provider);
        // The amount is given twice: the screen gets the finished text "12.50" with its symbol,
        // the terminal gets 1250 minor units and a currency code. Change both together, or they no
        // longer describe one payment.
        const PaymentScreen screen{.terminal = terminal.get(), .currencySymbol = QStringLiteral("£"), .amountText = QStringLiteral("12.50")};
        nav->push(screen.route());
        terminal->start({.amountMinor = 1250, .currencyCode = QStringLiteral("GBP")});
        QVERIFY(QTest::qWaitFor([&] { return item(QStringLiteral("paymentScreen")) != nullptr; }));
    }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), name); }

private slots:
    void initTestCase()
    {
        // Has to come before the first view is made: QML that uses these types cannot load until
        // they are registered.
        qml_register_types_Kiosk();
        touch_view::loadKioskFonts();
    }

    void init()
    {
        // Turns a warning that names a QML file and a position in it into a failure. Qt Test does
        // not keep the setting beyond the test, hence init() and not initTestCase().
        QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml:")));
        KioskConfig::initialize({{"kiosk", {{"currency_symbol", "£"}, {"is_test_payment_enabled", true}}}});
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        // The bottom route that cleanup() pops back to. Its path is built from the
        // KIOSK_SOURCE_DIR environment variable, so that has to be set when the test runs.
        nav->replaceAll({QStringLiteral("Cart"), QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                                                    + QStringLiteral("/tests/app/features/checkout/FirstRouteStandIn.qml"))});
    }

    // The order matters: the payment screen is popped first and gets 50 ms of event processing to
    // go away, and only then is the terminal it points at destroyed. The view follows, and then
    // the navigator, which outlives both, is detached.
    void cleanup()
    {
        nav->popToFirst();
        QTest::qWait(50);
        terminal.reset();
        view.reset();
        nav->detach();
        // The offline rows of stepViews() leave this process-wide flag on, and it would carry over
        // into the next case.
        KioskConfig::setInternetOffline(false);
    }

    // The step column picks the terminal call in stepViews(), while stepView is the view expected
    // from it. They differ where outcomes share a view: declined, cancelled and uncertain all lead
    // to "failed" and are told apart by title or text.
    void stepViews_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("stepView");
        QTest::addColumn<QString>("textItem");
        QTest::addColumn<QString>("expected");

        QTest::newRow("dojo waiting") << "dojo" << "waiting" << "waiting" << "paymentStepMessage" << "Sending Payment...";
        QTest::newRow("dojo presenting") << "dojo" << "presenting" << "presenting" << "paymentPresentTitle" << "Place Your Card";
        QTest::newRow("dojo processing") << "dojo" << "processing" << "processing" << "paymentStepMessage" << "Processing...";
        QTest::newRow("dojo success") << "dojo" << "success" << "success" << "paymentSuccessTitle" << "Payment Successful!";
        QTest::newRow("dojo declined") << "dojo" << "declined" << "failed" << "paymentFailedTitle" << "Payment Failed";
        QTest::newRow("dojo cancelled") << "dojo" << "cancelled" << "failed" << "paymentFailedTitle" << "Payment Cancelled";
        QTest::newRow("dojo uncertain") << "dojo" << "uncertain" << "failed" << "paymentFailedTitle" << "Payment Issue";
        QTest::newRow("teya presenting") << "teya" << "presenting" << "presenting" << "paymentPresentTitle" << "Place Your Card";
        QTest::newRow("teya connecting") << "teya" << "connecting" << "connecting" << "paymentStepMessage" << "Connecting...";
        QTest::newRow("worldpay waiting") << "worldpay" << "waiting" << "waiting" << "paymentStepMessage" << "Sending payment to terminal...";
        QTest::newRow("worldpay presenting") << "worldpay" << "presenting" << "presenting" << "paymentPresentTitle" << "Present Your Card";
        QTest::newRow("worldpay processing") << "worldpay" << "processing" << "processing" << "paymentStepMessage" << "Processing payment...";
        QTest::newRow("worldpay refresh") << "worldpay" << "refresh" << "refresh" << "paymentStepMessage" << "Refreshing terminal token...";
        QTest::newRow("worldpay success") << "worldpay" << "success" << "success" << "paymentSuccessTitle" << "Payment Approved!";
        QTest::newRow("worldpay declined") << "worldpay" << "declined" << "failed" << "paymentFailedText" << "Card declined.";
        QTest::newRow("worldpay uncertain") << "worldpay" << "uncertain" << "failed" << "paymentFailedTitle" << "Payment Issue";
        // Being offline does not replace the step view: the banner joins the step the payment had
        // reached. stepViews() moves dojo to presenting before it goes offline and leaves worldpay
        // where start() put it, hence two different views.
        QTest::newRow("dojo offline") << "dojo" << "offline" << "presenting" << "paymentOfflineText" << "No Internet – Payment paused, retrying…";
        QTest::newRow("worldpay offline") << "worldpay" << "offline" << "waiting" << "paymentOfflineText" << "No Internet – Please wait, do not cancel…";
        // Only the provider is out of reach: the banner names the card machine, not the kiosk's connection.
        QTest::newRow("teya provider unreachable") << "teya" << "unreachable" << "waiting" << "paymentOfflineText"
                                                   << "Card Machine Not Responding – Payment paused, retrying…";
    }

    void stepViews()
    {
        QFETCH(QString, provider);
        QFETCH(QString, step);
        QFETCH(QString, stepView);
        QFETCH(QString, textItem);
        QFETCH(QString, expected);
        open(provider);
        // "waiting" has no branch, because that is where start() leaves the payment.
        if (step == QLatin1String("connecting"))
            terminal->connecting();
        else if (step == QLatin1String("presenting"))
            terminal->present();
        else if (step == QLatin1String("processing"))
            terminal->process();
        else if (step == QLatin1String("refresh"))
            terminal->setRefreshing(true);
        else if (step == QLatin1String("success"))
            terminal->approve(QStringLiteral("REF"));
        else if (step == QLatin1String("declined"))
            terminal->decline(QStringLiteral("Card declined."));
        else if (step == QLatin1String("cancelled"))
            terminal->cancelSession();
        else if (step == QLatin1String("uncertain"))
            terminal->decline(QStringLiteral("The terminal stopped answering."), true);
        else if (step == QLatin1String("unreachable"))
            terminal->setProviderUnreachable(true);
        else if (step == QLatin1String("offline")) {
            if (provider == QLatin1String("dojo"))
                terminal->present();
            KioskConfig::setInternetOffline(true);
        }
        QVERIFY(showing(stepView));
        QTRY_COMPARE(text(textItem), expected);
        QCOMPARE(text(QStringLiteral("paymentAmount")), QStringLiteral("£12.50"));
        QVERIFY(item(QStringLiteral("paymentTestBadge")));
        QCOMPARE(nav->topRouteName(), provider == QLatin1String("dojo") ? QStringLiteral("Payment - Dojo Card Terminal")
                                      : provider == QLatin1String("teya") ? QStringLiteral("Payment - Teya Card Terminal")
                                                                          : QStringLiteral("Payment - Worldpay Card Terminal"));
        if (step == QLatin1String("uncertain"))
            QVERIFY(item(QStringLiteral("paymentStaffNotice")));
        if (step == QLatin1String("success"))
            QTest::qWait(800);
        // Named after the step and not the view, so outcomes that share the "failed" view get
        // pictures of their own, such as payment_dojo_cancelled.
        screenshot(QStringLiteral("payment_%1_%2").arg(provider, step));
    }

    // The button to tap stands at the end of each list, since failedViewButtons() looks for all of
    // them but presses only the last. No uncertain row expects "tryAgain", and where staff must
    // act "settings" comes last.
    void failedViewButtons_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("uncertain");
        QTest::addColumn<bool>("needsSettings");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("message");

        const QString declined = QStringLiteral("Declined.");
        QTest::newRow("dojo failed") << "dojo" << false << false << QStringList{"close", "tryAgain"} << declined;
        QTest::newRow("teya uncertain") << "teya" << true << false << QStringList{"close"} << declined;
        QTest::newRow("worldpay failed") << "worldpay" << false << false << QStringList{"cancel", "tryAgain"}
                                         << "The card terminal could not be reached.\nPlease try again or choose another way to pay.";
        QTest::newRow("worldpay uncertain") << "worldpay" << true << false << QStringList{"close"} << "Worldpay payment timed out";
        QTest::newRow("worldpay failed, staff must act") << "worldpay" << false << true << QStringList{"cancel", "settings"} << declined;
        QTest::newRow("worldpay uncertain, staff must act") << "worldpay" << true << true << QStringList{"settings"} << declined;
    }

    // The failure view's buttons by look; each closes with its provider's map.
    void failedViewButtons()
    {
        QFETCH(QString, provider);
        QFETCH(bool, uncertain);
        QFETCH(bool, needsSettings);
        QFETCH(QStringList, buttons);
        QFETCH(QString, message);
        open(provider);
        terminal->setNeedsSettings(needsSettings);
        terminal->decline(message, uncertain);
        QVERIFY(showing(QStringLiteral("failed")));
        for (const QString& button : buttons)
            QVERIFY2(item(QStringLiteral("paymentFailed:") + button), qPrintable(button));
        QVERIFY(QTest::qWaitFor([&] { return item(QStringLiteral("paymentCountdown"))->property("text").toString().startsWith(QStringLiteral("Returning to cart in ")); }));
        if (needsSettings)
            screenshot(QStringLiteral("payment_%1_needs_settings%2").arg(provider, uncertain ? QStringLiteral("_uncertain") : QString()));
        else if (provider == QLatin1String("worldpay"))
            screenshot(QStringLiteral("payment_worldpay_%1").arg(uncertain ? QStringLiteral("uncertain") : QStringLiteral("unreachable")));

        QVariantMap closedWith;
        // Connected before the tap, so that a closed signal sent while the tap is handled is not
        // missed. An empty map means the terminal has not closed yet.
        connect(terminal.get(), &PaymentTerminal::closed, this, [&closedWith](const QVariantMap& result) { closedWith = result; });
        touch_view::tapCentre(view.get(), item(QStringLiteral("paymentFailed:") + buttons.last()));
        // A retry does not close the payment: the same terminal is started again, which makes two
        // starts with the one from open(). The checks of the closing map are skipped then.
        if (buttons.last() == QLatin1String("tryAgain") && provider != QLatin1String("teya")) {
            QTRY_VERIFY(showing(QStringLiteral("waiting")));
            QCOMPARE(terminal->starts, 2);
            return;
        }
        QTRY_VERIFY(!closedWith.isEmpty());
        QCOMPARE(closedWith.value(QStringLiteral("success")).toBool(), false);
        // These look at whether the key is there, not at its value. openControlPanel comes with a
        // tap on "settings", while the receipt key depends on the provider and not on the button.
        QCOMPARE(closedWith.contains(QStringLiteral("openControlPanel")), buttons.last() == QLatin1String("settings"));
        QCOMPARE(closedWith.contains(QStringLiteral("worldpayCustomerReceipt")), provider == QLatin1String("worldpay"));
    }

    // Each prompt fades in under the animation its words call for, with the terminal's capitals.
    void worldpayPromptView_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QString>("animation");

        QTest::newRow("PIN") << "ENTER PIN" << "worldpayPinAnimation";
        // "spinning" holds the letters "pin", which is enough for the PIN animation, and PIN wins
        // over chip when a prompt has both. The match ignores case, as "ENTER PIN" gives the same
        // result.
        QTest::newRow("pin inside a word, with chip") << "Chip ok - spinning" << "worldpayPinAnimation";
        QTest::newRow("chip") << "Insert Chip Card" << "worldpayCardAnimation";
        QTest::newRow("anything else") << "Present card" << "worldpayCardAnimation";
    }

    void worldpayPromptView()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, animation);
        open(QStringLiteral("worldpay"));
        terminal->prompt(prompt);
        QVERIFY(showing(QStringLiteral("prompt")));
        QCOMPARE(text(QStringLiteral("worldpayPromptText")), prompt);
        QVERIFY(item(animation));
        QTest::qWait(500);
        // The first word of the row's tag, in lower case, ends the name: "anything else" gives
        // payment_worldpay_prompt_anything.
        screenshot(QStringLiteral("payment_worldpay_prompt_%1").arg(QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0).toLower()));
    }

    // "Cancel Payment" asks the terminal once; the Teya top "Cancel" closes the screen at once.
    void cancelControls()
    {
        open(QStringLiteral("teya"));
        terminal->present();
        QVERIFY(showing(QStringLiteral("presenting")));
        QVERIFY(item(QStringLiteral("paymentTopCancel")));
        QVariantMap closedWith;
        connect(terminal.get(), &PaymentTerminal::closed, this, [&closedWith](const QVariantMap& result) { closedWith = result; });
        touch_view::tapCentre(view.get(), item(QStringLiteral("paymentTopCancel")));
        QTRY_COMPARE(closedWith, (QVariantMap{{QStringLiteral("success"), false}}));

        // Qt Test runs init() and cleanup() once around the whole function. The second provider
        // needs a view and a terminal of its own, so the pair is called by hand here, teardown
        // first.
        cleanup();
        init();
        open(QStringLiteral("dojo"));
        terminal->present();
        QVERIFY(showing(QStringLiteral("presenting")));
        QVERIFY(!item(QStringLiteral("paymentTopCancel")));
        touch_view::tapCentre(view.get(), item(QStringLiteral("paymentCancelButton")));
        QTRY_COMPARE(terminal->cancels, 1);
    }
};

QTEST_MAIN(TestPaymentViews)
#include "tst_payment_views.moc"
