#include "cart_fixture.h"
#include "cart_menu_double.h"
#include "console_capture.h"
#include "journal_on_disk.h"
#include "kitchen_printer_setting.h"
#include "session_reopen.h"
#include "teya_test_kiosk.h"

#include "core/backend/crash_report_service.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "features/cart/cart_screen.h"
#include "features/checkout/card_payment_orders.h"
#include "features/checkout/checkout_order.h"
#include "ordering/order_log_update.h"
#include "payments/dojo/dojo_service.h"
#include "payments/teya/teya_service.h"
#include "payments/teya/teya_token.h"
#include "features/checkout/payment_screen.h"
#include "payments/dojo/dojo_payment_terminal.h"
#include "payments/dojo/dojo_settlement.h"
#include "payments/dojo/dojo_terminal_store.h"
#include "payments/payment_journal.h"
#include "payments/payment_settler.h"
#include "payments/payment_terminal_factory.h"
#include "payments/teya/teya_payment_flow.h"
#include "payments/teya/teya_settlement.h"
#include "payments/teya/teya_storage.h"
#include "payments/worldpay/worldpay_payment_terminal.h"
#include "payments/worldpay/worldpay_service.h"
#include "payments/worldpay/worldpay_settlement.h"
#include "payments/worldpay/worldpay_storage.h"
#include "shell/error_handler.h"
#include "shell/inactivity_service.h"
#include "shell/navigator.h"

#include "escpos_decoder.h"
#include "fake_dojo.h"
#include "fake_network_printer.h"
#include "fake_worldpay.h"
#include "unreachable_port.h"

#include <QFile>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using namespace cart_fixture;
using namespace std::chrono_literals;

namespace {

const QString kPlaceOrder = QStringLiteral("kiosk/place-order");
const QString kAvailability = QStringLiteral("menu/check-availability");
const QString kDojoKey = QStringLiteral("sk_sandbox_fault_matrix");
const QString kTeyaReads = QStringLiteral("/poslink/v1/payment-requests/");
const QString kTeyaCreate = QStringLiteral("/poslink/v1/payment-requests");
const QString kDojoSessions = QStringLiteral("/terminal-sessions");
const QString kDojoReads = QStringLiteral("/terminal-sessions/");
const QString kTerminalBusy =
    QStringLiteral("The card machine is still busy with an earlier payment. Please do not use it, and ask a member of staff.");
// The longest a payment screen may stay up, in kiosk time: the longest poll of a provider and the
// failure view's countdown, with room to spare.
constexpr auto kScreenBound = 330s;

Navigator* nav()
{
    return Navigator::instance();
}

QList<FakeDojoStep> heldAtTheCard()
{
    return {{QStringLiteral("InitiateRequested"), {}}, {QStringLiteral("Initiated"), QStringLiteral("PresentCard")}};
}

QList<FakeDojoStep> declinedAtTheCard()
{
    return {{QStringLiteral("InitiateRequested"), {}},
            {QStringLiteral("Initiated"), QStringLiteral("PresentCard")},
            {QStringLiteral("Declined"), QStringLiteral("Declined")}};
}

FakeTeyaPosLink::Timeline teyaCapturedAtCancel()
{
    FakeTeyaPosLink::Timeline timeline = FakeTeyaPosLink::waitingTimeline();
    timeline.capturedAtCancel = true;
    return timeline;
}

// A sale whose terminal ends it on its own after the kiosk's connection has gone: nobody presents
// the card, and its result reaches no one.
FakeWorldpayTimeline worldpayCutOff(FakeWorldpayTimeline before)
{
    before.append(FakeWorldpayStep::result(QStringLiteral("timed_out")).after(200));
    return before;
}

// The panel's "Refresh Token": the new key is stored.
QCoro::Task<> refreshFromThePanel(QString key)
{
    QCoro::Task<QString> refresh = WorldpayService::refreshToken(key, QStringLiteral("INST-001"), QStringLiteral("POS-1"), false);
    const QString newKey = co_await std::move(refresh);
    co_await WorldpayStorage::saveWorldpayLicenseKey(newKey);
}

FakeWorldpayTimeline worldpaySplitResult()
{
    FakeWorldpayTimeline timeline = FakeWorldpayTimelines::approvedSale();
    for (FakeWorldpayStep& step : timeline) {
        if (step.kind == FakeWorldpayStep::Kind::result)
            step = step.splitInTwo();
    }
    return timeline;
}

// The customer walks away: the idle dialog runs out, cancels the payment and sends the kiosk home.
QCoro::Task<> leaveOnIdle()
{
    co_await InactivityService::instance()->cancelActivePayment();
    Navigator::instance()->popToFirst();
}

// Every call to Dojo breaks off, as when it cannot be reached.
bool anyCall(const FakeHttpRequest&)
{
    return true;
}

FakeFault backendDown()
{
    return FakeFault::answer(FakeHttpReply::json(500, {{"success", false}, {"message", "Internal error."}}));
}

// A backend that stored the order and then failed, or a gateway that gave up while it went on.
FakeFault storedThenFailed(int status)
{
    return FakeFault::answerAfterActing(FakeHttpReply::json(status, {{"success", false}, {"message", "Internal error."}}));
}

// The order-logs list as a backend may give it for good after a lost reply: refused, or the same
// page whatever page is asked for.
std::optional<FakeFault> orderLogsFault(const QString& fault)
{
    if (fault.contains(QLatin1String("order logs refused")))
        return FakeFault::answer(FakeHttpReply::json(403, {{"success", false}, {"message", "Forbidden."}}));
    if (fault.contains(QLatin1String("repeating its page")))
        return FakeFault::answer(FakeHttpReply::json(
            200, {{"success", true}, {"data", {{"orders", Json::array({{{"id", 9999}, {"order_number", "-"}}})}}}}));
    return std::nullopt;
}

// The wall time just before the trading day's end (04:00), on the kiosk's clock.
QDateTime justBeforeTheCut()
{
    return QDateTime(QDate::currentDate(), QTime(3, 59, 57));
}

FakeFault unauthorized()
{
    return FakeFault::answer(FakeHttpReply::json(401, {{"message", "Unauthorized"}}));
}

// What a fault leaves behind: the charges the terminal took and the orders placed for them. An
// order whose reply was lost, and that no order log shows placed, is left to staff instead of
// being sent twice.
struct Expected
{
    const char* fault;
    int charges;
    int orders;
};

// One cell of the matrix as it ended.
struct Cell
{
    QString provider;
    QString fault;
    QString outcome;
    qsizetype placed = 0;
    int charges = 0;
    qint64 screenSeconds = 0;
    // Sales left without their result at the provider; none where the fake cannot tell.
    std::optional<int> leftOpen;
};

}  // namespace

// Card payments on each provider's own client against its fake, with the network, the customer and
// the backend failing at every step of the checkout. Whatever happens, a charged card ends as
// exactly one order (at once, or from its capture record once the backend answers), no checkout is
// charged twice, the payment screen goes within a bound, a captured payment is never logged as
// failed, and no key or token reaches a log line. The matrix is printed at the end.
class TestPaymentFaults : public QObject
{
    Q_OBJECT

    TeyaTestKiosk teya;
    FakeBackend* backend = nullptr;
    std::unique_ptr<FakeDojo> dojo;
    std::unique_ptr<FakeWorldpay> worldpay;
    std::unique_ptr<CartMenuDouble> menu;
    std::unique_ptr<CartScreenState> state;
    std::unique_ptr<ConsoleCapture> console;
    QStringList secrets;
    QList<Cell> cells;
    // The configuration poll: every 5 kiosk seconds it finds the network back (the faults take
    // single requests, never the whole network).
    QTimer healing;

    FakeHttpServer& providerServer(const QString& provider)
    {
        return provider == QLatin1String("dojo") ? dojo->server() : teya.teya->apiServer();
    }

