/*
 * Runs the deactivation flow against a fake backend and checks its effects: the request sent, the
 * stored session, the config poller and the navigation stack. init() gives each test a kiosk with
 * something to lose: an enrolled session holding a code, the panel as the current route and a
 * running poller. Several tests await _doDeactivate() directly, while the confirmation tests start
 * _confirmDeactivate() and answer its sheets by popping the top route with a value. The request
 * body and the availability rule are checked without sending anything.
 */
#include "cart_fixture.h"
#include "shell2_fixture.h"

#include "json_compare.h"
#include "core/backend/kiosk_api.h"
#include "core/config/kiosk_config_poller.h"
#include "features/backoffice/reports_cache.h"
#include "features/checkout/card_payment_orders.h"
#include "features/checkout/checkout_order.h"
#include "features/staff/control_panel_pin_dialog.h"
#include "features/staff/control_panel_screen.h"
#include "features/staff/kiosk_deactivation.h"
#include "features/status/activation_screen.h"
#include "payments/dojo/dojo_settlement.h"
#include "payments/payment_journal.h"
#include "payments/payment_record.h"
#include "payments/payment_settler.h"
#include "shell/routes.h"

#include <QSignalSpy>

// "Deactivate Kiosk" against the fake backend: what releases the kiosk is the backend's status,
// never words in its message, and the local reset follows the backend even when the panel is gone.
class TestKioskDeactivation : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;

    // The stored session shows whether the local reset ran: load() gives an empty optional once
    // the session has been cleared.
    bool sessionKept() const { return awaitTask(KioskStorage::load()).has_value(); }

    // Needs a stored session, because the update writes through the optional without testing it;
    // init() therefore calls this after enrol().
    void storeActivationCode(const Json& code)
    {
        awaitTask(KioskStorage::update([code](std::optional<Json>& session) { (*session)["activation_code"] = code; }));
    }

    // A Dojo payment a crash left open while Dojo cannot be reached: no settling can end it.
    void leaveACardPaymentOpen()
    {
        // A loopback port where nothing is expected to answer, so settling cannot learn how the
        // payment ended. The variable is set for the whole process, not just for this object.
        qputenv("KIOSK_DOJO_URL", "https://127.0.0.1:9");
        PaymentSettler* settler = PaymentSettler::instance();
        settler->setOrderSide(card_payment_orders::orderSide());
        dojo_settlement::registerWith(*settler);
        // Two colas at 1.59 make 3.18, the same sum as the 318 minor units in the journal entry
        // below.
        const CheckoutOrder order = CheckoutOrder::of({cart_fixture::plain(cart_fixture::kCola, 2, 1.59)}, 1, 3.18, 0, false, {});
        const PaymentRecord record(PaymentJournalEntry{.provider = QStringLiteral("dojo"),
                                                       .amountMinor = 318,
                                                       .currencyCode = QStringLiteral("GBP"),
                                                       .order = order.placeOrderBody(QStringLiteral("Online"), std::nullopt)});
        // begin, learnt and release follow the course of a payment up to the crash: the entry has
        // a provider id but no outcome.
        awaitTask(record.begin());
        awaitTask(record.learnt("intent_id", QStringLiteral("pi_1")));
        // Letting go of the record does not end the payment. The entry stays in the journal, which
        // is why the flow later finds 1 open card payment.
        record.release();
    }

    // Joins the event names in log order with commas, so a caller can test the latest one with
    // endsWith(). An event without a name adds an empty part; the log itself must have an "events"
    // member, since a const lookup cannot create it.
    static QString events(const Json& log)
    {
        QStringList names;
        for (const Json& event : log["events"])
            names << QString::fromStdString(event.value("event", ""));
        return names.join(u',');
    }

