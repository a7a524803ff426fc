#include "cart_fixture.h"
#include "checkout_road.h"
#include "kitchen_printer_setting.h"
#include "payments/worldpay/worldpay_storage.h"
#include "payments/teya/teya_storage.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/cart/cart_screen.h"
#include "core/backend/kiosk_api.h"
#include "features/checkout/checkout_flow.h"
#include "features/checkout/checkout_order.h"
#include "ordering/order_log_update.h"
#include "features/checkout/order_success_screen.h"
#include "features/checkout/payment_screen.h"
#include "payments/payment_journal.h"
#include "payments/payment_settler.h"
#include "payments/payment_terminal_factory.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include "await_task.h"
#include "console_capture.h"
#include "full_session_disk.h"
#include "journal_on_disk.h"
#include "json_compare.h"
#include "kiosk_time.h"
#include "scripted_payment_terminal.h"
#include "session_reopen.h"

#include "escpos_decoder.h"
#include "fake_backend.h"
#include "fake_network_printer.h"

#include <QFile>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace cart_fixture;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

namespace {

const QString kPlaceOrder = QStringLiteral("kiosk/place-order");
QString routeNameOf(const QString& provider)
{
    if (provider == QLatin1String("worldpay"))
        return QStringLiteral("Payment - Worldpay Card Terminal");
    if (provider == QLatin1String("teya"))
        return QStringLiteral("Payment - Teya Card Terminal");
    return QStringLiteral("Payment - Dojo Card Terminal");
}

}  // namespace

// Card payments from the payment step to the confirmation, on a scripted terminal of each provider,
// against the fake backend: the order-log events, the screens, the amount the terminal is asked for,
// and the captured payment that must become exactly one order.
class TestCardCheckout : public QObject, CheckoutRoad
{
    Q_OBJECT

    QPointer<ScriptedPaymentTerminal> terminal;
    int terminalsMade = 0;

    // Card payments on the one provider, no pay at the counter.
    void setUpProvider(const QString& provider, const char* currencySymbol = "£")
    {
        Json kiosk = {{"payment_methods", Json::array({{{"id", 2}, {"name", "ONLINE"}, {"methods", {"worldpay"}}}})},
                      {"currency_symbol", currencySymbol}};
        if (provider == QLatin1String("dojo"))
            kiosk["dojo_api_key"] = "dojo-key";
        KioskConfig::initialize({{"kiosk", kiosk}});
        if (provider == QLatin1String("dojo"))
            awaitTask(DojoTerminalStore::save({{"terminalId", ""}, {"id", "T1"}}));
        if (provider == QLatin1String("teya")) {
            awaitTask(KioskStorage::saveTeyaActive(true));
            awaitTask(TeyaStorage::saveTeyaTerminal({{"terminal_id", "TT-9"}, {"store_id", "S-1"}}));
        }
        if (provider == QLatin1String("worldpay")) {
            awaitTask(WorldpayStorage::saveWorldpayActive());
            awaitTask(WorldpayStorage::saveWorldpayLicenseKey(QStringLiteral("licence-key")));
        }
    }

    std::unique_ptr<PaymentTerminal> make(const QString& provider)
    {
        auto made = std::make_unique<ScriptedPaymentTerminal>(provider);
        terminal = made.get();
        ++terminalsMade;
        return made;
    }

    QList<PaymentJournalEntry> journal() { return awaitTask(PaymentJournal::entries()); }

    // Pays for two colas (3.18) with the provider and waits for its screen.
    bool startPayment(const QString& provider)
    {
        setUpProvider(provider);
        open({plain(kCola, 2, 1.59)});
        payNow();
        return QTest::qWaitFor([&] { return terminal && terminal->starts == 1 && nav()->topRouteName() == routeNameOf(provider); },
                               15000);
    }

    // Pays on Teya after the order log could not be made: the terminal approves the payment.
    bool approvedWithoutAnOrderLog(const QString& reference)
    {
        backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("kiosk/create-order-log")),
                                      FakeFault::answer(FakeHttpReply::json(500, {{"success", false}, {"message", "Busy."}})), 1);
        setUpProvider(QStringLiteral("teya"));
        open({plain(kCola, 2, 1.59)});
        payNow();
        if (!QTest::qWaitFor([&] { return terminal && terminal->starts == 1; }) || terminal->request.orderLogId)
            return false;
        terminal->approve(reference);
        return true;
    }