    void setUpProvider(const QString& provider)
    {
        Json kiosk = {{"payment_methods", Json::array({{{"id", 2}, {"name", "ONLINE"}, {"methods", {provider.toStdString()}}}})},
                      {"currency_symbol", "£"},
                      {"integration",
                       {{"worldpay_paypoint_ref", "INST-001"}, {"worldpay_pos_id", "POS-1"}, {"worldpay_pos_reference", "Kiosk"}}}};
        PaymentTerminalFactory& factory = PaymentTerminalFactory::instance();
        if (provider == QLatin1String("dojo")) {
            dojo = std::make_unique<FakeDojo>();
            dojo->setAccount({kDojoKey, {}, {}});
            QVERIFY(dojo->listen(0, FakeTls::signedByAuthority()));
            qputenv("KIOSK_DOJO_URL", dojo->origin().toString().toUtf8());
            kiosk["dojo_api_key"] = kDojoKey.toStdString();
            KioskConfig::initialize({{"kiosk", kiosk}});
            awaitTask(DojoTerminalStore::save({{"terminalId", "TRM-001"}}));
            DojoPaymentTerminal::registerWith(factory);
            secrets = {kDojoKey};
        } else if (provider == QLatin1String("teya")) {
            KioskConfig::initialize({{"kiosk", kiosk}});
            const Json login = teya.deviceLogin();
            const QString access = QString::fromStdString(login["access_token"].get<std::string>());
            const QString refresh = QString::fromStdString(login["refresh_token"].get<std::string>());
            awaitTask(TeyaStorage::saveTeyaAuth(false, access, login["expires_in"].get<qint64>(), refresh));
            awaitTask(KioskStorage::saveTeyaActive(true));
            awaitTask(TeyaStorage::saveTeyaTerminal(
                {{"terminal_id", TeyaTestKiosk::kTerminalId.toStdString()}, {"store_id", TeyaTestKiosk::kStoreId.toStdString()}}));
            TeyaPaymentFlow::registerWith(factory);
            secrets = {access, refresh, TeyaTestKiosk::kClientSecret};
        } else {
            worldpay = std::make_unique<FakeWorldpay>();
            QVERIFY(worldpay->listen());
            qputenv("KIOSK_WORLDPAY_URL", worldpay->url().toString().toUtf8());
            worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::approvedSale());
            KioskConfig::initialize({{"kiosk", kiosk}});
            const QString key = FakeWorldpay::makeLicenseKey(QDateTime::currentSecsSinceEpoch() + 24 * 3600);
            awaitTask(WorldpayStorage::saveWorldpayActive());
            awaitTask(WorldpayStorage::saveWorldpayLicenseKey(key));
            WorldpayPaymentTerminal::registerWith(factory);
            secrets = {key};
        }
    }

    // Sets the fault before the payment starts; the returned action runs once the payment screen
    // shows, with the running terminal.
    std::function<void(PaymentTerminal*)> arrange(const QString& provider, const QString& fault)
    {
        const bool dojoRun = provider == QLatin1String("dojo");
        const bool teyaRun = provider == QLatin1String("teya");
        const auto cancelAtTheCard = [](PaymentTerminal* terminal) {
            QTRY_VERIFY_WITH_TIMEOUT(terminal->step() == PaymentTerminal::Step::Presenting
                                         || terminal->step() == PaymentTerminal::Step::Waiting,
                                     20000);
            terminal->cancelSession();
        };
        // The kiosk's waits run ten times faster once the sale's connection is up, so a time limit
        // passes within the cell.
        const auto speedUpTheSale = [this] {
            connect(worldpay.get(), &FakeWorldpay::connectionOpened, worldpay.get(), [] { Clock::setTimeScale(200); });
        };
        // Once the failure view shows (uncertain or not, where the cell knows), the customer closes it.
        const auto closeWhenFailed = [](std::optional<bool> uncertain, bool cancelFirst = false) {
            return [uncertain, cancelFirst](PaymentTerminal* shown) {
                const QPointer<PaymentTerminal> terminal(shown);
                if (cancelFirst) {
                    QTRY_VERIFY_WITH_TIMEOUT(terminal->step() == PaymentTerminal::Step::Presenting, 20000);
                    terminal->cancelSession();
                }
                QTRY_VERIFY_WITH_TIMEOUT(!terminal || terminal->finished() || terminal->isClosed(), 20000);
                // An uncertain end keeps its screen up until the customer closes it.
                if (uncertain == true)
                    QVERIFY(terminal && !terminal->isClosed());
                if (!terminal || terminal->isClosed())
                    return;
                if (uncertain)
                    QCOMPARE(terminal->outcomeUncertain(), *uncertain);
                terminal->closeFailed();
            };
        };
        const auto tearDownAtTheCard = [](PaymentTerminal* terminal) {
            QTRY_VERIFY_WITH_TIMEOUT(terminal->step() == PaymentTerminal::Step::Presenting, 20000);
            KioskConfig::setKioskInactive(true);
            nav()->popToFirst();
        };
        // The order goes out while the fault still stands.
        const auto orderSent = [this](PaymentTerminal*) {
            QTRY_VERIFY_WITH_TIMEOUT(!backend->requestsTo(kPlaceOrder).isEmpty(), 30000);
        };
        const auto holdAtTheCard = [&] {
            if (dojoRun)
                dojo->setDefaultScript(heldAtTheCard());
            else if (teyaRun)
                teya.teya->posLink().setTimeline(FakeTeyaPosLink::waitingTimeline());
            else
                worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
        };

        if (fault == QLatin1String("declined")) {
            if (dojoRun)
                dojo->setDefaultScript(declinedAtTheCard());
            else if (teyaRun)
                teya.teya->posLink().setTimeline(FakeTeyaPosLink::declinedTimeline());
            else
                worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::declinedSale());
        } else if (fault == QLatin1String("customer cancels at the card")) {
            holdAtTheCard();
            return cancelAtTheCard;
        } else if (fault == QLatin1String("idle timer cancels")) {
            holdAtTheCard();
            return [](PaymentTerminal* terminal) {
                QTRY_VERIFY_WITH_TIMEOUT(terminal->step() != PaymentTerminal::Step::Connecting, 20000);
                InactivityService* inactivity = InactivityService::instance();
                QVERIFY(inactivity->paymentCancelCallback);
                fireAndForget(inactivity->paymentCancelCallback());
            };
        } else if (fault == QLatin1String("idle dialog sends the kiosk home while Dojo is unreachable, the card taken meanwhile")) {
            dojo->setDefaultScript({{QStringLiteral("InitiateRequested"), {}},
                                    {QStringLiteral("Initiated"), QStringLiteral("PresentCard")},
                                    {QStringLiteral("Captured"), QStringLiteral("Approved"), FakeDojoStep::kWhenMovedOn}});
            return [this](PaymentTerminal* terminal) {
                QTRY_VERIFY_WITH_TIMEOUT(terminal->step() == PaymentTerminal::Step::Presenting, 20000);
                dojo->server().injectFault(anyCall, FakeFault::dropped());
                const QString session = dojo->sessionIds().constLast();
                QVERIFY(dojo->moveOn(session));
                fireAndForget(leaveOnIdle());
                // Dojo answers again while the kiosk still reads the cancelled session's end.
                const auto readAfterCancel = [this, session] {
                    const QList<FakeHttpRequest> seen = dojo->server().journal();
                    const auto cancel = std::find_if(seen.cbegin(), seen.cend(), [&session](const FakeHttpRequest& request) {
                        return request.path == kDojoReads + session + QStringLiteral("/cancel");
                    });
                    return std::any_of(cancel, seen.cend(), [&session](const FakeHttpRequest& request) {
                        return request.method == "GET" && request.path == kDojoReads + session;
                    });
                };
                QTRY_VERIFY(readAfterCancel());
                dojo->server().clearFaults();
            };
        } else if (fault == QLatin1String("card captured as the cancel arrives")) {
            if (dojoRun) {
                dojo->setDefaultScript(heldAtTheCard());
                dojo->captureBeforeNextCancel();
            } else if (teyaRun) {
                teya.teya->posLink().setTimeline(teyaCapturedAtCancel());
            } else {
                worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::saleTakingTheCardAsTheAbortArrives());
            }
            return cancelAtTheCard;
        } else if (fault == QLatin1String("cancel during creation")) {
            providerServer(provider).injectFault(dojoRun ? kDojoSessions : kTeyaCreate, FakeFault::delayed(1500ms), 1);
            return [](PaymentTerminal* terminal) { terminal->cancelSession(); };
        } else if (fault == QLatin1String("creation reply lost")) {
            providerServer(provider).injectFault(dojoRun ? kDojoSessions : kTeyaCreate, FakeFault::replyLost(), 1);
        } else if (fault == QLatin1String("connection dropped mid-poll")) {
            injectAtRead(provider, 2, FakeFault::dropped());
        } else if (fault == QLatin1String("read slower than its limit")) {
            injectAtRead(provider, 2, FakeFault::delayed(dojoRun ? 1500ms : 2500ms));
        } else if (fault == QLatin1String("401 mid-poll")) {
            injectAtRead(provider, 2, unauthorized());
        } else if (fault == QLatin1String("result lost")) {
            // The read that carries the capture: Dojo's third, Teya's fifth.
            injectAtRead(provider, dojoRun ? 3 : 5, FakeFault::replyLost());
        } else if (fault == QLatin1String("connection dropped mid-sale")) {
            speedUpTheSale();
            worldpay->setTimeline(FakeWorldpay::Exchange::sale,
                                  worldpayCutOff({FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")), FakeWorldpayStep::drop()}));
            return closeWhenFailed(true);
        } else if (fault == QLatin1String("cancel answered only after the sale's limit")) {
            speedUpTheSale();
            worldpay->setTimeline(FakeWorldpay::Exchange::sale,
                                  {FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")), FakeWorldpayStep::holdUntilAbort(),
                                   FakeWorldpayStep::result(QStringLiteral("succeeded"), QStringLiteral("GW-LATE")).after(1500)});
            return closeWhenFailed(true, true);
        } else if (fault == QLatin1String("card captured as the cancel arrives, its result a second later")) {
            FakeWorldpayTimeline late = FakeWorldpayTimelines::saleTakingTheCardAsTheAbortArrives();
            for (FakeWorldpayStep& step : late) {
                if (step.kind == FakeWorldpayStep::Kind::result)
                    step = step.after(1000);
            }
            worldpay->setTimeline(FakeWorldpay::Exchange::sale, late);
            return cancelAtTheCard;
        } else if (fault == QLatin1String("back online while the sale connects")) {
            // The sale is sent while a second attempt, were one started, would still be opening.
            worldpay->setConnectedDelay(300);
            return [this](PaymentTerminal* terminal) {
                QTRY_COMPARE(worldpay->connectionCount(), 1);
                QCOMPARE(terminal->step(), PaymentTerminal::Step::Connecting);
                worldpay->setHoldUpgrades(true);
                KioskConfig::setInternetOffline(true);
                KioskConfig::setInternetOffline(false);
                QTimer::singleShot(600, worldpay.get(), [this] { worldpay->setHoldUpgrades(false); });
            };
        } else if (fault == QLatin1String("no result within the sale's limit")) {
            speedUpTheSale();
            worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::saleWaitingForCard());
            // Cancelled when the abort's answer comes within its short wait, else uncertain.
            return closeWhenFailed(std::nullopt);
        } else if (fault == QLatin1String("error after the sale was sent")) {
            speedUpTheSale();
            worldpay->setTimeline(FakeWorldpay::Exchange::sale,
                                  {FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")),
                                   FakeWorldpayStep::paymentError(QStringLiteral(R"({"code":"TERMINAL_ERROR"})"))});
            return closeWhenFailed(true);
        } else if (fault == QLatin1String("result of another sale")) {
            speedUpTheSale();
            const FakeWorldpayStep strayCapture = FakeWorldpayStep::resultOfAnotherSale(QStringLiteral("succeeded"));
            worldpay->setBeforeReceipt(FakeWorldpay::Exchange::sale, {strayCapture});
            FakeWorldpayTimeline declined = FakeWorldpayTimelines::declinedSale();
            declined.prepend(strayCapture);
            worldpay->setTimeline(FakeWorldpay::Exchange::sale, declined);
            return closeWhenFailed(false);
        } else if (fault == QLatin1String("key refreshed from the panel during the sale")) {
            return [](PaymentTerminal* terminal) {
                QTRY_VERIFY_WITH_TIMEOUT(terminal->step() != PaymentTerminal::Step::Connecting, 20000);
                fireAndForget(refreshFromThePanel(*awaitTask(WorldpayStorage::loadWorldpayLicenseKey())));
            };
        } else if (fault == QLatin1String("terminal unreachable")) {
            worldpay->setHoldUpgrades(true);
            return closeWhenFailed(false);
        } else if (fault == QLatin1String("frame without its end")) {
            speedUpTheSale();
            const QString chunk(100'000, u'x');
            worldpay->setTimeline(FakeWorldpay::Exchange::sale,
                                  worldpayCutOff({FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")),
                                                  FakeWorldpayStep::raw(QStringLiteral("MESSAGE\n\n") + chunk),
                                                  FakeWorldpayStep::raw(chunk), FakeWorldpayStep::raw(chunk)}));
            return [this, closeWhenFailed](PaymentTerminal* terminal) {
                closeWhenFailed(true)(terminal);
                // The kiosk dropped the connection at the frame's bound, rather than reading on.
                QVERIFY(!worldpay->connection(0).commands().contains(QStringLiteral("DISCONNECT")));
            };
        } else if (fault == QLatin1String("screen torn down as the card is taken")) {
            // The kiosk goes out of order (or its session expires) at the card: the terminal takes it
            // as the abort arrives, with nobody left on screen to hear it.
            worldpay->setTimeline(FakeWorldpay::Exchange::sale, FakeWorldpayTimelines::saleTakingTheCardAsTheAbortArrives());
            return tearDownAtTheCard;
        } else if (fault == QLatin1String("screen torn down, the sale then dropped")) {
            worldpay->setTimeline(FakeWorldpay::Exchange::sale,
                                  worldpayCutOff({FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")),
                                                  FakeWorldpayStep::holdUntilAbort(), FakeWorldpayStep::drop()}));
            return tearDownAtTheCard;
        } else if (fault == QLatin1String("result frame split")) {
            worldpay->setTimeline(FakeWorldpay::Exchange::sale, worldpaySplitResult());
        } else if (fault == QLatin1String("access denied")) {
            worldpay->setConnectReply(FakeWorldpay::ConnectReply::accessDenied);
        } else if (fault == QLatin1String("no answer to CONNECT")) {
            worldpay->setConnectReply(FakeWorldpay::ConnectReply::silent);
        } else if (fault == QLatin1String("kiosk deactivated during the success delay")) {
            return [](PaymentTerminal* terminal) {
                QTRY_VERIFY_WITH_TIMEOUT(terminal->step() == PaymentTerminal::Step::Success, 20000);
                KioskConfig::setKioskInactive(true);
            };
        } else if (fault == QLatin1String("place-order 500")) {
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), backendDown());
            return orderSent;
        } else if (fault == QLatin1String("place-order 500 after the backend stored it")) {
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), storedThenFailed(500), 1);
            return orderSent;
        } else if (fault == QLatin1String("place-order 504 from the gateway, the backend storing it")) {
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), storedThenFailed(504), 1);
            return orderSent;
        } else if (orderLogsFault(fault)) {
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), backendDown());
            return orderSent;
        } else if (fault == QLatin1String("captured across the trading day's end")) {
            // At the real pace: the payment screen must show before the end, on a loaded machine too.
            Clock::setTimeScale(1);
            Clock::setNow(justBeforeTheCut());
            return [](PaymentTerminal*) { QVERIFY(Clock::now() < justBeforeTheCut().addSecs(3)); };
        } else if (fault == QLatin1String("place-order time-out")) {
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::stalled(), 1);
            return orderSent;
        } else if (fault == QLatin1String("place-order reply lost after the backend stored it")) {
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::replyLost(), 1);
            return orderSent;
        } else if (fault == QLatin1String("killed after capture, restarted")) {
            // Offline, so that no place-order leaves before the kill: one sent and answered 5xx
            // would rightly go to staff instead.
            KioskConfig::setInternetOffline(true);
        }
        return {};
    }

    // The nth status read of the payment (counted from 1) meets the fault.
    void injectAtRead(const QString& provider, int nth, const FakeFault& fault)
    {
        FakeHttpServer& server = providerServer(provider);
        const QString reads = provider == QLatin1String("dojo") ? kDojoReads : kTeyaReads;
        auto seen = std::make_shared<int>(0);
        connect(&server, &FakeHttpServer::requestReceived, this, [&server, reads, nth, fault, seen](const FakeHttpRequest& request) {
            if (request.method != "GET" || !request.path.startsWith(reads))
                return;
            if (++*seen == nth - 1)
                server.injectFault(request.path, fault, 1);
        });
    }

    // Colas in the cart on the cart screen, its availability read: the customer is about to pay.
    [[nodiscard]] bool colasAtTheCheckout(int quantity = 2, double price = 1.59)
    {
        menu->cart = {plain(kCola, quantity, price)};
        state = std::make_unique<CartScreenState>();
        state->setScreen(menu->screen());
        return QTest::qWaitFor([this] { return backend->requestsTo(kAvailability).size() == 1; });
    }

    int charges(const QString& provider) const
    {
        if (provider == QLatin1String("dojo"))
            return dojo->capturedSessionCount();
        if (provider == QLatin1String("teya"))
            return teya.teya->posLink().successfulRequestCount();
        return worldpay->capturedSaleCount();
    }

    static QList<PaymentJournalEntry> journal() { return awaitTask(PaymentJournal::entries()); }

    static bool captured(const QList<PaymentJournalEntry>& entries)
    {
        return std::any_of(entries.cbegin(), entries.cend(), [](const PaymentJournalEntry& entry) { return entry.captured(); });
    }

    // Payments the fake still runs: a later customer would meet a busy terminal, or pay into them.
    int livePayments(const QString& provider) const
    {
        if (provider == QLatin1String("dojo"))
            return int(dojo->liveSessionIds().size());
        if (provider == QLatin1String("teya")) {
            int live = 0;
            for (const QString& id : teya.teya->posLink().paymentRequestIds()) {
                const QString status = QString::fromStdString(teya.teya->posLink().paymentRequest(id).value("status", std::string()));
                live += !QStringList{"SUCCESSFUL", "DECLINED", "CANCELLED", "FAILED"}.contains(status);
            }
            return live;
        }
        return 0;
    }

    bool eventLogged(const std::string& name) const
    {
        const Json log = backend->orderLog(1);
        if (!log.is_object())
            return false;
        for (const Json& event : log.value("events", Json::array()))
            if (event.value("event", std::string()) == name)
                return true;
        return false;
    }

    bool failureLogged() const { return eventLogged("payment_failed"); }

    // The staff texts of the order log's events of one name, oldest first.
    QStringList eventMessages(const std::string& name) const
    {
        QStringList messages;
        const Json log = backend->orderLog(1);
        for (const Json& event : log.value("events", Json::array()))
            if (event.value("event", std::string()) == name)
                messages << QString::fromStdString(event.value("error_message", std::string()));
        return messages;
    }

    // The customer pays by card and leaves the payment screen, whatever became of the order.
    [[nodiscard]] bool paidAtTheTerminal()
    {
        if (!colasAtTheCheckout())
            return false;
        state->payNow();
        return nav()->pop(QStringLiteral("ok")) && QTest::qWaitFor([this] { return charges(QStringLiteral("dojo")) == 1; }, 30000);
    }

    // The kiosk starts again from its session file, with nothing in memory, and its settler's
    // first pass runs.
    void restart()
    {
        nav()->popToFirst();
        state.reset();
        QVERIFY(reopenSessionFromDisk());
        PaymentSettler::instance()->start();
    }

    // The entry a checkout of two colas (3.18) writes down before its payment, with the order log
    // made for it.
    static PaymentJournalEntry colasEntry(const QString& id, const QString& provider, Json terminal)
    {
        const CheckoutOrder order = CheckoutOrder::of({plain(kCola, 2, 1.59)}, 1, 3.18, 0, false, {});
        const std::optional<int> logId = awaitTask(OrderLogUpdate::create(order.orderLogBody(std::nullopt)));
        return {.id = id,
                .provider = provider,
                .createdAtMs = Clock::now().toMSecsSinceEpoch(),
                .orderLogId = logId,
                .amountMinor = 318,
                .currencyCode = QStringLiteral("GBP"),
                .terminal = std::move(terminal),
                .paymentLabel = QStringLiteral("Pay by Card"),
                .order = order.placeOrderBody(QStringLiteral("Online"), std::nullopt),
                .receipt = order.receipt(QStringLiteral("Pay by Card")).stored()};
    }

    // What a kiosk killed while its terminal waited for the card leaves: the journal's entry as the
    // terminal wrote it, and the payment live at the provider. With the reply to the creation lost,
    // the entry never learnt the payment's id. The card presented while the kiosk is down is the
    // provider moving on meanwhile.
    void cutOff(const QString& provider, bool replyLost, bool cardPresented, bool requestSent = true)
    {
        PaymentJournalEntry entry = colasEntry(QStringLiteral("cut-off-entry"), provider, Json::object());
        const std::optional<int> logId = entry.orderLogId;
        const QString key = QStringLiteral("cut-off-1");
        if (provider == QLatin1String("dojo")) {
            entry.terminal = {{"terminal_id", "TRM-001"}};
            dojo->scriptNextSession(cardPresented ? QList<FakeDojoStep>{{QStringLiteral("InitiateRequested"), {}},
                                                                        {QStringLiteral("Captured"), QStringLiteral("Approved")}}
                                                  : heldAtTheCard());
            const DojoAccount account{kDojoKey, std::nullopt, std::nullopt};
            const Json intent = awaitTask(DojoService::createPaymentIntent(account, 318, QStringLiteral("GBP"), logId));
            const QString intentId = QString::fromStdString(intent["id"].get<std::string>());
            entry.providerIds["intent_id"] = intentId.toStdString();
            const Json session = awaitTask(DojoService::createTerminalSession(account, intentId, QStringLiteral("TRM-001")));
            const QString sessionId = QString::fromStdString(session["id"].get<std::string>());
            if (!replyLost)
                entry.providerIds["session_id"] = sessionId.toStdString();
            awaitTask(DojoService::getSessionStatus(account, sessionId));
        } else if (provider == QLatin1String("teya")) {
            entry.terminal = {{"terminal_id", TeyaTestKiosk::kTerminalId.toStdString()},
                              {"store_id", TeyaTestKiosk::kStoreId.toStdString()}};
            // The key is written down before the creation goes.
            entry.reference = key;
            teya.teya->posLink().setTimeline(cardPresented ? FakeTeyaPosLink::paidTimeline() : FakeTeyaPosLink::waitingTimeline());
            const QString token = awaitTask(resolveTeyaToken(false));
            const Json created = awaitTask(TeyaService::createPaymentRequest(token, 318, QStringLiteral("GBP"), TeyaTestKiosk::kStoreId,
                                                                             TeyaTestKiosk::kTerminalId, key));
            const QString id = QString::fromStdString(created.value("payment_request_id", created.value("id", std::string())));
            if (!replyLost)
                entry.providerIds["payment_request_id"] = id.toStdString();
            for (int read = 0; cardPresented && read < 8; ++read)
                awaitTask(TeyaService::getPaymentStatus(token, id));
        } else if (requestSent) {
            // Worldpay keeps nothing the kiosk can read back: the entry tells only whether the sale
            // may have gone, by the merchant reference written down before it.
            entry.reference = WorldpayService::_genMerchantRef();
        }
        // As the dead kiosk left it on disk: written down, and held by nobody now.
        awaitTask(PaymentJournal::open(entry));
    }