private slots:
    void init()
    {
        kiosk.start();
        Clock::setTimeScale(20);
        kiosk.enrol();
        storeActivationCode("ABC123");
        // With the panel as the only route, a test for a refused deactivation can tell from the
        // top route's name that the kiosk did not move.
        kiosk.nav->replaceAll(Routes::controlPanel(false, std::nullopt));
        // Started last because it takes its token from the session stored above. A running poller
        // is needed so that isRunning() turning false proves the deactivation stopped it.
        KioskConfigPoller::startBackgroundRefresh(KioskApi::sessionToken(*awaitTask(KioskStorage::load())));
    }

    void cleanup() { kiosk.finish(); }

    void outcome_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("released");

        QTest::newRow("deactivated") << 200 << QString() << true;
        // 401 and 404 both release the kiosk, and neither message contains a phrase that a text
        // match for a refused login or code would look for.
        QTest::newRow("token refused, no telling word") << 401 << QStringLiteral("Token expired.") << true;
        QTest::newRow("unknown kiosk or code") << 404 << QStringLiteral("No kiosk with this code.") << true;
        // The reverse case: 403 and 422 carry wording that sounds like a lost login or a bad code,
        // yet the session must survive.
        QTest::newRow("refusal saying unauthorized") << 403 << QStringLiteral("Unauthorized: kiosk has open orders") << false;
        QTest::newRow("refusal saying invalid activation code") << 422 << QStringLiteral("INVALID ACTIVATION CODE format") << false;
        QTest::newRow("server failure") << 500 << QStringLiteral("Exception: database down") << false;
    }

    void outcome()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, released);

        // For 200 nothing is queued and the fake backend gives its ordinary answer.
        if (status != 200)
            kiosk.backend->failNext(QStringLiteral("kiosk/deactivate"), status, message);
        KioskDeactivation deactivation;
        QSignalSpy failures(&deactivation, &KioskDeactivation::failed);
        awaitTask(deactivation._doDeactivate());

        // Exactly one request is expected in each row, so an error status such as 500 must not
        // lead to a silent second try.
        const QList<FakeHttpRequest> sent = kiosk.backend->requestsTo(QStringLiteral("kiosk/deactivate"));
        QCOMPARE(sent.size(), 1);
        COMPARE_JSON(sent.first().json, Json({{"activation_code", "ABC123"}}));
        // Session and poller must change together: a poller left running would go on with the
        // token of a session that is gone.
        QCOMPARE(sessionKept(), !released);
        QCOMPARE(KioskConfigPoller::isRunning(), !released);
        if (released) {
            QVERIFY(failures.isEmpty());
            // Depth 1 means the stack was replaced, not pushed onto, so there is no way back to
            // the panel of the released kiosk.
            QCOMPARE(kiosk.nav->depth(), 1);
            QCOMPARE(kiosk.nav->topRouteName(), Routes::activationName);
            // The route bears the activation name but starts from the splash route's source, so
            // the name alone would not prove the right page is shown.
            QCOMPARE(kiosk.nav->top()->source.toString(), Routes::splash().source.toString());
            QCOMPARE(kiosk.nav->top()->fadeMs, 400);
        } else {
            QCOMPARE(failures.size(), 1);
            // The "Exception: " prefix is cut from what staff see: the 500 row's "Exception:
            // database down" becomes "Error deactivating: database down". The other messages pass
            // through unchanged.
            QCOMPARE(failures.first().first().toString(), QStringLiteral("Error deactivating: ") + QString(message).remove(QStringLiteral("Exception: ")));
            QVERIFY(!deactivation.deactivating());
            QCOMPARE(kiosk.nav->topRouteName(), Routes::controlPanelName);
        }
    }

    void networkFailureKeepsTheSession()
    {
        // Two dropped connections are queued, so a repeat of the same request would fail as well.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("kiosk/deactivate")), FakeFault::dropped(), 2);
        KioskDeactivation deactivation;
        QSignalSpy failures(&deactivation, &KioskDeactivation::failed);
        awaitTask(deactivation._doDeactivate());

        QCOMPARE(failures.size(), 1);
        // Only the start is compared, because the rest is the network layer's own wording.
        QVERIFY2(failures.first().first().toString().startsWith(QStringLiteral("Error deactivating: Network error: ")),
                 qPrintable(failures.first().first().toString()));
        QVERIFY(!deactivation.deactivating());
        QVERIFY(sessionKept());
        QVERIFY(KioskConfigPoller::isRunning());
    }

    void answerAfterThePanelClosedStillResets()
    {
        // The 300 ms delay keeps the request under way while the object is destroyed below.
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("kiosk/deactivate")), FakeFault::delayed(std::chrono::milliseconds(300)), 1);
        auto deactivation = std::make_unique<KioskDeactivation>();
        // A QCoro task starts running when called and returns at its first suspension, so the busy
        // flag is already set on the next line without the event loop turning.
        QCoro::Task<> running = deactivation->_doDeactivate();
        QVERIFY(deactivation->deactivating());
        // The coroutine outlives its object from here on. What runs after the answer must not
        // touch members, or this test would read freed memory.
        deactivation.reset();
        awaitTask(std::move(running));

        QVERIFY(!sessionKept());
        QVERIFY(!KioskConfigPoller::isRunning());
        QCOMPARE(kiosk.nav->depth(), 1);
        QCOMPARE(kiosk.nav->topRouteName(), Routes::activationName);
    }

    // The panel that opens after a new activation shows the new enrolment's cards, all of them,
    // not the few the last staff login had; and that login's reports are gone.
    void reactivationShowsOnlyTheNewLoginsCards()
    {
        // Staff permissions plus the right to deactivate stand for the previous login; if they
        // survived the reset, the new panel would show too few cards.
        Json lastLogin = control_panel_pin_dialog::defaultPermissions(QStringLiteral("staff"));
        lastLogin["deactivate_kiosk"] = true;
        KioskConfig::setPermissions(lastLogin);
        // The key is kept so that the final check asks for this very report. It is stored with the
        // current time, so a later miss comes from clearing and not from age.
        const QString reports = reports_cache::key(QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31"), QString());
        reports_cache::store(reports, {Clock::now(), false, Json::array(), 1, Json::array({{{"total", 120.5}}}), nullptr});

        KioskDeactivation deactivation;
        awaitTask(deactivation._doDeactivate());
        QCOMPARE(kiosk.nav->topRouteName(), Routes::activationName);
        ActivationScreenState activation;
        activation.codeController()->setText(QStringLiteral("demokitchen"));
        awaitTask(activation._activate());

        QCOMPARE(kiosk.nav->topRouteName(), Routes::controlPanelName);
        // Built after the activation, so its cards come from the new enrolment's permissions.
        ControlPanelScreenState panel;
        QStringList labels;
        for (const QVariant& card : panel.cards())
            labels.append(card.toMap().value(QStringLiteral("label")).toString());
        QCOMPARE(labels.size(), 6);
        QVERIFY(labels.contains(QStringLiteral("Reports")));
        QVERIFY(panel.deactivateShown());
        QVERIFY(!reports_cache::fresh(reports, Clock::now()));
    }

    void onlyYesDeactivates_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("sent");

        QTest::newRow("Yes") << QVariant(true) << true;
        QTest::newRow("No") << QVariant(false) << false;
        // An invalid QVariant is what the flow receives when the sheet closes without an answer;
        // it must count as No.
        QTest::newRow("dismissed") << QVariant() << false;
    }

    void onlyYesDeactivates()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, sent);

        KioskDeactivation deactivation;
        // The coroutine runs as far as its wait for an answer, so the sheet is already on top when
        // the call returns.
        QCoro::Task<> confirming = deactivation._confirmDeactivate();
        QCOMPARE(kiosk.nav->top()->source.toString(), QStringLiteral("qrc:/Kiosk/ui/YesNoSheet.qml"));
        QCOMPARE(kiosk.nav->top()->properties.value(QStringLiteral("title")).toString(), QStringLiteral("Deactivate Kiosk?"));
        QCOMPARE(kiosk.nav->top()->properties.value(QStringLiteral("message")).toString(),
                 QStringLiteral("This will deactivate the kiosk and return to the activation screen."));
        kiosk.nav->pop(answer);
        awaitTask(std::move(confirming));
        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("kiosk/deactivate")).size(), sent ? 1 : 0);
        QCOMPARE(sessionKept(), !sent);
    }

    void openCardPaymentsAskStaffAgain_data()
    {
        // logTakesReports matters only when staff go on; after a No nothing is reported, so the
        // first row's value has no effect.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("logTakesReports");
        QTest::addColumn<bool>("deactivated");

        QTest::newRow("staff keep the kiosk") << QVariant(false) << true << false;
        QTest::newRow("staff go on: each reported, then deactivated") << QVariant(true) << true << true;
        QTest::newRow("the order log refuses the reports: not deactivated") << QVariant(true) << false << false;
    }

    // The journal goes with the session: a payment that stays open after settling is counted for
    // staff, and reported to its order log before the kiosk lets go of it.
    void openCardPaymentsAskStaffAgain()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, logTakesReports);
        QFETCH(bool, deactivated);
        leaveACardPaymentOpen();
        if (!logTakesReports)
            kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("kiosk/update-order-log/1")),
                                                FakeFault::answer(FakeHttpReply::json(500, {{"success", false}})));

        KioskDeactivation deactivation;
        QSignalSpy failures(&deactivation, &KioskDeactivation::failed);
        QCoro::Task<> confirming = deactivation._confirmDeactivate();
        // Answers the first question, the plain "Deactivate Kiosk?", with Yes.
        kiosk.nav->pop(true);
        // Settling is tried between the two sheets and takes time, so the second one has to be
        // waited for.
        QTRY_COMPARE(kiosk.nav->top()->properties.value(QStringLiteral("title")).toString(), QStringLiteral("Card Payments Open"));
        QVERIFY(kiosk.nav->top()->properties.value(QStringLiteral("message")).toString().startsWith(
            QStringLiteral("1 card payment on this kiosk is not yet placed as an order.")));
        kiosk.nav->pop(answer);
        awaitTask(std::move(confirming));

        QCOMPARE(kiosk.backend->requestsTo(QStringLiteral("kiosk/deactivate")).size(), deactivated ? 1 : 0);
        QCOMPARE(sessionKept(), !deactivated);
        // The last event must be payment_uncertain exactly when the log accepts reports. After a
        // No this is skipped, as no report is due.
        if (answer.toBool())
            QCOMPARE(events(kiosk.backend->orderLog(1)).endsWith(QStringLiteral("payment_uncertain")), logTakesReports);
        if (answer.toBool() && !logTakesReports) {
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures.first().first().toString(),
                     QStringLiteral("Error deactivating: the open card payments could not be reported to the order log."));
        }
        // While the kiosk is kept, the open payment must remain in the journal so that it can
        // still be settled later.
        if (!deactivated)
            QCOMPARE(awaitTask(PaymentJournal::entries()).size(), 1);
    }

    void requestBody_data()
    {
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("body");

        // A missing session and a missing, null or empty code all give an empty object instead of
        // a code field without a value. A numeric code is sent as text: 1234 becomes "1234".
        QTest::newRow("no session") << QByteArray() << QByteArray("{}");
        QTest::newRow("no code") << QByteArray(R"({"device_id":"d"})") << QByteArray("{}");
        QTest::newRow("null code") << QByteArray(R"({"activation_code":null})") << QByteArray("{}");
        QTest::newRow("empty code") << QByteArray(R"({"activation_code":""})") << QByteArray("{}");
        QTest::newRow("text code") << QByteArray(R"({"activation_code":"ABC"})") << QByteArray(R"({"activation_code":"ABC"})");
        QTest::newRow("number code") << QByteArray(R"({"activation_code":1234})") << QByteArray(R"({"activation_code":"1234"})");
    }

    void requestBody()
    {
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, body);

        // An empty byte array stands for no session at all; it must not reach the parser, which
        // throws on empty input.
        const std::optional<Json> stored = session.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(session.toStdString()));
        COMPARE_JSON(KioskDeactivation::requestBody(stored), Json::parse(body.toStdString()));
    }

    void availability_data()
    {
        QTest::addColumn<QByteArray>("permissions");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("available");

        QTest::newRow("allowed") << QByteArray(R"({"deactivate_kiosk":true})") << false << true;
        // A permission set without the entry counts as allowed; only an explicit false takes the
        // action away. Being offline overrides even an explicit true.
        QTest::newRow("no entry") << QByteArray(R"({"orders":true})") << false << true;
        QTest::newRow("not allowed") << QByteArray(R"({"deactivate_kiosk":false})") << false << false;
        QTest::newRow("offline") << QByteArray(R"({"deactivate_kiosk":true})") << true << false;
    }

    void availability()
    {
        QFETCH(QByteArray, permissions);
        QFETCH(bool, offline);
        QFETCH(bool, available);

        KioskConfig::setPermissions(Json::parse(permissions.toStdString()));
        KioskDeactivation deactivation;
        // Set after the object exists, so available() has to read the current state and not one
        // remembered from construction.
        KioskConfig::setInternetOffline(offline);
        QCOMPARE(deactivation.available(), available);
    }
};

// The Q_OBJECT class lives in this source file, so its moc output is included below, after the
// class is complete.
QTEST_MAIN(TestKioskDeactivation)
#include "tst_kiosk_deactivation.moc"