private slots:
    void initTestCase() { kiosk.loadStore(); }

    void init()
    {
        QVERIFY(setUp());
        terminalsMade = 0;
        PaymentTerminalFactory& factory = PaymentTerminalFactory::instance();
        factory.dojo = [this](const DojoTerminalSetup&) { return make(QStringLiteral("dojo")); };
        factory.teya = [this](const TeyaTerminalSetup&) { return make(QStringLiteral("teya")); };
        factory.worldpay = [this](const WorldpayTerminalSetup&) { return make(QStringLiteral("worldpay")); };
        factory.resolveTeyaToken = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("teya-token"); };
    }

    void cleanup()
    {
        tearDown();
        PaymentTerminalFactory::instance() = {};
    }

    void outcomes_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("events");

        QTest::newRow("Dojo paid") << "dojo" << "paid"
                                   << "payment_initiated/dojo,payment_captured/dojo,payment_initiated/card,order_placed/success";
        QTest::newRow("Teya paid") << "teya" << "paid"
                                   << "payment_initiated/teya,payment_captured/teya,payment_initiated/teya,order_placed/success";
        QTest::newRow("Worldpay paid")
            << "worldpay" << "paid"
            << "payment_initiated/worldpay,payment_captured/worldpay,payment_initiated/worldpay,order_placed/success";
        QTest::newRow("Dojo declined") << "dojo" << "declined" << "payment_initiated/dojo,payment_failed/failed";
        QTest::newRow("Teya cancelled") << "teya" << "cancelled" << "payment_initiated/teya,payment_failed/failed";
        QTest::newRow("Worldpay declined") << "worldpay" << "declined" << "payment_initiated/worldpay,payment_failed/failed";
        QTest::newRow("Worldpay uncertain, the countdown runs out: staff are told, no failure")
            << "worldpay" << "uncertain" << "payment_initiated/worldpay,payment_uncertain/worldpay";
        QTest::newRow("Dojo without network: no failure logged") << "dojo" << "network" << "payment_initiated/dojo";
    }

    void outcomes()
    {
        QFETCH(QString, provider);
        QFETCH(QString, outcome);
        QFETCH(QString, events);
        QVERIFY(startPayment(provider));
        QCOMPARE(terminal->request.amountMinor, 318);
        QCOMPARE(terminal->request.currencyCode, QStringLiteral("GBP"));
        QCOMPARE(terminal->request.amountText, QStringLiteral("3.18"));
        QCOMPARE(terminal->request.orderLogId, std::optional<int>(1));
        QVERIFY(state->isProcessing());
        // The idle timer runs while the terminal waits for the card, and holds once the customer pays.
        QVERIFY(!InactivityService::instance()->isPaymentProcessing());
        terminal->present();
        QVERIFY(InactivityService::instance()->isPaymentProcessing());

        if (outcome == QLatin1String("paid")) {
            terminal->approve(QStringLiteral("REF-77"));
            QTRY_VERIFY(confirmationShown());
            const Json order = backend->placedOrders().first();
            COMPARE_JSON(order["payment_method"], Json(2));
            COMPARE_JSON(order["order_log_id"], Json(1));
            QCOMPARE(nav()->top()->properties.value("screen").value<OrderSuccessScreen>().paymentLabel, QStringLiteral("Pay by Card"));
            QVERIFY(journal().isEmpty());
        } else if (outcome == QLatin1String("network")) {
            terminal->refuseForNetwork();
            QTRY_VERIFY(!state->isProcessing());
        } else {
            if (outcome == QLatin1String("cancelled"))
                terminal->cancelSession();
            else
                terminal->decline(QStringLiteral("Card declined."), outcome == QLatin1String("uncertain"));
            if (outcome != QLatin1String("uncertain"))
                terminal->closeFailed();
            QTRY_VERIFY(!state->isProcessing());
        }
        QTRY_COMPARE(eventsOf(backend->orderLog(1)), events);
        if (outcome == QLatin1String("paid"))
            COMPARE_JSON(backend->orderLog(1)["events"][1]["transaction_id"], Json("REF-77"));
        else
            QVERIFY(backend->placedOrders().isEmpty());
        if (outcome == QLatin1String("uncertain")) {
            // The countdown's "autoHome": the cart is emptied and the kiosk returns to its first route.
            QCOMPARE(menu->clears, 1);
            QCOMPARE(nav()->depth(), 1);
            // Once staff were told, nothing is left to settle.
            QTRY_VERIFY(journal().isEmpty());
        } else if (outcome != QLatin1String("paid")) {
            QCOMPARE(nav()->topRouteName(), QStringLiteral("Menu Screen"));
            QCOMPARE(menu->clears, 0);
        }
    }

    void amountsForTheTerminal_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<double>("price");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<QString>("currency");

        QTest::newRow("euro cents rounded, not truncated") << "€" << 0.29 << qint64(29) << "EUR";
        QTest::newRow("yen in whole units") << "¥" << 1200.0 << qint64(1200) << "JPY";
        QTest::newRow("dollars") << "$" << 12.5 << qint64(1250) << "USD";
    }

    void amountsForTheTerminal()
    {
        QFETCH(QString, symbol);
        QFETCH(double, price);
        QFETCH(qint64, minor);
        QFETCH(QString, currency);
        setUpProvider(QStringLiteral("dojo"), symbol.toUtf8().constData());
        open({plain(kCola, 1, price)});
        payNow();
        QTRY_VERIFY(terminal && terminal->starts == 1);
        QCOMPARE(terminal->request.amountMinor, minor);
        QCOMPARE(terminal->request.currencyCode, currency);
        QCOMPARE(terminal->request.currencySymbol, symbol);
    }

    // A symbol that names no currency refuses the card rather than charging pounds.
    void unknownCurrencyRefusesTheCard()
    {
        Clock::setTimeScale(1);
        setUpProvider(QStringLiteral("teya"), "CHF");
        open({plain(kCola, 1, 1.59)});
        payNow();
        QTRY_VERIFY(!state->snackBarText().isEmpty());
        QCOMPARE(state->snackBarText(),
                 QStringLiteral("Card payment is not available for this shop's currency. Please pay at the counter."));
        QVERIFY(!state->isProcessing());
        QCOMPARE(terminalsMade, 0);
        QVERIFY(backend->orderLog(1)["events"].empty());
    }

    void teyaRefusals_data()
    {
        QTest::addColumn<Json>("terminalMap");
        QTest::addColumn<bool>("tokenUsable");
        QTest::addColumn<QString>("message");

        QTest::newRow("expired session") << Json({{"terminal_id", "TT"}, {"store_id", "S"}}) << false
                                         << "Teya session expired. Please re-configure Teya in Control Panel.";
        QTest::newRow("no store id") << Json({{"id", "TT"}}) << true
                                     << "Teya configuration incomplete (terminalId: \"TT\", storeId: \"\"). Please re-configure in Control Panel.";
    }

    void teyaRefusals()
    {
        QFETCH(Json, terminalMap);
        QFETCH(bool, tokenUsable);
        QFETCH(QString, message);
        Clock::setTimeScale(1);
        setUpProvider(QStringLiteral("teya"));
        awaitTask(TeyaStorage::saveTeyaTerminal(terminalMap));
        if (!tokenUsable)
            PaymentTerminalFactory::instance().resolveTeyaToken = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        open({plain(kCola, 1, 1.59)});
        payNow();
        QTRY_COMPARE(state->snackBarText(), message);
        QVERIFY(!state->isProcessing());
        QCOMPARE(terminalsMade, 0);
        QVERIFY(backend->orderLog(1)["events"].empty());
    }

    // "Try Again" on the Teya screen is a new payment: a new screen and a new "payment_initiated".
    void teyaTryAgainStartsAFreshPayment()
    {
        QVERIFY(startPayment(QStringLiteral("teya")));
        terminal->decline(QStringLiteral("Card declined."));
        terminal->tryAgain();
        QTRY_COMPARE(terminalsMade, 2);
        QTRY_VERIFY(terminal && terminal->starts == 1);
        terminal->approve(QStringLiteral("REF-2"));
        QTRY_VERIFY(confirmationShown());
        QTRY_COMPARE(eventsOf(backend->orderLog(1)),
                     QStringLiteral("payment_initiated/teya,payment_initiated/teya,payment_captured/teya,payment_initiated/teya,"
                                    "order_placed/success"));
    }

    // The idle dialog's "No" cancels the payment on the terminal that runs it.
    void idleDialogCancelsTheRunningPayment()
    {
        QVERIFY(startPayment(QStringLiteral("dojo")));
        awaitTask(InactivityService::instance()->cancelActivePayment());
        QCOMPARE(terminal->cancels, 1);
        QVERIFY(terminal->cancelRequested());
    }

    // A Teya screen open past 90 s is reported once; the payment goes on.
    void longTeyaPaymentIsReportedOnce()
    {
        // Ten times fast: the report's 15 s limit stays above what a loaded machine takes over
        // loopback.
        Clock::setTimeScale(10);
        QVERIFY(startPayment(QStringLiteral("teya")));
        QTRY_COMPARE_WITH_TIMEOUT(backend->errorReports(QStringLiteral("no_response")).size(), 1, 30000);
        const QString report = QString::fromStdString(backend->errorReports(QStringLiteral("no_response")).first().value("error_message", ""));
        QVERIFY2(report.contains(QStringLiteral("Pay by Card (Teya)")), qPrintable(report));
        QCOMPARE(nav()->topRouteName(), routeNameOf(QStringLiteral("teya")));
    }

    void refusedAfterCapturePlacesOnceLater_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("sentAgain");
        // A 5xx may have stored the order: only its order log or staff can tell, so nothing is promised.
        QTest::newRow("the backend fails after storing it: found in its log") << 500 << true
                                                                               << QStringLiteral("Please inform a staff member for this order.");
        QTest::newRow("the backend refuses the order") << 422 << false << QStringLiteral("the kiosk tries it again later");
    }

    // The backend fails or refuses the order of a taken payment: the capture stays written down,
    // the customer gets the staff notice with the reference and when the order goes again, the
    // payment is never logged as failed and never taken again; "Pay Now" places that order once
    // (a failure is found in its order log first, never sent twice).
    void refusedAfterCapturePlacesOnceLater()
    {
        QFETCH(int, status);
        QFETCH(bool, stored);
        QFETCH(QString, sentAgain);
        // Slow enough that only the customer's tap sends the order again here.
        Clock::setTimeScale(1);
        const FakeHttpReply failure = FakeHttpReply::json(status, {{"success", false}, {"message", "Kitchen is busy."}});
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder),
                                      stored ? FakeFault::answerAfterActing(failure) : FakeFault::answer(failure), 1);
        QVERIFY(startPayment(QStringLiteral("dojo")));
        terminal->approve(QStringLiteral("REF-9"));
        QTRY_COMPARE(nav()->top()->source.fileName(), QStringLiteral("OrderFailedSheet.qml"));
        const QString notice = nav()->top()->properties.value("message").toString();
        QVERIFY2(notice.startsWith(QStringLiteral("Kitchen is busy.")) && notice.contains(QStringLiteral("Payment reference: REF-9"))
                     && notice.contains(sentAgain),
                 qPrintable(notice));
        QTRY_VERIFY(!state->isProcessing());
        QCOMPARE(journal().size(), 1);
        QCOMPARE(journal().first().capturedReference, std::optional<QString>(QStringLiteral("REF-9")));
        QTRY_COMPARE(eventsOf(backend->orderLog(1)),
                     QStringLiteral("payment_initiated/dojo,payment_captured/dojo,payment_initiated/card,order_failed/failed"));
        QVERIFY(nav()->topRouteName() != routeNameOf(QStringLiteral("dojo")));

        QVERIFY(nav()->pop());
        payNow();
        QTRY_VERIFY(confirmationShown());
        QCOMPARE(terminalsMade, 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 2 - int(stored));
        COMPARE_JSON(backend->placedOrders().first()["order_log_id"], Json(1));
        QVERIFY(journal().isEmpty());
        QVERIFY(!eventsOf(backend->orderLog(1)).contains(QStringLiteral("payment_failed")));
    }

    // A backend that keeps failing (a 5xx) may have stored the order: it is never sent a second
    // time. Its order log is read, and as it shows no order, staff are told; the customer got one
    // notice, and the payment is never logged as failed.
    void failedAfterCaptureIsNeverSentTwice()
    {
        // Its look-up waits for the retry interval.
        Clock::setTimeScale(100);
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder),
                                      FakeFault::answer(FakeHttpReply::json(500, {{"success", false}, {"message", "Kitchen is busy."}})));
        QVERIFY(startPayment(QStringLiteral("teya")));
        terminal->approve(QStringLiteral("REF-3"));
        QTRY_VERIFY(eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_unconfirmed")));
        QTRY_VERIFY(journal().isEmpty());
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        int notices = 0;
        for (int row = 0; row < nav()->depth(); ++row)
            notices += nav()->data(nav()->index(row), Navigator::SourceRole).toUrl().fileName() == QStringLiteral("OrderFailedSheet.qml");
        QCOMPARE(notices, 1);

        backend->server().clearFaults();
        awaitTask(PaymentSettler::instance()->settleAll());
        QCOMPARE(backend->placedOrders().size(), 0);
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QVERIFY(!confirmationShown());
        QVERIFY(!eventsOf(backend->orderLog(1)).contains(QStringLiteral("payment_failed")));
    }

    void networkAfterCapture_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("placed");

        QTest::newRow("request lost, no log shows it: never sent twice, left to staff") << FakeFault::dropped() << 1 << false;
        QTest::newRow("stored, reply lost: found in the order log") << FakeFault::replyLost() << 1 << true;
    }

    // The network drops while the order of a taken payment is sent: once the backend answers again
    // the order goes in by itself, exactly once, and the customer sees the confirmation; an order
    // that no order log shows placed may still have arrived, so staff are told instead. Either way
    // it is never sent again, so the customer is told to see staff, not that it goes again.
    void networkAfterCapture()
    {
        QFETCH(FakeFault, fault);
        QFETCH(int, requests);
        QFETCH(bool, placed);
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), fault, 1);
        QVERIFY(startPayment(QStringLiteral("worldpay")));
        terminal->approve(QStringLiteral("WP-1"));
        QTRY_VERIFY(backend->requestsTo(kPlaceOrder).size() >= 1);
        QTRY_COMPARE(topFile(), QStringLiteral("OrderFailedSheet.qml"));
        QCOMPARE(topProperty("message").toString(),
                 QStringLiteral("Your order could not be confirmed.\n\nYour card payment was taken and will not be charged again. "
                                "Please inform a staff member for this order.\n\nPayment reference: WP-1"));
        QTRY_VERIFY(confirmationShown() || !state->isProcessing());
        // The configuration poll finds the backend again.
        KioskConfig::setInternetOffline(false);
        if (!placed) {
            QTRY_VERIFY_WITH_TIMEOUT(eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_unconfirmed")), 15000);
            QTRY_VERIFY(journal().isEmpty());
            QVERIFY(!confirmationShown());
            QCOMPARE(backend->placedOrders().size(), 0);
            QCOMPARE(backend->requestsTo(kPlaceOrder).size(), requests);
            QVERIFY(!eventsOf(backend->orderLog(1)).contains(QStringLiteral("payment_failed")));
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(confirmationShown(), 15000);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), requests);
        QVERIFY(journal().isEmpty());
        QCOMPARE(terminalsMade, 1);
        QTRY_VERIFY(eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_placed/success")));
        // Its customer was sent to staff meanwhile: the log tells them the order came late.
        QTRY_VERIFY(eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_late")));
        QVERIFY(!eventsOf(backend->orderLog(1)).contains(QStringLiteral("payment_failed")));
    }

    void customerIsSentToStaffOnceTheDiskSaysSo_data()
    {
        QTest::addColumn<QString>("notice");

        QTest::newRow("the payment screen's uncertain notice") << "payment screen";
        QTest::newRow("the captured order's failure sheet") << "failure sheet";
        QTest::newRow("the cart's notice that the last card payment is not confirmed") << "cart notice";
    }

    // A text that sends its customer to staff shows only once the disk says that someone may act on
    // the payment by hand: a kiosk stopped the moment it shows still places that payment's order
    // late.
    void customerIsSentToStaffOnceTheDiskSaysSo()
    {
        QFETCH(QString, notice);
        const QString heldNotice =
            QStringLiteral("Your last card payment is not confirmed yet. Please ask a member of staff before paying by card again.");
        if (notice == u"failure sheet")
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::dropped(), 1);
        QVERIFY(startPayment(notice == u"failure sheet" ? QStringLiteral("worldpay") : QStringLiteral("dojo")));
        QTRY_COMPARE(journal().size(), 1);
        const QString entryId = journal().constFirst().id;
        QList<bool> markedWhenShown;
        QObject watch;
        PaymentScreenState screen;
        if (notice == u"payment screen") {
            screen.setScreenVariant(QVariant::fromValue(PaymentScreen{.terminal = terminal.data()}));
            connect(&screen, &PaymentScreenState::changed, &watch, [&] {
                if (screen.view() == u"failed" && screen.failedLook() == u"uncertain" && markedWhenShown.isEmpty())
                    markedWhenShown << actedByHandOnDisk(entryId);
            });
            terminal->decline(QStringLiteral("Payment timed out or received no response."), true);
        } else if (notice == u"failure sheet") {
            connect(nav(), &Navigator::depthChanged, &watch, [&] {
                if (topFile() == u"OrderFailedSheet.qml" && markedWhenShown.isEmpty())
                    markedWhenShown << actedByHandOnDisk(entryId);
            });
            terminal->approve(QStringLiteral("WP-1"));
        } else {
            // The screen goes with the outcome unknown, and the order log refuses the word to staff.
            const QString logPath = FakeBackend::apiPath(QStringLiteral("kiosk/update-order-log/1"));
            backend->server().injectFault(logPath, FakeFault::answer(FakeHttpReply::json(422, {{"success", false}, {"message", "No."}})));
            terminal->present();
            terminal->closeFailed();
            QTRY_VERIFY(!state->isProcessing());
            const auto wordRefused = [&] {
                const QList<FakeHttpRequest> seen = backend->server().journal();
                return std::any_of(seen.cbegin(), seen.cend(), [&](const FakeHttpRequest& request) {
                    return request.path == logPath && request.json.is_object()
                           && request.json.value("event", std::string()) == "payment_uncertain";
                });
            };
            QTRY_VERIFY(wordRefused());
            // The word surely never reached staff: taken back once its answer came.
            QTRY_VERIFY(!actedByHandOnDisk(entryId));
            connect(state.get(), &CartScreenState::snackBarChanged, &watch, [&] {
                if (state->snackBarText() == heldNotice && markedWhenShown.isEmpty())
                    markedWhenShown << actedByHandOnDisk(entryId);
            });
            payNow();
        }
        QTRY_COMPARE(markedWhenShown, QList<bool>{true});
    }

    // The kiosk restarts with a captured order still to be placed: the start-up recovery places it
    // once, from the record on disk.
    void captureSurvivesARestart()
    {
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder),
                                      FakeFault::answer(FakeHttpReply::json(422, {{"success", false}, {"message", "Down."}})));
        QVERIFY(startPayment(QStringLiteral("teya")));
        terminal->approve(QStringLiteral("TEYA-5"));
        QTRY_VERIFY(!state->isProcessing());
        nav()->popToFirst();
        state.reset();
        // The checkout is gone, and the backend refused the order.
        QTRY_VERIFY(backend->requestsTo(kPlaceOrder).size() >= 1);
        QCOMPARE(backend->placedOrders().size(), 0);
        QCOMPARE(journal().size(), 1);

        // A new process: nothing in memory, the session read back from its file; its retry is due.
        QVERIFY(reopenSessionFromDisk());
        backend->server().clearFaults();
        Clock::setTimeScale(60);
        PaymentSettler::instance()->retrySoon();
        QTRY_COMPARE(backend->placedOrders().size(), 1);
        QTRY_VERIFY(journal().isEmpty());
        const Json order = backend->placedOrders().first();
        COMPARE_JSON(order["order_log_id"], Json(1));
        COMPARE_JSON(order["payment_method"], Json(2));
        COMPARE_JSON(order["total"], Json(3.18));
        QVERIFY(journal().isEmpty());
        // Staff were told of the refusal: the log says the order came late.
        QTRY_VERIFY(eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_placed/success")));
        QTRY_VERIFY(eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_late")));

        awaitTask(PaymentSettler::instance()->settleAll());
        QTest::qWait(200);
        QCOMPARE(backend->placedOrders().size(), 1);
    }

    // A payment nobody knows the outcome of is never logged as failed, and its cart starts no
    // other card payment: the card route is withheld with a notice, paying at the counter stays.
    void uncertainPaymentHoldsTheCartsCardPayments()
    {
        Json kiosk = {{"payment_methods", Json::array({{{"id", 1}, {"name", "COD"}}, {{"id", 2}, {"name", "ONLINE"}, {"methods", {"dojo"}}}})},
                      {"currency_symbol", "£"},
                      {"dojo_api_key", "dojo-key"}};
        KioskConfig::initialize({{"kiosk", kiosk}});
        awaitTask(DojoTerminalStore::save({{"terminalId", "T1"}}));
        open({plain(kCola, 2, 1.59)});
        payNow();
        QTRY_COMPARE(topFile(), QStringLiteral("PaymentMethodsSheet.qml"));
        QVERIFY(nav()->pop(topProperty("options").toList()[0].toMap().value("route")));
        QTRY_VERIFY(terminal && terminal->starts == 1);
        terminal->decline(QStringLiteral("Payment timed out or received no response."), true);
        terminal->closeFailed();
        QTRY_VERIFY(!state->isProcessing());
        // With no way to read the payment here, staff are told through its order log.
        QTRY_COMPARE(eventsOf(backend->orderLog(1)), QStringLiteral("payment_initiated/dojo,payment_uncertain/dojo"));

        payNow();
        QTRY_COMPARE(topFile(), QStringLiteral("PaymentMethodsSheet.qml"));
        const QVariantList options = topProperty("options").toList();
        QCOMPARE(options.size(), 1);
        QCOMPARE(options[0].toMap().value("label").toString(), QStringLiteral("Pay at Counter"));
        QCOMPARE(state->snackBarText(),
                 QStringLiteral("Your last card payment is not confirmed yet. Please ask a member of staff before paying by card again."));
        QVERIFY(nav()->pop(options[0].toMap().value("route")));
        QTRY_VERIFY(confirmationShown());
        QCOMPARE(terminalsMade, 1);
        QVERIFY(!eventsOf(backend->orderLog(1)).contains(QStringLiteral("payment_failed")));
    }

    // A terminal waiting for the card is not given up by the idle dialog: the payment screen has
    // its own time limits. Once the screen has gone, the idle timer counts again on the cart.
    void idleTimerHoldsWhileThePaymentScreenShows()
    {
        int timeouts = 0;
        InactivityService::instance()->start([&timeouts] {
            ++timeouts;
            fireAndForget(InactivityService::instance()->cancelActivePayment());
        });
        QVERIFY(startPayment(QStringLiteral("dojo")));
        QVERIFY(!InactivityService::instance()->isPaymentProcessing());
        // Twice the idle time and the dialog's count-down.
        waitKioskTime(120s);
        QCOMPARE(timeouts, 0);
        QCOMPARE(terminal->cancels, 0);
        QCOMPARE(nav()->topRouteName(), routeNameOf(QStringLiteral("dojo")));

        terminal->decline(QStringLiteral("Payment declined by the card issuer."));
        terminal->closeFailed();
        QTRY_VERIFY(!state->isProcessing());
        QVERIFY(InactivityService::instance()->timerRunning());
        InactivityService::instance()->stop();
    }

    void dojoPaysWithTheKeyItsTerminalWasChosenWith_data()
    {
        QTest::addColumn<bool>("testPayments");
        QTest::addColumn<QString>("key");

        QTest::newRow("live payments") << false << "live-key";
        QTest::newRow("test payments") << true << "test-key";
    }

    void dojoPaysWithTheKeyItsTerminalWasChosenWith()
    {
        QFETCH(bool, testPayments);
        QFETCH(QString, key);
        KioskConfig::initialize({{"kiosk",
                                  {{"payment_methods", Json::array({{{"id", 2}, {"name", "ONLINE"}, {"methods", {"dojo"}}}})},
                                   {"currency_symbol", "£"},
                                   {"dojo_api_key", "live-key"},
                                   {"is_test_payment_enabled", testPayments},
                                   {"test_payment_config", {{"dojo_api_key", "test-key"}}}}}});
        awaitTask(DojoTerminalStore::save({{"terminalId", "T1"}}));
        QString used;
        PaymentTerminalFactory::instance().dojo = [&](const DojoTerminalSetup& setup) {
            used = setup.apiKey;
            return make(QStringLiteral("dojo"));
        };
        open({plain(kCola, 1, 1.59)});
        payNow();
        QTRY_VERIFY(terminal && terminal->starts == 1);
        QCOMPARE(used, key);
    }

    // Dojo answers nothing while the backend does: a notice of the card machine, not the kiosk's
    // offline state.
    void unreachableProviderIsNoOfflineKiosk()
    {
        QVERIFY(startPayment(QStringLiteral("dojo")));
        terminal->refuseForNetwork();
        QTRY_VERIFY(!state->isProcessing());
        QVERIFY(!KioskConfig::internetOffline());
        QCOMPARE(state->snackBarText(), QStringLiteral("Card Machine Connection Issue. Please try again or notify staff."));
    }

    // A journal the disk does not take starts no card payment: the terminal sends nothing, the cart
    // offers the counter, nothing is logged as failed, and the card works again once the disk does.
    void journalThatCannotBeWrittenOffersTheCounter()
    {
        setUpProvider(QStringLiteral("dojo"));
        open({plain(kCola, 2, 1.59)});
        std::optional<FullSessionDisk> full;
        QVERIFY(full.emplace().made());
        payNow();
        QTRY_COMPARE(state->snackBarText(), QStringLiteral("Card payment is not available right now. Please pay at the counter."));
        QTRY_VERIFY(!state->isProcessing());
        QCOMPARE(terminalsMade, 1);
        QVERIFY(nav()->topRouteName() != routeNameOf(QStringLiteral("dojo")));
        QVERIFY(journal().isEmpty());
        QTRY_COMPARE(eventsOf(backend->orderLog(1)), QStringLiteral("payment_initiated/dojo"));

        full.reset();
        payNow();
        QTRY_VERIFY(terminal && terminalsMade == 2 && nav()->topRouteName() == routeNameOf(QStringLiteral("dojo")));
        QCOMPARE(journal().size(), 1);
        terminal->approve(QStringLiteral("REF-5"));
        QTRY_VERIFY(confirmationShown());
        QCOMPARE(backend->placedOrders().size(), 1);
    }

    // The disk refuses the mark that a taken payment's order is being sent: the order does not go,
    // and once the disk takes writes again it goes once, as an order never sent, not as one whose
    // answer was lost and that staff must check.
    void triedMarkTheDiskRefusedIsNotKept()
    {
        setUpProvider(QStringLiteral("dojo"));
        const CheckoutOrder order = CheckoutOrder::of({plain(kCola, 2, 1.59)}, 1, 3.18, 0, false, {});
        const std::optional<int> logId = awaitTask(OrderLogUpdate::create(order.orderLogBody(std::nullopt)));
        QVERIFY(logId);
        const PaymentJournalEntry entry{.id = QStringLiteral("captured-1"),
                                        .provider = QStringLiteral("dojo"),
                                        .createdAtMs = Clock::now().toMSecsSinceEpoch(),
                                        .orderLogId = logId,
                                        .amountMinor = 318,
                                        .currencyCode = QStringLiteral("GBP"),
                                        .capturedReference = QStringLiteral("REF-4"),
                                        .captureLogged = true,
                                        .paymentLabel = QStringLiteral("Pay by Card"),
                                        .order = order.placeOrderBody(QStringLiteral("Online"), std::nullopt),
                                        .receipt = order.receipt(QStringLiteral("Pay by Card")).stored()};
        QVERIFY(awaitTask(PaymentJournal::open(entry)));
        std::optional<FullSessionDisk> full;
        QVERIFY(full.emplace().made());
        QCOMPARE(awaitTask(PaymentSettler::instance()->settle(entry.id)).outcome, PaymentSettler::Outcome::Open);
        QVERIFY(backend->requestsTo(kPlaceOrder).isEmpty());
        QVERIFY(!journal().constFirst().placementTried);

        full.reset();
        QCOMPARE(awaitTask(PaymentSettler::instance()->settle(entry.id)).outcome, PaymentSettler::Outcome::Placed);
        QCOMPARE(backend->placedOrders().size(), 1);
        QVERIFY(journal().isEmpty());
        QVERIFY(!eventsOf(backend->orderLog(*logId)).contains(QStringLiteral("order_unconfirmed")));
    }

    // The kiosk stopped after the backend numbered a card payment's order, with "order_placed" sent
    // and the customer receipt printed: after the restart the kitchen ticket prints, and nothing is
    // sent again or printed twice.
    void numberedOrderFinishesAfterARestart()
    {
        setUpProvider(QStringLiteral("dojo"));
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        const CheckoutOrder order = CheckoutOrder::of({plain(kCola, 2, 1.59)}, 1, 3.18, 0, false, {});
        const std::optional<int> logId = awaitTask(OrderLogUpdate::create(order.orderLogBody(std::nullopt)));
        QVERIFY(logId);
        Json body = order.placeOrderBody(QStringLiteral("Online"), std::nullopt);
        body["order_log_id"] = *logId;
        const Json placed = awaitTask(KioskApi::post(kPlaceOrder, body));
        const QString number = QString::fromStdString(placed.value("order_number", std::string()));
        QVERIFY(!number.isEmpty());
        PaymentJournalEntry entry{.id = QStringLiteral("numbered-1"),
                                  .provider = QStringLiteral("dojo"),
                                  .createdAtMs = Clock::now().toMSecsSinceEpoch(),
                                  .orderLogId = logId,
                                  .amountMinor = 318,
                                  .currencyCode = QStringLiteral("GBP"),
                                  .capturedReference = QStringLiteral("REF-6"),
                                  .captureLogged = true,
                                  .placementTried = true,
                                  .orderNumber = number,
                                  .placementDone = {QStringLiteral("order_placed"), QStringLiteral("customer_receipt")},
                                  .paymentLabel = QStringLiteral("Pay by Card"),
                                  .order = order.placeOrderBody(QStringLiteral("Online"), std::nullopt),
                                  .receipt = order.receipt(QStringLiteral("Pay by Card")).stored()};
        QVERIFY(awaitTask(PaymentJournal::open(entry)));
        QVERIFY(reopenSessionFromDisk());

        const ConsoleCapture console;
        awaitTask(PaymentSettler::instance()->settleAll());
        QTRY_VERIFY(journal().isEmpty());
        QTRY_COMPARE(kitchen.received().size(), 1);
        QVERIFY(decodeEscPosToText(kitchen.received().first()).contains(number));
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QVERIFY(ConsoleCapture::lines().filter(QStringLiteral("USB CUSTOMER RECEIPT")).isEmpty());
        QTest::qWait(50);
        QVERIFY(!eventsOf(backend->orderLog(*logId)).contains(QStringLiteral("order_placed")));
    }

    // The order log could not be made before the payment: the capture gets one before its order is
    // sent, so that a lost reply is looked up there rather than sent again.
    void captureWithoutAnOrderLogGetsOneBeforeItsOrder()
    {
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::replyLost(), 1);
        QVERIFY(approvedWithoutAnOrderLog(QStringLiteral("TEYA-8")));
        QTRY_VERIFY(backend->requestsTo(kPlaceOrder).size() == 1);
        QTRY_VERIFY(!state->isProcessing());
        KioskConfig::setInternetOffline(false);
        QTRY_VERIFY_WITH_TIMEOUT(confirmationShown(), 15000);
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        COMPARE_JSON(backend->placedOrders().first()["order_log_id"], Json(1));
        QVERIFY(journal().isEmpty());
    }

    // A capture without an order log whose order the backend refuses: staff read the refusal in
    // the log its placement made, and no second log is made for it.
    void refusalIsToldInTheLogItsPlacementMade()
    {
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder),
                                      FakeFault::answer(FakeHttpReply::json(422, {{"success", false}, {"message", "Cola is sold out."}})));
        QVERIFY(approvedWithoutAnOrderLog(QStringLiteral("TEYA-9")));
        QTRY_VERIFY(!state->isProcessing());
        QTRY_VERIFY(eventsOf(backend->orderLog(1)).contains(QStringLiteral("order_failed")));
        QCOMPARE(journal().constFirst().orderLogId, std::optional<int>(1));
        QVERIFY(backend->orderLog(2).is_null());
    }
};

QTEST_GUILESS_MAIN(TestCardCheckout)
#include "tst_card_checkout.moc"