private slots:
    void initTestCase()
    {
        teya.initTestCase();
        // As the app wires and starts the settler.
        PaymentSettler* settler = PaymentSettler::instance();
        settler->setOrderSide(card_payment_orders::orderSide());
        dojo_settlement::registerWith(*settler);
        teya_settlement::registerWith(*settler);
        worldpay_settlement::registerWith(*settler);
        settler->start();
        connect(&healing, &QTimer::timeout, this, [] { KioskConfig::setInternetOffline(false); });
    }

    void init()
    {
        QVERIFY(teya.setUp());
        backend = teya.kiosk.backend.get();
        // The backend's 60 s limit stays 3 s, so a loaded machine never times a request out.
        Clock::setTimeScale(20);
        menu = std::make_unique<CartMenuDouble>();
        nav()->attach();
        nav()->replaceAll({QStringLiteral("Home Screen"), QUrl(QStringLiteral("qrc:/home.qml"))});
        nav()->push({QStringLiteral("Menu Screen"), QUrl(QStringLiteral("qrc:/menu.qml"))});
        console = std::make_unique<ConsoleCapture>();
        healing.start(Clock::realMs(5s));
    }

    void cleanup()
    {
        const QStringList lines = ConsoleCapture::lines();
        console.reset();
        healing.stop();
        // What the kiosk said, to tell why a cell failed.
        if (QTest::currentTestFailed())
            for (const QString& line : lines)
                qInfo().noquote() << line;
        nav()->popToFirst();
        state.reset();
        menu.reset();
        QTest::qWait(50);
        Clock::reset();
        PaymentTerminalFactory::instance() = {};
        dojo.reset();
        worldpay.reset();
        teya.tearDown();
        ErrorHandler::hideOfflinePopup();
        KioskConfig::setInternetOffline(false);
        KioskConfig::setKioskInactive(false);
        InactivityService::instance()->setIsPaymentProcessing(false);
        CrashReportService::_lastReportTimes.clear();
    }

    void cleanupTestCase()
    {
        qInfo().noquote() << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
                                 .arg(QStringLiteral("provider"), -9)
                                 .arg(QStringLiteral("fault"), -52)
                                 .arg(QStringLiteral("outcome"), -24)
                                 .arg(QStringLiteral("orders"))
                                 .arg(QStringLiteral("charges"))
                                 .arg(QStringLiteral("screen (kiosk s)"))
                                 .arg(QStringLiteral("left open"));
        for (const Cell& cell : cells)
            qInfo().noquote() << QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6 | %7")
                                     .arg(cell.provider, -9)
                                     .arg(cell.fault, -52)
                                     .arg(cell.outcome, -24)
                                     .arg(cell.placed, 6)
                                     .arg(cell.charges, 7)
                                     .arg(cell.screenSeconds, 16)
                                     .arg(cell.leftOpen ? QString::number(*cell.leftOpen) : QStringLiteral("-"), 9);
    }

    void cutOffWhileTheTerminalWaits_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("replyLost");
        QTest::addColumn<bool>("cardPresented");
        QTest::addColumn<bool>("requestSent");

        for (const QString provider : {"dojo", "teya"}) {
            for (const bool replyLost : {false, true}) {
                for (const bool presented : {false, true}) {
                    QTest::addRow("%s: %s, card %s", qPrintable(provider),
                                  replyLost ? "the creation's reply lost" : "waiting for the card",
                                  presented ? "presented while the kiosk is down" : "never presented")
                        << provider << replyLost << presented << true;
                }
            }
        }
        QTest::newRow("worldpay: the sale sent") << "worldpay" << false << false << true;
        QTest::newRow("worldpay: cut off before the sale went") << "worldpay" << false << false << false;
    }

    // The kiosk is killed while the terminal waits and started again on the same session folder:
    // its settler places a card taken meanwhile once, prints the kitchen ticket, and cancels a payment
    // still live; a Worldpay sale ends as uncertain for staff. Never a "payment_failed".
    void cutOffWhileTheTerminalWaits()
    {
        QFETCH(QString, provider);
        QFETCH(bool, replyLost);
        QFETCH(bool, cardPresented);
        QFETCH(bool, requestSent);
        setUpProvider(provider);
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        cutOff(provider, replyLost, cardPresented, requestSent);

        restart();
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 20000);

        // Teya reads a request by its id only: one whose creation's reply was lost is never asked
        // for again (that would start a request if the first never arrived). It is found in the
        // terminal's list: taken, its order is placed; still live, it is cancelled, so nobody pays
        // into it later, and staff check the terminal.
        const bool unknowable = provider == QLatin1String("teya") && replyLost && !cardPresented;
        const int charged = charges(provider);
        QCOMPARE(charged, cardPresented ? 1 : 0);
        QCOMPARE(backend->placedOrders().size(), qsizetype(unknowable ? 0 : charged));
        QCOMPARE(livePayments(provider), 0);
        QVERIFY(!failureLogged());
        if (unknowable) {
            QVERIFY(eventLogged("payment_uncertain"));
            QCOMPARE(teya.teya->posLink().paymentRequestIds().size(), 1);
        } else if (charged) {
            QTRY_COMPARE(kitchen.received().size(), 1);
            const QString ticket = decodeEscPosToText(kitchen.received().first());
            QVERIFY2(ticket.contains(QStringLiteral("1001")) && ticket.contains(QStringLiteral("2x Cola")), qPrintable(ticket));
            // Nobody was told of it before: the kitchen makes it as any other order.
            QVERIFY(!ticket.contains(QStringLiteral("LATE ORDER")));
        }
        // A Worldpay sale that may have gone is for staff to check; one cut off before it went took nothing.
        if (provider == QLatin1String("worldpay"))
            QCOMPARE(eventLogged("payment_uncertain"), requestSent);
        const QString fault = QStringLiteral("cut off, restarted: ") + (replyLost ? QStringLiteral("reply lost, ") : QString())
                              + (requestSent ? QString() : QStringLiteral("before the sale went, "))
                              + (cardPresented ? QStringLiteral("card presented") : QStringLiteral("card not presented"));
        const QString outcome = unknowable ? QStringLiteral("uncertain, left to staff")
                                : charged  ? QStringLiteral("charged, placed later")
                                           : QStringLiteral("not charged, no order");
        cells.append({provider, fault, outcome, backend->placedOrders().size(), charged, 0});
    }

    // A kiosk stopped while its terminal waited left the session live there: the next customer's
    // payment settles it first and finds the terminal free.
    void nextPaymentAfterACutOffFindsTheTerminalFree()
    {
        setUpProvider(QStringLiteral("dojo"));
        cutOff(QStringLiteral("dojo"), false, false);
        QVERIFY(reopenSessionFromDisk());
        QCOMPARE(livePayments(QStringLiteral("dojo")), 1);
        // At the kiosk's own pace, the settling goes well within the few seconds the payment waits.
        Clock::setTimeScale(1);

        QVERIFY(colasAtTheCheckout());
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        QTRY_VERIFY_WITH_TIMEOUT(nav()->topRouteName() == QLatin1String("Order Confirmed"), 30000);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(livePayments(QStringLiteral("dojo")), 0);
        QVERIFY(journal().isEmpty());
    }

    void earlierSessionOnTheTerminalIsSettledFirst_data()
    {
        QTest::addColumn<bool>("readStalled");

        QTest::newRow("its read slower than the pass before a payment: settled, then the payment") << false;
        QTest::newRow("its read never answered: the card machine is busy") << true;
    }

    // An earlier Dojo session still live on the customer's terminal, whose read outlasts the few
    // seconds the pass before a payment waits: it is settled under the terminal's hold before a new
    // session starts, so the new one never meets it busy. Where it cannot be settled, the customer
    // is told within seconds that the card machine is busy; nothing is charged.
    void earlierSessionOnTheTerminalIsSettledFirst()
    {
        QFETCH(bool, readStalled);
        setUpProvider(QStringLiteral("dojo"));
        cutOff(QStringLiteral("dojo"), false, false);
        QVERIFY(reopenSessionFromDisk());
        const QString earlier = dojo->sessionIds().constFirst();
        dojo->server().injectFault(FakeDojo::sessionPath(earlier), readStalled ? FakeFault::stalled() : FakeFault::delayed(6500ms), 1);
        // At the kiosk's own pace, so the read's delay outlasts the pass's limit.
        Clock::setTimeScale(1);

        const auto sessionsAsked = [this] {
            const QList<FakeHttpRequest> seen = dojo->server().journal();
            return std::count_if(seen.cbegin(), seen.cend(), [](const FakeHttpRequest& request) {
                return request.method == "POST" && request.path == kDojoSessions;
            });
        };
        const auto before = sessionsAsked();

        QVERIFY(colasAtTheCheckout());
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        if (readStalled) {
            QTRY_COMPARE_WITH_TIMEOUT(state->snackBarText(), kTerminalBusy, 30000);
            QTRY_VERIFY(!state->isProcessing());
            QVERIFY(!nav()->topRouteName().startsWith(QStringLiteral("Payment - ")));
            QCOMPARE(sessionsAsked(), before);
            QCOMPARE(charges(QStringLiteral("dojo")), 0);
            // The settler goes on with the earlier session once its read gives up. The row ends when
            // it has: a read still under way as the teardown closes the fake left Qt's network thread
            // closing its socket while the process exited.
            QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 30000);
            QCOMPARE(livePayments(QStringLiteral("dojo")), 0);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(nav()->topRouteName() == QLatin1String("Order Confirmed"), 60000);
        QCOMPARE(sessionsAsked(), before + 1);
        QVERIFY(dojo->session(earlier).value("status", std::string()) == "Canceled");
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(livePayments(QStringLiteral("dojo")), 0);
        QVERIFY(journal().isEmpty());
    }

    void nextTeyaPaymentAfterALostCreation_data()
    {
        QTest::addColumn<bool>("listingRefused");

        QTest::newRow("its request found and cancelled: the payment goes on") << false;
        QTest::newRow("the terminal cannot be listed: the card machine is busy") << true;
    }

    // A Teya creation whose reply was lost left its request waiting for a card at the terminal,
    // with the old cart's amount: the next customer's payment finds it in the terminal's list and
    // cancels it before its own starts, and staff check the terminal for the old one. While Teya
    // cannot list the terminal, the customer is told the card machine is busy and not to use it,
    // nothing new starts there, and the old request is ended once Teya answers.
    void nextTeyaPaymentAfterALostCreation()
    {
        QFETCH(bool, listingRefused);
        setUpProvider(QStringLiteral("teya"));
        cutOff(QStringLiteral("teya"), true, false);
        QVERIFY(reopenSessionFromDisk());
        FakeTeyaPosLink& posLink = teya.teya->posLink();
        const QString earlier = posLink.paymentRequestIds().constFirst();
        QCOMPARE(livePayments(QStringLiteral("teya")), 1);
        // The next customer pays.
        posLink.setTimeline(FakeTeyaPosLink::paidTimeline());
        // At the kiosk's own pace the settling goes well within the few seconds the payment waits; a
        // refused listing fails at once at any pace.
        const QString listing = QStringLiteral("/poslink/v2/payment-requests");
        if (listingRefused)
            teya.teya->apiServer().injectFault(listing, FakeFault::answer(FakeHttpReply::json(503, {{"title", "Service Unavailable"}})));
        else
            Clock::setTimeScale(1);

        QVERIFY(colasAtTheCheckout());
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        if (listingRefused) {
            QTRY_COMPARE_WITH_TIMEOUT(state->snackBarText(), kTerminalBusy, 30000);
            QTRY_VERIFY(!state->isProcessing());
            QVERIFY(!nav()->topRouteName().startsWith(QStringLiteral("Payment - ")));
            QCOMPARE(posLink.paymentRequestIds(), QStringList{earlier});
            QCOMPARE(livePayments(QStringLiteral("teya")), 1);
            QTRY_VERIFY(eventLogged("payment_unsettled"));
            teya.teya->apiServer().clearFaults();
            QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 30000);
            QCOMPARE(charges(QStringLiteral("teya")), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(nav()->topRouteName() == QLatin1String("Order Confirmed"), 60000);
            QCOMPARE(posLink.paymentRequestIds().size(), 2);
            QCOMPARE(charges(QStringLiteral("teya")), 1);
            QCOMPARE(backend->placedOrders().size(), 1);
            QTRY_VERIFY(journal().isEmpty());
        }
        QCOMPARE(QString::fromStdString(posLink.paymentRequest(earlier).value("status", std::string())), QStringLiteral("CANCELLED"));
        QCOMPARE(livePayments(QStringLiteral("teya")), 0);
        QVERIFY(eventLogged("payment_uncertain"));
        QVERIFY(!failureLogged());
    }

    void cardTakenAfterSomeoneMayHaveActedIsPlacedLate_data()
    {
        QTest::addColumn<bool>("turnedAway");

        QTest::newRow("nobody turned away since: placed once, late") << false;
        QTest::newRow("a later customer turned away at the card machine: placed once, late") << true;
    }

    // A kiosk stopped while Dojo waited for the card left the session live there, and the restarted
    // kiosk cannot read it: staff are told that payment could not be checked, or (their order log
    // refusing the word) a later customer at that card machine, whose read still hangs, is told it
    // is busy. The card then taken there is one order all the same: placed once, its kitchen ticket
    // marked late, as someone may have served or refunded its customer by hand, or paid it, and its
    // log tells staff why first, naming the payment.
    void cardTakenAfterSomeoneMayHaveActedIsPlacedLate()
    {
        QFETCH(bool, turnedAway);
        setUpProvider(QStringLiteral("dojo"));
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        cutOff(QStringLiteral("dojo"), false, false);
        const QString earlier = dojo->sessionIds().constFirst();
        if (turnedAway) {
            // Staff hear nothing of it: only the customer turned away makes its order late.
            const auto unsettled = [](const FakeHttpRequest& request) {
                return request.json.is_object() && request.json.value("event", std::string()) == "payment_unsettled";
            };
            const FakeHttpReply refused = FakeHttpReply::json(422, {{"success", false}, {"message", "Refused."}});
            backend->server().injectFault(unsettled, FakeFault::answer(refused));
            QVERIFY(reopenSessionFromDisk());
            dojo->server().injectFault(FakeDojo::sessionPath(earlier), FakeFault::stalled());
            QVERIFY(colasAtTheCheckout());
            // Turned away, the customer may pay there all the same: that is on the disk first.
            std::optional<bool> markedWhenTurnedAway;
            QObject watch;
            connect(state.get(), &CartScreenState::snackBarChanged, &watch, [&] {
                if (state->snackBarText() == kTerminalBusy && !markedWhenTurnedAway)
                    markedWhenTurnedAway = actedByHandOnDisk(QStringLiteral("cut-off-entry"));
            });
            state->payNow();
            QVERIFY(nav()->pop(QStringLiteral("ok")));
            QTRY_COMPARE_WITH_TIMEOUT(state->snackBarText(), kTerminalBusy, 30000);
            QCOMPARE(markedWhenTurnedAway, std::optional<bool>(true));
            QTRY_VERIFY(!state->isProcessing());
            QTRY_VERIFY(!journal().isEmpty() && journal().constFirst().actedByHand);
            QVERIFY(!eventLogged("payment_unsettled"));
        } else {
            dojo->server().injectFault(FakeDojo::sessionPath(earlier),
                                       FakeFault::answer(FakeHttpReply::json(503, {{"title", "Service Unavailable"}})));
            restart();
            QTRY_VERIFY_WITH_TIMEOUT(eventLogged("payment_unsettled"), 30000);
        }

        // A card presented at the terminal, still showing the old cart's amount.
        dojo->captureBeforeNextCancel();
        dojo->server().clearFaults();
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 30000);
        QTRY_COMPARE(kitchen.received().size(), 1);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QVERIFY(decodeEscPosToText(kitchen.received().first()).contains(QStringLiteral("LATE ORDER")));
        const QStringList alerts = eventMessages("order_late");
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts.first().contains(earlier) && alerts.first().contains(QStringLiteral("may have acted on it by hand")),
                 qPrintable(alerts.first()));
        QVERIFY(!failureLogged());
        QCOMPARE(livePayments(QStringLiteral("dojo")), 0);
    }

    // Someone may act on the payment by hand while its order goes (its customer sent to staff as
    // the settler places it): the kitchen ticket, printed after the backend's answer, is late, and
    // its log says why first.
    void markWrittenWhileTheOrderGoesReachesTheTicket()
    {
        setUpProvider(QStringLiteral("dojo"));
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        cutOff(QStringLiteral("dojo"), false, true);
        QObject watch;
        connect(&backend->server(), &FakeHttpServer::requestReceived, &watch, [](const FakeHttpRequest& request) {
            if (request.path == FakeBackend::apiPath(kPlaceOrder))
                fireAndForget(PaymentJournal::markActedByHand(QStringLiteral("cut-off-entry")));
        });
        restart();
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 30000);
        QTRY_COMPARE(kitchen.received().size(), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QVERIFY(decodeEscPosToText(kitchen.received().first()).contains(QStringLiteral("LATE ORDER")));
        const QStringList alerts = eventMessages("order_late");
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts.first().contains(QStringLiteral("may have acted on it by hand")), qPrintable(alerts.first()));
    }

    // The disk lost what the kiosk did after the capture (the capture's mark and the try of its
    // order), though the order went: the restarted kiosk reads the capture from Dojo, finds the
    // order in its order log and finishes it, rather than sending it again.
    void captureReadFromTheProviderIsLookedUpBeforeItsOrderGoes()
    {
        setUpProvider(QStringLiteral("dojo"));
        cutOff(QStringLiteral("dojo"), false, true);
        const PaymentJournalEntry entry = journal().constFirst();
        QVERIFY(!entry.captured() && !entry.placementTried && entry.orderLogId);
        Json order = entry.order;
        order["order_log_id"] = *entry.orderLogId;
        awaitTask(KioskApi::post(kPlaceOrder, order));
        QCOMPARE(backend->placedOrders().size(), 1);

        restart();
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 20000);
        QTest::qWait(300);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QVERIFY(eventLogged("order_placed"));
        QVERIFY(!eventLogged("order_unconfirmed"));
        QVERIFY(!failureLogged());
    }

private:
    // Each provider's rows are a test of their own, so that the three run side by side.
    static void addFaultRows(const QString& provider)
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("charges");
        QTest::addColumn<int>("orders");

        const QList<Expected> everywhere = {
            {"approved", 1, 1},
            {"declined", 0, 0},
            {"customer cancels at the card", 0, 0},
            {"idle timer cancels", 0, 0},
            {"kiosk deactivated during the success delay", 1, 1},
            // Nothing was stored, but a 500 cannot say so: the order logs show no order, and staff
            // are told rather than the order going twice.
            {"place-order 500", 1, 0},
            {"place-order 500 after the backend stored it", 1, 1},
            {"place-order time-out", 1, 0},
            {"place-order reply lost after the backend stored it", 1, 1},
            {"killed after capture, restarted", 1, 1},
            {"card captured as the cancel arrives", 1, 1},
        };
        const QList<Expected> dojoPolled = {
            {"cancel during creation", 0, 0},
            {"creation reply lost", 0, 0},
            {"connection dropped mid-poll", 1, 1},
            {"read slower than its limit", 1, 1},
            {"401 mid-poll", 1, 1},
            {"result lost", 1, 1},
            {"idle dialog sends the kiosk home while Dojo is unreachable, the card taken meanwhile", 1, 1},
            {"place-order 504 from the gateway, the backend storing it", 1, 1},
            {"place-order 500, the order logs refused for good", 1, 0},
            {"place-order 500, the order-logs list repeating its page", 1, 0},
            {"captured across the trading day's end", 1, 1},
        };
        const QList<Expected> teyaPolled = {
            {"cancel during creation", 0, 0},
            {"creation reply lost", 1, 1},
            {"connection dropped mid-poll", 1, 1},
            {"read slower than its limit", 1, 1},
            {"401 mid-poll", 1, 1},
            {"result lost", 1, 1},
        };
        const QList<Expected> stomp = {
            {"connection dropped mid-sale", 0, 0},
            {"result frame split", 1, 1},
            {"access denied", 0, 0},
            {"no answer to CONNECT", 0, 0},
            {"cancel answered only after the sale's limit", 0, 0},
            {"card captured as the cancel arrives, its result a second later", 1, 1},
            {"back online while the sale connects", 1, 1},
            {"no result within the sale's limit", 0, 0},
            {"error after the sale was sent", 0, 0},
            {"result of another sale", 0, 0},
            {"key refreshed from the panel during the sale", 1, 1},
            {"terminal unreachable", 0, 0},
            {"frame without its end", 0, 0},
            {"screen torn down as the card is taken", 1, 1},
            {"screen torn down, the sale then dropped", 0, 0},
        };
        QList<Expected> rows = everywhere;
        rows += provider == QLatin1String("worldpay") ? stomp : provider == QLatin1String("dojo") ? dojoPolled : teyaPolled;
        for (const Expected& row : rows)
            QTest::newRow(row.fault) << QString::fromLatin1(row.fault) << row.charges << row.orders;
    }

    void runFault(const QString& provider)
    {
        QFETCH(QString, fault);
        QFETCH(int, charges);
        QFETCH(int, orders);
        setUpProvider(provider);
        const std::function<void(PaymentTerminal*)> during = arrange(provider, fault);

        QVERIFY(colasAtTheCheckout());
        // The payment screen shows (seen as it is pushed: a screen that fails at once goes again
        // within the same moment), and goes within its bound.
        const auto onPaymentScreen = [] { return nav()->topRouteName().startsWith(QStringLiteral("Payment - ")); };
        // Kiosk time, which a cell may speed up while the screen shows.
        std::optional<qint64> shownAt;
        QPointer<PaymentTerminal> terminal;
        const QMetaObject::Connection pushed = connect(nav(), &Navigator::rowsInserted, this, [&] {
            if (!shownAt && onPaymentScreen()) {
                shownAt = Clock::monotonicMs();
                terminal = nav()->top()->properties.value("screen").value<PaymentScreen>().terminal;
            }
        });
        // Only a backend out of reach makes the kiosk offline.
        bool wentOffline = false;
        const QMetaObject::Connection offline = connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, this,
                                                        [&wentOffline] { wentOffline = wentOffline || KioskConfig::internetOffline(); });
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        QTRY_VERIFY_WITH_TIMEOUT(shownAt.has_value(), 15000);
        disconnect(pushed);
        QVERIFY(terminal || !onPaymentScreen());
        if (during && terminal)
            during(terminal);
        QTRY_VERIFY_WITH_TIMEOUT(!onPaymentScreen(), 40000);
        const qint64 screenSeconds = (Clock::monotonicMs() - *shownAt) / 1000;
        QVERIFY2(screenSeconds <= kScreenBound.count(), qPrintable(QString::number(screenSeconds)));

        // The backend answers again: a charged card's order goes in.
        if (fault == QLatin1String("killed after capture, restarted")) {
            // The kiosk dies with the capture written down, unless a settler pass that ignores the
            // offline flag has placed the order first on a slow machine.
            QTRY_VERIFY(captured(journal()) || !backend->placedOrders().isEmpty());
            if (captured(journal()))
                restart();
            KioskConfig::setInternetOffline(false);
        }
        backend->server().clearFaults();
        // The order logs stay as the fault left them.
        if (const std::optional<FakeFault> logs = orderLogsFault(fault))
            backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("control-panel/order-logs")), *logs);
        KioskConfig::setKioskInactive(false);
        // A Worldpay sale runs on at the terminal to its result, heard or not: it is counted then.
        if (worldpay)
            QTRY_COMPARE_WITH_TIMEOUT(worldpay->openSaleCount(), 0, 10000);
        // The settler runs by itself: when a payment lets go of an entry, on its retries, and when
        // the kiosk is back online. An order whose answer was lost is looked up for minutes first.
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 60000);
        const int charged = this->charges(provider);
        QCOMPARE(charged, charges);
        QTRY_COMPARE_WITH_TIMEOUT(backend->placedOrders().size(), qsizetype(orders), 20000);
        // Nothing comes later: no second order from a retry still under way.
        QTest::qWait(300);
        QCOMPARE(backend->placedOrders().size(), qsizetype(orders));
        QCOMPARE(this->charges(provider), charged);
        // A charge without its order is one staff were told of.
        if (orders < charged)
            QVERIFY(eventLogged("order_unconfirmed"));
        disconnect(offline);
        if (orderLogsFault(fault) || fault.startsWith(QLatin1String("place-order 5")) || fault.startsWith(QLatin1String("captured across")))
            QVERIFY2(!wentOffline, "the kiosk went offline while the backend answered");
        QCOMPARE(livePayments(provider), 0);
        if (charged == 1)
            QVERIFY2(!failureLogged(), "a captured payment logged as failed");
        // Nobody heard the end on screen: the journal did, and staff learn of a sale that may be charged.
        if (fault.startsWith(QLatin1String("screen torn down")))
            QVERIFY2(!failureLogged(), "a payment that may be taken logged as failed");
        if (fault == QLatin1String("screen torn down, the sale then dropped"))
            QVERIFY(eventLogged("payment_uncertain"));

        for (const QString& line : ConsoleCapture::lines())
            for (const QString& secret : std::as_const(secrets))
                QVERIFY2(!line.contains(secret), qPrintable(QStringLiteral("a secret in the log: ") + line.left(80)));

        // One sale per checkout on the Worldpay terminal, none left open there, and nothing sent that
        // the provider would refuse.
        std::optional<int> leftOpen;
        if (worldpay) {
            QVERIFY(worldpay->sales().size() <= 1);
            QCOMPARE(worldpay->violations(), QStringList());
            leftOpen = worldpay->openSaleCount();
        }

        const QString outcome = charged == 0                                                     ? QStringLiteral("not charged, no order")
                                : orders < charged                                               ? QStringLiteral("charged, left to staff")
                                : nav()->topRouteName() == QLatin1String("Order Confirmed") ? QStringLiteral("charged, order placed")
                                                                                          : QStringLiteral("charged, placed later");
        cells.append({provider, fault, outcome, backend->placedOrders().size(), charged, screenSeconds, leftOpen});
    }

private slots:
    void faultsOnDojo_data() { addFaultRows(QStringLiteral("dojo")); }
    void faultsOnDojo() { runFault(QStringLiteral("dojo")); }
    void faultsOnTeya_data() { addFaultRows(QStringLiteral("teya")); }
    void faultsOnTeya() { runFault(QStringLiteral("teya")); }
    void faultsOnWorldpay_data() { addFaultRows(QStringLiteral("worldpay")); }
    void faultsOnWorldpay() { runFault(QStringLiteral("worldpay")); }

    // The backend refuses the order of a taken payment (an item gone): staff read the reason in its
    // order log once, however often it is tried within its window, and it goes in once the backend
    // takes it, its kitchen ticket marked late as staff may have acted on the refusal.
    void refusedOrderIsReportedOnceAndPlacedOnceTaken()
    {
        setUpProvider(QStringLiteral("dojo"));
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder),
                                      FakeFault::answer(FakeHttpReply::json(422, {{"success", false}, {"message", "Cola is sold out."}})));
        QVERIFY(paidAtTheTerminal());
        const auto refusals = [this] { return eventMessages("order_failed").filter(QStringLiteral("Cola is sold out.")); };
        QTRY_COMPARE_WITH_TIMEOUT(refusals().size(), 1, 30000);
        const qsizetype tries = backend->requestsTo(kPlaceOrder).size();
        QTRY_VERIFY_WITH_TIMEOUT(backend->requestsTo(kPlaceOrder).size() > tries, 30000);
        QCOMPARE(refusals().size(), 1);
        QCOMPARE(journal().size(), 1);

        backend->server().clearFaults();
        QTRY_COMPARE_WITH_TIMEOUT(backend->placedOrders().size(), qsizetype(1), 30000);
        QTRY_VERIFY(journal().isEmpty());
        QCOMPARE(refusals().size(), 1);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QVERIFY(!failureLogged());
        QTRY_COMPARE(kitchen.received().size(), 1);
        QVERIFY(decodeEscPosToText(kitchen.received().first()).contains(QStringLiteral("LATE ORDER")));
        QVERIFY(eventLogged("order_late"));
    }

    // The backend refuses the order of a taken payment, then cannot be reached as the refusal's
    // window ends. Once it answers again, the item back, the order is not sent: staff may have
    // served or refunded the customer, and are told it is theirs.
    void refusedOrderIsNotSentAfterItsWindow()
    {
        setUpProvider(QStringLiteral("dojo"));
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder),
                                      FakeFault::answer(FakeHttpReply::json(422, {{"success", false}, {"message", "Cola is sold out."}})));
        QVERIFY(paidAtTheTerminal());
        QTRY_COMPARE_WITH_TIMEOUT(eventMessages("order_failed").size(), 1, 30000);

        // Out of reach: every call is refused before it leaves, so a try surely stored nothing.
        const QByteArray origin = qgetenv("KIOSK_BACKEND_URL");
        qputenv("KIOSK_BACKEND_URL", QStringLiteral("https://127.0.0.1:%1").arg(unreachablePort()).toUtf8());
        bool outOfReach = false;
        QObject watching;
        connect(KioskConfig::instance(), &KioskConfig::internetOfflineChanged, &watching,
                [&outOfReach] { outOfReach = outOfReach || KioskConfig::internetOffline(); });
        Clock::setNow(Clock::now().addSecs(std::chrono::seconds(PaymentSettler::refusedRetryWindow + 1min).count()));
        QTRY_VERIFY_WITH_TIMEOUT(outOfReach, 30000);
        // Back, and the item with it.
        qputenv("KIOSK_BACKEND_URL", origin);
        backend->server().clearFaults();

        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 30000);
        QTest::qWait(300);
        QCOMPARE(backend->placedOrders().size(), 0);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QVERIFY(eventMessages("order_failed").constLast().contains(QStringLiteral("The kiosk no longer sends it")));
        QVERIFY(!failureLogged());
    }

    void triedOrderCutAtTheDaysEndIsLookedUpFirst_data()
    {
        QTest::addColumn<bool>("captureRead");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("numbered");

        QTest::newRow("sent, stored before the power went: finished the next morning, late") << false << true << false;
        QTest::newRow("sent, nothing stored: staff told it is unconfirmed") << false << false << false;
        QTest::newRow("its capture read from the provider, stored: finished the next morning, late") << true << true << false;
        QTest::newRow("numbered before the power went, its tickets not printed: printed the next morning, late")
            << false << true << true;
    }

    // The kiosk lost its power with a taken payment's order sent or perhaps sent, and comes back the
    // next morning: the order is looked up before staff hear of it. One the backend holds is
    // finished and its kitchen ticket printed, marked late, since nobody waits for it at that hour;
    // one it does not hold is never sent so late, and staff are told to check the orders, not that
    // it was surely not placed.
    void triedOrderCutAtTheDaysEndIsLookedUpFirst()
    {
        QFETCH(bool, captureRead);
        QFETCH(bool, stored);
        QFETCH(bool, numbered);
        setUpProvider(QStringLiteral("dojo"));
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        PaymentJournalEntry entry = colasEntry(QStringLiteral("cut-at-the-day's-end"), QStringLiteral("dojo"), {{"terminal_id", "TRM-001"}});
        QVERIFY(entry.orderLogId);
        entry.capturedReference = QStringLiteral("CAP-NIGHT");
        entry.captureRead = captureRead;
        entry.captureLogged = true;
        entry.placementTried = !captureRead;
        if (stored) {
            Json placed = entry.order;
            placed["order_log_id"] = *entry.orderLogId;
            const Json reply = awaitTask(KioskApi::post(kPlaceOrder, placed));
            if (numbered)
                entry.orderNumber = QString::fromStdString(reply.value("order_number", std::string()));
        }
        QVERIFY(awaitTask(PaymentJournal::open(entry)));

        Clock::setNow(Clock::now().addDays(1));
        restart();
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 60000);
        QTest::qWait(300);
        QCOMPARE(backend->placedOrders().size(), qsizetype(stored));
        QVERIFY(!failureLogged());
        QVERIFY(eventMessages("order_failed").filter(QStringLiteral("place it by hand or refund")).isEmpty());
        QCOMPARE(eventLogged("order_unconfirmed"), !stored);
        QTRY_COMPARE(kitchen.received().size(), qsizetype(stored));
        if (!stored)
            return;
        QVERIFY(decodeEscPosToText(kitchen.received().first()).contains(QStringLiteral("LATE ORDER")));
        const QStringList alerts = eventMessages("order_late");
        QCOMPARE(alerts.size(), 1);
        QVERIFY2(alerts.first().contains(QStringLiteral("CAP-NIGHT")) && alerts.first().contains(QStringLiteral("trading day")),
                 qPrintable(alerts.first()));
    }

    void lostReplyIsNeverSentTwice_data()
    {
        QTest::addColumn<bool>("numbersOffLogs");
        QTest::addColumn<int>("pageCap");
        QTest::addColumn<int>("laterLogs");

        QTest::newRow("the backend writes no order number on its logs: left to staff") << true << 100 << 0;
        QTest::newRow("the logs come 20 a page, its log on the second: placed") << false << 20 << 25;
    }

    // The order of a taken payment is stored but its reply lost: the kiosk finds it in the order
    // logs page after page, and where no log shows it placed, staff are told instead of the order
    // going twice.
    void lostReplyIsNeverSentTwice()
    {
        QFETCH(bool, numbersOffLogs);
        QFETCH(int, pageCap);
        QFETCH(int, laterLogs);
        setUpProvider(QStringLiteral("dojo"));
        backend->backOfficeOrders().leaveOrderNumbersOffLogs(numbersOffLogs);
        backend->backOfficeOrders().capPageSize(pageCap);
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::replyLost(), 1);
        // The logs cannot be read until other checkouts have written theirs.
        const QString logs = FakeBackend::apiPath(QStringLiteral("control-panel/order-logs"));
        backend->server().injectFault(logs, backendDown());
        QVERIFY(paidAtTheTerminal());
        QTRY_COMPARE_WITH_TIMEOUT(backend->placedOrders().size(), qsizetype(1), 30000);
        const CheckoutOrder other = CheckoutOrder::of({plain(kCola, 1, 1.59)}, 1, 1.59, 0, false, {});
        for (int log = 0; log < laterLogs; ++log)
            QVERIFY(awaitTask(OrderLogUpdate::create(other.orderLogBody(std::nullopt))));
        QTRY_VERIFY_WITH_TIMEOUT(!backend->requestsTo(QStringLiteral("control-panel/order-logs")).isEmpty(), 30000);
        backend->server().clearFaults();

        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 30000);
        QTest::qWait(300);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QCOMPARE(eventLogged("order_unconfirmed"), numbersOffLogs);
        QCOMPARE(eventLogged("order_placed"), !numbersOffLogs);
        QVERIFY(!failureLogged());
    }

    void unansweredOrderIsLookedUpBeforeStaffAreTold_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("logsOutage");
        QTest::addColumn<bool>("shownAfterStaffWereTold");

        QTest::newRow("a gateway's 504, the order shown in its log a while later: placed late, never told unconfirmed")
            << true << QString() << false;
        QTest::newRow("a gateway's 504, nothing stored: staff told once the look-ups showed nothing for minutes")
            << false << QString() << false;
        QTest::newRow("the order logs refused at the connection for longer than the window, then showing it: placed late")
            << true << "refused" << false;
        QTest::newRow("the order logs timing out for the window: staff told it is unconfirmed")
            << true << "timing out" << false;
        QTest::newRow("shown in its log only after staff were told, the answer to that lost: placed late")
            << true << QString() << true;
    }

    // The order of a taken payment is answered with a gateway's 504, which often comes while the
    // backend goes on: its customer is asked to see staff, and its order log is looked up for minutes
    // before staff are told it is unconfirmed (minutes the backend surely cannot be reached do not
    // count; a look-up that times out does), and it is never sent again. An order the log shows
    // later prints its kitchen ticket marked late, since staff may have acted on it by hand, once
    // the order log has said so.
    void unansweredOrderIsLookedUpBeforeStaffAreTold()
    {
        QFETCH(bool, stored);
        QFETCH(QString, logsOutage);
        QFETCH(bool, shownAfterStaffWereTold);
        setUpProvider(QStringLiteral("dojo"));
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        const FakeHttpReply gateway = FakeHttpReply::json(504, {{"success", false}, {"message", "Gateway Time-out"}});
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder),
                                      stored ? FakeFault::answerAfterActing(gateway) : FakeFault::answer(gateway), 1);
        backend->backOfficeOrders().leaveOrderNumbersOffLogs(true);
        const QString logs = FakeBackend::apiPath(QStringLiteral("control-panel/order-logs"));
        // Kiosk time of the first look-up and of the word to staff.
        std::optional<qint64> firstLookUp;
        std::optional<qint64> staffTold;
        bool toldBeforeTheTicket = false;
        QObject watching;
        connect(&backend->server(), &FakeHttpServer::requestReceived, &watching, [&](const FakeHttpRequest& request) {
            if (request.path == logs && !firstLookUp)
                firstLookUp = Clock::monotonicMs();
            const bool unconfirmed = request.path.startsWith(FakeBackend::apiPath(QStringLiteral("kiosk/update-order-log/")))
                                     && request.json.value("event", std::string()) == "order_unconfirmed";
            if (!unconfirmed || staffTold)
                return;
            staffTold = Clock::monotonicMs();
            if (shownAfterStaffWereTold) {
                backend->server().injectFault(request.path, FakeFault::replyLost(), 1);
                backend->backOfficeOrders().leaveOrderNumbersOffLogs(false);
            }
        });
        connect(&kitchen, &FakeNetworkPrinter::ticketReceived, &watching, [&] { toldBeforeTheTicket = eventLogged("order_late"); });

        QVERIFY(paidAtTheTerminal());
        // The look-ups that showed nothing so far.
        const auto lookedUp = [] { return ConsoleCapture::lines().filter(QStringLiteral("may have reached the backend unseen")).size(); };
        const bool timingOut = logsOutage == u"timing out";
        if (stored && !shownAfterStaffWereTold) {
            QTRY_VERIFY_WITH_TIMEOUT(lookedUp() > 0, 30000);
            if (logsOutage == u"refused") {
                // Every call is refused before it leaves, for longer than the window.
                const QByteArray origin = qgetenv("KIOSK_BACKEND_URL");
                qputenv("KIOSK_BACKEND_URL", QStringLiteral("https://127.0.0.1:%1").arg(unreachablePort()).toUtf8());
                const qint64 cutAt = Clock::monotonicMs();
                const qint64 outage = std::chrono::milliseconds(PaymentSettler::uncheckedLimit + PaymentSettler::retryInterval).count();
                QTRY_VERIFY_WITH_TIMEOUT(Clock::monotonicMs() - cutAt > outage, 60000);
                // Back, the log still shows nothing for one more look-up.
                const qsizetype before = lookedUp();
                qputenv("KIOSK_BACKEND_URL", origin);
                QTRY_VERIFY_WITH_TIMEOUT(lookedUp() > before, 30000);
            } else if (timingOut) {
                backend->server().injectFault(logs, FakeFault::stalled());
                QTRY_VERIFY_WITH_TIMEOUT(staffTold, 60000);
                backend->server().clearFaults();
            }
            backend->backOfficeOrders().leaveOrderNumbersOffLogs(false);
        }
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 60000);
        QCOMPARE(backend->placedOrders().size(), qsizetype(stored));
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QVERIFY(!failureLogged());
        QCOMPARE(staffTold.has_value(), !stored || timingOut || shownAfterStaffWereTold);
        if (staffTold)
            QVERIFY(*staffTold - *firstLookUp >= std::chrono::milliseconds(PaymentSettler::uncheckedLimit).count());
        // Left to staff, it is theirs to place.
        if (!stored || timingOut) {
            QTest::qWait(300);
            QCOMPARE(kitchen.received().size(), 0);
            return;
        }
        // Its customer was asked to see staff at the 504, and its log told them it failed.
        QTRY_COMPARE(kitchen.received().size(), 1);
        QVERIFY(decodeEscPosToText(kitchen.received().first()).contains(QStringLiteral("LATE ORDER")));
        QVERIFY(toldBeforeTheTicket);
    }

    // A provider that gives no answer for an earlier payment holds the next customer only as long
    // as the settling before a payment may take: the customer pays while that read still waits,
    // and the earlier payment is settled once its provider answers.
    void unansweredEarlierPaymentDoesNotHoldTheNextCustomer()
    {
        setUpProvider(QStringLiteral("dojo"));
        PaymentJournalEntry earlier = colasEntry(QStringLiteral("earlier-entry"), QStringLiteral("dojo"), {{"terminal_id", "TRM-002"}});
        const std::optional<int> logId = earlier.orderLogId;
        const DojoAccount account{kDojoKey, std::nullopt, std::nullopt};
        dojo->scriptNextSession(heldAtTheCard());
        const Json intent = awaitTask(DojoService::createPaymentIntent(account, 318, QStringLiteral("GBP"), logId));
        const QString intentId = QString::fromStdString(intent["id"].get<std::string>());
        const Json session = awaitTask(DojoService::createTerminalSession(account, intentId, QStringLiteral("TRM-002")));
        const QString sessionId = QString::fromStdString(session["id"].get<std::string>());
        earlier.providerIds = {{"intent_id", intentId.toStdString()}, {"session_id", sessionId.toStdString()}};
        awaitTask(PaymentJournal::open(earlier));
        QVERIFY(reopenSessionFromDisk());
        dojo->server().injectFault(FakeDojo::sessionPath(sessionId), FakeFault::stalled());
        // Slow enough that the earlier read's own limit is far from the payment's start.
        Clock::setTimeScale(2);

        QVERIFY(colasAtTheCheckout());
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        QTRY_VERIFY_WITH_TIMEOUT(nav()->topRouteName().startsWith(QStringLiteral("Payment - ")), 15000);
        QVERIFY(ConsoleCapture::lines().filter(QStringLiteral("is not settled yet")).isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(nav()->topRouteName() == QLatin1String("Order Confirmed"), 60000);
        dojo->server().clearFaults();
        Clock::setTimeScale(20);
        QTRY_VERIFY_WITH_TIMEOUT(journal().isEmpty(), 30000);
        QCOMPARE(charges(QStringLiteral("dojo")), 1);
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(livePayments(QStringLiteral("dojo")), 0);
    }

    // A Worldpay sale that may have been charged holds its cart's card payments: the next "Pay Now"
    // offers no card, and the terminal never sees a second sale for the order.
    void uncertainWorldpaySaleWithholdsTheCard()
    {
        setUpProvider(QStringLiteral("worldpay"));
        connect(worldpay.get(), &FakeWorldpay::connectionOpened, worldpay.get(), [] { Clock::setTimeScale(200); });
        worldpay->setTimeline(FakeWorldpay::Exchange::sale,
                              worldpayCutOff({FakeWorldpayStep::notification(QStringLiteral("PRESENT CARD")), FakeWorldpayStep::drop()}));
        QVERIFY(colasAtTheCheckout());
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        const auto shownTerminal = []() -> PaymentTerminal* {
            if (!nav()->topRouteName().startsWith(QStringLiteral("Payment - ")))
                return nullptr;
            return nav()->top()->properties.value("screen").value<PaymentScreen>().terminal;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownTerminal() && shownTerminal()->finished(), 20000);
        const QPointer<PaymentTerminal> terminal = shownTerminal();
        QVERIFY(terminal->outcomeUncertain());
        terminal->closeFailed();
        QTRY_VERIFY_WITH_TIMEOUT(eventLogged("payment_uncertain"), 20000);
        QVERIFY(!failureLogged());

        Clock::setTimeScale(20);
        menu->cart = {plain(kCola, 2, 1.59)};
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        QTRY_COMPARE(state->snackBarText(),
                     QStringLiteral("Your last card payment is not confirmed yet. Please ask a member of staff before paying by card again."));
        QTRY_VERIFY(!state->isProcessing());
        QVERIFY(!shownTerminal());
        QCOMPARE(worldpay->sales().size(), 1);
    }

    void worldpaySaleCarriesTheCheckoutTotal_data()
    {
        QTest::addColumn<int>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<qint64>("minor");

        QTest::newRow("two colas") << 2 << 1.59 << qint64(318);
        QTest::newRow("a total that falls short of its cents in floating point") << 3 << 1.15 << qint64(345);
        QTest::newRow("pennies, rounded rather than cut") << 1 << 0.29 << qint64(29);
    }

    // What the Worldpay terminal is asked to take, past the payment screen, is the checkout's total
    // as the order log and the order carry it, in minor units.
    void worldpaySaleCarriesTheCheckoutTotal()
    {
        QFETCH(int, quantity);
        QFETCH(double, price);
        QFETCH(qint64, minor);
        setUpProvider(QStringLiteral("worldpay"));
        QVERIFY(colasAtTheCheckout(quantity, price));
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        QTRY_COMPARE_WITH_TIMEOUT(backend->placedOrders().size(), qsizetype(1), 20000);

        const QList<FakeStompFrame> sends = worldpay->connection(0).framesOf(QStringLiteral("SEND"));
        QCOMPARE(sends.size(), 1);
        const Json sale = Json::parse(sends[0].body.toStdString());
        const qint64 sent = sale["instruction"]["value"]["amount"].get<qint64>();
        QCOMPARE(sent, minor);
        const Json log = backend->requestsTo(QStringLiteral("kiosk/create-order-log")).value(0).json;
        QCOMPARE(sent, qRound64(log["total"].get<double>() * 100));
        QCOMPARE(backend->placedOrders().first()["total"].get<double>(), log["total"].get<double>());
    }
};

QTEST_GUILESS_MAIN(TestPaymentFaults)
#include "tst_payment_faults.moc"
