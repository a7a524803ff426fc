/*
 * Drives the cart's checkout without a window: a test fills the cart, presses "Pay Now" and
 * answers the sheets by popping navigator routes with the value a button would give. The outcome
 * is then read from three sides: what the fake backend received and stored, which route stands on
 * top, and whether the cart state is still processing. init() leaves counter payment as the one
 * route, and a test that needs a choice of routes or a fault sets it up before it pays. The
 * checkout runs in coroutines, so results that come later are polled with the QTRY macros.
 */
#include "cart_fixture.h"
#include "checkout_road.h"
#include "kitchen_printer_setting.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "shell/navigator.h"
#include "features/cart/cart_screen.h"
#include "features/checkout/checkout_flow.h"
#include "features/checkout/order_success_screen.h"
#include "features/checkout/payment_routes.h"
#include "ordering/order_log_update.h"
#include "shell/inactivity_service.h"
#include "core/base/clock.h"
#include "shell/error_handler.h"

#include "await_task.h"
#include "json_compare.h"

#include "escpos_decoder.h"
#include "fake_backend.h"
#include "fake_network_printer.h"
#include "unreachable_port.h"

#include <QTest>

#include <memory>

using namespace cart_fixture;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Test data columns travel as QVariant, so both types must be known to the meta type system. The
// declarations have to stand outside a namespace and before the first addColumn or QFETCH that
// names these types.
Q_DECLARE_METATYPE(PaymentRouteInputs)
Q_DECLARE_METATYPE(QList<PaymentRoute>)

namespace {

// Bare paths: requestsTo() takes them as they are, while injectFault() gets them through
// FakeBackend::apiPath().
const QString kCreateLog = QStringLiteral("kiosk/create-order-log");
const QString kPlaceOrder = QStringLiteral("kiosk/place-order");
// Builds the method list in the shape the configuration holds it: {"cod", "Online"} becomes
// [{"name":"cod"},{"name":"Online"}]. The spelling is kept as given, because routesOnOffer tests
// names in different case.
Json paymentMethods(std::initializer_list<const char*> names)
{
    // Starts as an array, so that an empty list of names gives [] and not null.
    Json methods = Json::array();
    for (const char* name : names)
        methods.push_back({{"name", name}});
    return methods;
}

}  // namespace

// The checkout from "Pay Now" to the confirmation, driven as the sheets answer, against the fake
// backend.
class TestCartCheckout : public QObject, CheckoutRoad
{
    Q_OBJECT

    void configure(std::initializer_list<const char*> methods)
    {
        KioskConfig::initialize({{"kiosk", {{"payment_methods", paymentMethods(methods)}, {"currency_symbol", "£"}}}});
    }

    // Call it while the confirmation is the top route; with another route on top the property does
    // not convert and value() gives a default screen. The result is a copy and stays usable after
    // the route is closed.
    OrderSuccessScreen confirmation() const
    {
        return topProperty("screen").value<OrderSuccessScreen>();
    }

private slots:
    void initTestCase() { kiosk.loadStore(); }

    // Runs before each test function and each of its data rows, so a row starts with a new setup
    // and not with what the row before it left behind.
    void init()
    {
        QVERIFY(setUp());
        // Counter payment alone means there is nothing to choose, and the checkout goes on to
        // place the order without the payment sheet. A test that wants the sheet or a card route
        // calls configure() again.
        configure({"COD"});
    }

    void cleanup() { tearDown(); }

    // The rows feed plain inputs to availablePaymentRoutes(), so no cart, backend or storage takes
    // part. The expected lists are ordered: the card route stands before the counter.
    void routesOnOffer_data()
    {
        QTest::addColumn<PaymentRouteInputs>("inputs");
        QTest::addColumn<QList<PaymentRoute>>("routes");

        const Json both = paymentMethods({"cod", "Online"});
        // A complete set-up of this card route: a key and a stored terminal. The last row copies
        // it and adds a second card route.
        const PaymentRouteInputs dojoSetUp{.paymentMethods = both, .dojoApiKey = "key", .dojoTerminalStored = true};
        QTest::newRow("nothing configured") << PaymentRouteInputs{} << QList<PaymentRoute>{};
        // "cod" and "Online" still count, which gives the card route and the counter.
        QTest::newRow("method names in any case")
            << PaymentRouteInputs{.paymentMethods = both, .teyaActive = true}
            << QList<PaymentRoute>{PaymentRoute::Teya, PaymentRoute::Counter};
        // With two card terminals ready the result still has one card route, so the customer is
        // not asked which terminal to use.
        QTest::newRow("Dojo wins over a stored Teya")
            << PaymentRouteInputs{.paymentMethods = both, .dojoApiKey = "key", .dojoTerminalStored = true, .teyaActive = true}
            << QList<PaymentRoute>{PaymentRoute::Dojo, PaymentRoute::Counter};
        QTest::newRow("Dojo needs its key")
            << PaymentRouteInputs{.paymentMethods = both, .dojoTerminalStored = true}
            << QList<PaymentRoute>{PaymentRoute::Counter};
        // The terminal is fully set up here, yet without an online method among the payment
        // methods the card route is left out.
        QTest::newRow("no online payments, no card route")
            << PaymentRouteInputs{.paymentMethods = paymentMethods({"COD"}), .dojoApiKey = "key", .dojoTerminalStored = true}
            << QList<PaymentRoute>{PaymentRoute::Counter};
        // paymentMethods is empty in this row, so the result also lacks the counter: that one
        // comes from "cod".
        QTest::newRow("online methods alone enable cards")
            << PaymentRouteInputs{.onlinePaymentMethods = {"worldpay"}, .worldpayActive = true, .worldpayLicenseKey = "k"}
            << QList<PaymentRoute>{PaymentRoute::Worldpay};
        // Unlike the payment method names, this name is compared with its case: a capital W is
        // enough to lose the route.
        QTest::newRow("Worldpay must be named exactly")
            << PaymentRouteInputs{.onlinePaymentMethods = {"Worldpay"}, .worldpayActive = true, .worldpayLicenseKey = "k"}
            << QList<PaymentRoute>{};
        QTest::newRow("Worldpay needs a licence key")
            << PaymentRouteInputs{.onlinePaymentMethods = {"worldpay"}, .worldpayActive = true, .worldpayLicenseKey = ""}
            << QList<PaymentRoute>{};
        // Both card routes are complete in this row, so the order of preference alone decides. The
        // lambda changes a copy and leaves dojoSetUp as it was.
        QTest::newRow("Dojo before Worldpay")
            << [&] {
                   PaymentRouteInputs inputs = dojoSetUp;
                   inputs.onlinePaymentMethods = {"worldpay"};
                   inputs.worldpayActive = true;
                   inputs.worldpayLicenseKey = "k";
                   return inputs;
               }()
            << QList<PaymentRoute>{PaymentRoute::Dojo, PaymentRoute::Counter};
    }

    void routesOnOffer()
    {
        QFETCH(PaymentRouteInputs, inputs);
        QFETCH(QList<PaymentRoute>, routes);
        // Comparing the lists also pins their order, which is the order the payment sheet shows
        // them in.
        QCOMPARE(availablePaymentRoutes(inputs), routes);
    }

    // The order log, the order and the receipts hold the cart as it stands when the customer answers
    // the allergy question, also when it changed while the question was open.
    void payAtCounterPlacesTheCartAsLastSeen()
    {
        awaitTask(KioskStorage::saveGuestRef(QStringLiteral("GUEST-0007")));
        open({plain(kPizza, 2, 7.99), plain(kCola, 1, 1.59)});
        // Calls the state itself and not the payNow() helper, so that the allergy question stays
        // open and the cart can change beneath it before the answer.
        state->payNow();
        menu->cart.append(plain(kPepperoni, 1, 9.49));
        QVERIFY(nav()->pop(QStringLiteral("ok")));

        QTRY_VERIFY(confirmationShown());
        QCOMPARE(backend->orderLogCount(), 1);
        const Json created = backend->orderLog(1)["created"];
        // Comparing the dumped text pins the order of the keys as well as the values, and a
        // number's type too: 1 and 1.0 are equal as Json but not as text. The total is 2 x 7.99 +
        // 1.59 + 9.49 = 27.06, which includes the item added while the question was open. The
        // items are taken from the log itself, so this comparison pins just their place; their
        // number is checked next.
        QCOMPARE(QString::fromStdString(created.dump()),
                 QString::fromStdString(Json({{"order_type", 1}, {"total", 27.06}, {"subtotal", 27.06}, {"guest_ref", "GUEST-0007"},
                                              {"status", "pending"}, {"items", created["items"]}})
                                            .dump()));
        QCOMPARE(created["items"].size(), 3u);

        const QList<Json> orders = backend->placedOrders();
        QCOMPARE(orders.size(), 1);
        // Counter orders go out as method 1, card orders as method 2; see
        // cardRouteWithNothingToPay.
        COMPARE_JSON(orders[0]["payment_method"], Json(1));
        COMPARE_JSON(orders[0]["total"], Json(27.06));
        COMPARE_JSON(orders[0]["items"], Json(created["items"]));
        COMPARE_JSON(orders[0]["order_log_id"], Json(1));
        COMPARE_JSON(orders[0]["guest_ref"], Json("GUEST-0007"));
        // Polled, because the confirmation can be on screen before the last event has reached the
        // log.
        QTRY_COMPARE(eventsOf(backend->orderLog(1)), QStringLiteral("payment_initiated/cod,order_placed/success"));
        COMPARE_JSON(backend->orderLog(1)["events"][1]["order_number"], Json("1001"));

        // Taken now as a copy, since onComplete is called further down and closes the route it
        // came from.
        const OrderSuccessScreen screen = confirmation();
        QCOMPARE(screen.orderNumber, QStringLiteral("1001"));
        QCOMPARE(screen.total, 27.06);
        QCOMPARE(screen.paymentLabel, QStringLiteral("Pay at Counter"));
        // Only the confirmation stands above the first route: the menu and the cart are gone.
        QCOMPARE(nav()->depth(), 2);
        // The inactivity guard is still held while the confirmation stands. After a failed
        // placement it must be released; placementFailures checks that side.
        QVERIFY(InactivityService::instance()->isPaymentProcessing());

        // Its end clears the finished order's guest and coupons and returns to the first route.
        awaitTask(KioskStorage::saveCoupons(Json::array({{{"coupon_code", "SAVE10"}}})));
        // No page is built in this program, so a state made here takes the page's place. It
        // carries the id of the confirmation's route, and onComplete is called directly instead of
        // through the countdown.
        OrderSuccessScreenState shown;
        shown.setRouteId(nav()->topRouteId());
        awaitTask(screen.onComplete(&shown));
        QCOMPARE(awaitTask(KioskStorage::loadGuestRef()), std::nullopt);
        COMPARE_JSON(awaitTask(KioskStorage::loadCoupons()), Json::array());
        QCOMPARE(nav()->depth(), 1);
    }

    void aChoiceOfRoutesOpensTheSheet()
    {
        configure({"COD", "ONLINE"});
        // An active card terminal together with the "ONLINE" method makes the second route;
        // without either of them the checkout would skip the sheet.
        awaitTask(KioskStorage::saveTeyaActive(true));
        open({plain(kCola, 1, 1.59)});
        payNow();
        QTRY_COMPARE(topFile(), QStringLiteral("PaymentMethodsSheet.qml"));
        const QVariantList options = topProperty("options").toList();
        QCOMPARE(options.size(), 2);
        QCOMPARE(options[0].toMap().value("label").toString(), QStringLiteral("Pay by Card"));
        QCOMPARE(options[0].toMap().value("icon").toString(), QStringLiteral("contactless"));
        QCOMPARE(options[1].toMap().value("label").toString(), QStringLiteral("Pay at Counter"));
        // The checkout is still running while the sheet waits for an answer, so the state has to
        // stay busy here.
        QVERIFY(state->isProcessing());

        // Closed without a choice: the log stays pending and "Pay Now" works again.
        QVERIFY(nav()->pop());
        // Closing the sheet without a value ends the attempt. The flag has to drop first, as the
        // second "Pay Now" below starts from an idle state.
        QTRY_VERIFY(!state->isProcessing());
        QVERIFY(backend->orderLog(1)["events"].empty());
        QVERIFY(backend->placedOrders().isEmpty());

        payNow();
        QTRY_COMPARE(topFile(), QStringLiteral("PaymentMethodsSheet.qml"));
        // Pops with the option's own "route" value, which is what the checkout gets back from the
        // sheet. Option 1 is the counter.
        QVERIFY(nav()->pop(topProperty("options").toList()[1].toMap().value("route")));
        QTRY_VERIFY(confirmationShown());
        // The second attempt opened a log of its own and left the abandoned one pending, so the
        // order has to carry id 2.
        QCOMPARE(backend->orderLogCount(), 2);
        COMPARE_JSON(backend->placedOrders().first()["order_log_id"], Json(2));
    }

    // A card route with nothing to pay places the order as a card order, without a terminal.
    void cardRouteWithNothingToPay()
    {
        // "ONLINE" without "COD" leaves a single route, so the checkout takes the card without
        // showing the sheet.
        configure({"ONLINE"});
        awaitTask(KioskStorage::saveTeyaActive(true));
        open({plain(kCola, 1, 0)});
        payNow();
        QTRY_VERIFY(confirmationShown());
        COMPARE_JSON(backend->placedOrders().first()["payment_method"], Json(2));
        COMPARE_JSON(backend->placedOrders().first()["total"], Json(0.0));
        QCOMPARE(confirmation().paymentLabel, QStringLiteral("Pay by Card"));
        // The log still names the terminal's route as the way of payment, although no terminal was
        // used.
        QTRY_COMPARE(eventsOf(backend->orderLog(1)), QStringLiteral("payment_initiated/teya,order_placed/success"));
    }

    void cancellingAtTheAllergyQuestion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cleared");

        QTest::newRow("Cancel empties the cart and leaves") << QStringLiteral("cancel") << true;
        QTest::newRow("Continue goes on to pay") << QStringLiteral("continue") << false;
    }

    // Two questions follow each other: "cancel" on the allergies sheet leads to a second dialog,
    // and the answer to that one decides. "continue" there goes on to payment without asking about
    // allergies again.
    void cancellingAtTheAllergyQuestion()
    {
        QFETCH(QString, answer);
        QFETCH(bool, cleared);
        open({plain(kCola, 2, 1.59)});
        state->payNow();
        QVERIFY(nav()->pop(QStringLiteral("cancel")));
        QTRY_COMPARE(topFile(), QStringLiteral("AllergyWarningDialog.qml"));
        QVERIFY(nav()->pop(answer));

        if (cleared) {
            // Leaving means that the menu is closed too: the first route alone is left, and no
            // order log was opened for the cancelled cart.
            QTRY_COMPARE(nav()->depth(), 1);
            QCOMPARE(menu->clears, 1);
            QCOMPARE(backend->orderLogCount(), 0);
        } else {
            QTRY_VERIFY(confirmationShown());
            QCOMPARE(menu->clears, 0);
        }
    }

    // Four ways in which opening the order log can go wrong. The offline column marks the one that
    // stops the checkout; an empty dialog means that the customer is shown nothing.
    void orderLogFailures_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("dialog");

        QTest::newRow("network drop: offline, nothing else") << FakeFault::dropped() << true << QString();
        QTest::newRow("refusal: Log Error, paying goes on without a log")
            << FakeFault::answer(FakeHttpReply::json(500, {{"success", false}, {"message", "Log store is down."}}))
            << false << QStringLiteral("Log store is down.");
        // 4294967296 is 2 to the power of 32, so cutting it down to 32 bits would give log id 0.
        // The reply must be refused instead of attaching the order to such an id.
        QTest::newRow("log id beyond the int range: refused as malformed")
            << FakeFault::answer(FakeHttpReply::json(200, {{"success", true}, {"data", {{"log_id", 4294967296.0}}}}))
            << false << QStringLiteral("The order log id is not a number.");
        QTest::newRow("no log id: paying goes on without a log")
            << FakeFault::answer(FakeHttpReply::json(200, {{"success", true}, {"data", Json::object()}})) << false << QString();
    }

    void orderLogFailures()
    {
        QFETCH(FakeFault, fault);
        QFETCH(bool, offline);
        QFETCH(QString, dialog);
        // Two routes make the checkout stop at the payment sheet, which gives the test a moment to
        // look at what lies beneath it.
        configure({"COD", "ONLINE"});
        awaitTask(KioskStorage::saveTeyaActive(true));
        backend->server().injectFault(FakeBackend::apiPath(kCreateLog), fault);
        open({plain(kCola, 1, 1.59)});
        payNow();

        if (offline) {
            // A dropped connection ends the attempt: the kiosk is marked offline and the menu is
            // on top again, with no payment sheet.
            QTRY_VERIFY(KioskConfig::internetOffline());
            QTRY_VERIFY(!state->isProcessing());
            QCOMPARE(nav()->topRouteName(), QStringLiteral("Menu Screen"));
            return;
        }
        // The payment sheet opens above the dialog, which waits beneath it.
        QTRY_COMPARE(topFile(), QStringLiteral("PaymentMethodsSheet.qml"));
        // Rows count from 0 at the first route, so the top one is depth() - 1 and the one beneath
        // it depth() - 2.
        const QModelIndex beneath = nav()->index(nav()->depth() - 2);
        const QUrl beneathSource = nav()->data(beneath, Navigator::SourceRole).toUrl();
        if (dialog.isEmpty()) {
            QCOMPARE(beneathSource.fileName(), QStringLiteral("menu.qml"));
        } else {
            QCOMPARE(beneathSource.fileName(), QStringLiteral("MessageDialog.qml"));
            const QVariantMap properties = nav()->data(beneath, Navigator::PropertiesRole).toMap();
            QCOMPARE(properties.value("title").toString(), QStringLiteral("Log Error"));
            QCOMPARE(properties.value("message").toString(), dialog);
        }
        QVERIFY(nav()->pop(topProperty("options").toList()[1].toMap().value("route")));
        QTRY_VERIFY(confirmationShown());
        // The key has to be absent, not null or 0, when no log was opened.
        QVERIFY(!backend->placedOrders().first().contains("order_log_id"));
        QCOMPARE(backend->orderLogCount(), 0);
    }

    void placementFailures_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<bool>("omitNumber");
        QTest::addColumn<QString>("message");

        QTest::newRow("refusal") << FakeFault::answer(FakeHttpReply::json(422, {{"success", false}, {"message", "Item 801 is sold out."}}))
                                 << false << QStringLiteral("Item 801 is sold out.");
        // The backend takes the order but answers without a number. The fault stays at its default
        // here, and the failure comes from the omitNumber column.
        QTest::newRow("no order number") << FakeFault() << true
                                         << QStringLiteral("Order was not assigned a number. Please contact staff.");
        QTest::newRow("network drop") << FakeFault::dropped() << false << QString();
    }

    // A failed placement leaves the cart as it was for another try, and never sends the order twice.
    void placementFailures()
    {
        QFETCH(FakeFault, fault);
        QFETCH(bool, omitNumber);
        QFETCH(QString, message);
        backend->omitOrderNumber(omitNumber);
        // A default fault has no reply and just answers, so it is not injected and the backend
        // handles the request itself.
        if (fault.reply || fault.action != FakeFault::Action::Answer)
            backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), fault);
        open({plain(kCola, 2, 1.59)});
        payNow();

        QTRY_VERIFY(!state->isProcessing());
        QTRY_COMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        // Leaves time for a repeated request to arrive before the count is checked again; right
        // after the first one a second might still be on its way.
        QTest::qWait(50);
        QCOMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QCOMPARE(menu->cart.size(), 1);
        // The guard has to be released after a failure, or the kiosk would go on counting as
        // paying with nobody at it.
        QVERIFY(!InactivityService::instance()->isPaymentProcessing());
        QVERIFY(nav()->topRouteName() != QStringLiteral("Order Confirmed"));
        if (message.isEmpty()) {
            QVERIFY(ErrorHandler::offlinePopupShowing());
            QCOMPARE(nav()->topRouteName(), QStringLiteral("Menu Screen"));
            // After a dropped connection it is not known whether the order was stored, so the log
            // gets no order_failed event. A refusal and a missing number, below, do get one.
            QTRY_COMPARE(eventsOf(backend->orderLog(1)), QStringLiteral("payment_initiated/cod"));
            return;
        }
        QTRY_COMPARE(topFile(), QStringLiteral("OrderFailedSheet.qml"));
        QCOMPARE(topProperty("message").toString(), message);
        QTRY_COMPARE(eventsOf(backend->orderLog(1)), QStringLiteral("payment_initiated/cod,order_failed/failed"));
        COMPARE_JSON(backend->orderLog(1)["events"][1]["error_message"], Json(message.toStdString()));
    }

    // "Ok" while a coupon answer is still out: the order waits for it and carries the discount.
    void orderWaitsForACouponAnswer()
    {
        // Kiosk time runs at real speed here, so that the checkout's own time limits do not run
        // out during the delay.
        Clock::setTimeScale(1);
        open({plain(kPizza, 2, 7.99), plain(kCola, 1, 1.59)});
        backend->server().injectFault(FakeBackend::apiPath(QStringLiteral("menu/verify-coupon")), FakeFault::delayed(300ms), 1);
        state->editCouponText(QStringLiteral("WELCOME10"));
        state->applyCoupon();
        payNow();
        // 100 ms lie well inside the 300 ms for which the coupon answer is held back, so an order
        // log that existed now would have been opened without waiting.
        QTest::qWait(100);
        QCOMPARE(backend->orderLogCount(), 0);

        QTRY_VERIFY(confirmationShown());
        COMPARE_JSON(backend->orderLog(1)["created"]["coupon_code"], Json("WELCOME10"));
        // The cart comes to 2 x 7.99 + 1.59 = 17.57. A tenth of it is 1.757, rounded to 1.76,
        // which leaves 15.81 to pay.
        COMPARE_JSON(backend->orderLog(1)["created"]["coupon_amount"], Json(1.76));
        COMPARE_JSON(backend->placedOrders().first()["total"], Json(15.81));
    }

    // An item found unavailable while the question is open: the order is taken once its removal
    // is applied, without it.
    void orderWaitsForAnAvailabilityRemoval()
    {
        // Set before the cart page is made, so that its first availability check already finds the
        // item gone.
        backend->setProductAvailable(kCola->id.value_or(0), false);
        menu->cart = {plain(kPizza, 1, 7.99), plain(kCola, 1, 1.59)};
        // Builds the page's state by hand instead of through open(), because the availability
        // sheet is expected to come up over it.
        state = std::make_unique<CartScreenState>();
        state->setScreen(menu->screen());
        QTRY_COMPARE(topFile(), QStringLiteral("CartAvailabilitySheet.qml"));
        // Puts the allergy question above the availability sheet, so the two are answered in
        // reverse order: the question first, the removal second.
        state->payNow();
        QCOMPARE(topFile(), QStringLiteral("AllergiesSheet.qml"));
        QVERIFY(nav()->pop(QStringLiteral("ok")));
        // The order has been confirmed by now, but the removal has not. The short wait would let
        // an order log show up that was opened too early.
        QTest::qWait(50);
        QCOMPARE(backend->orderLogCount(), 0);

        // Accepts the removal, which lets the waiting order go on with the pizza alone.
        QVERIFY(nav()->pop(true));
        QTRY_VERIFY(confirmationShown());
        const Json items = backend->placedOrders().first()["items"];
        QCOMPARE(items.size(), 1u);
        COMPARE_JSON(items[0]["item_name"], Json("Margherita"));
        COMPARE_JSON(backend->orderLog(1)["created"]["items"], items);
    }

    // The rows differ in whether the first attempt reached the order store and in how many logs
    // other kiosks add before the second. The number is 1001 in all three, as a single order gets
    // stored.
    void lostPlacementReply_data()
    {
        QTest::addColumn<FakeFault>("fault");
        QTest::addColumn<QString>("orderNumber");
        QTest::addColumn<int>("newerLogs");

        QTest::newRow("stored, reply lost: continues as placed") << FakeFault::replyLost() << QStringLiteral("1001") << 0;
        QTest::newRow("never stored: the same cart again under the same log") << FakeFault::dropped() << QStringLiteral("1001") << 0;
        // The log in question is far from the newest one here, so a lookup that reads just the
        // latest few logs would miss it and send the order again.
        QTest::newRow("stored, reply lost, a busy shop's 150 logs since: still found")
            << FakeFault::replyLost() << QStringLiteral("1001") << 150;
    }

    // After a placement whose reply never came, the next "Pay Now" asks the order log first: the
    // kitchen gets one order whichever way the first attempt went.
    void lostPlacementReply()
    {
        QFETCH(FakeFault, fault);
        QFETCH(QString, orderNumber);
        QFETCH(int, newerLogs);
        // The fault hits one request, so the first placement fails and a second one, if it is
        // sent, gets through.
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), fault, 1);
        open({plain(kCola, 2, 1.59)});
        payNow();
        QTRY_COMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QTRY_VERIFY(ErrorHandler::offlinePopupShowing());
        QVERIFY(!state->isProcessing());
        // The lost reply put the kiosk offline. The popup and the flag are cleared by hand,
        // because an offline kiosk places no order; see offlineKioskSendsNothing.
        ErrorHandler::hideOfflinePopup();
        KioskConfig::setInternetOffline(false);
        // Other kiosks of the branch go on logging their checkouts meanwhile.
        const Json otherCheckout = {{"order_type", 1}, {"total", 1.59}, {"subtotal", 1.59}, {"status", "pending"},
                                    {"items", backend->orderLog(1)["created"]["items"]}};
        // These logs get the ids after 1, up to 151 in the busy row, while the order under test
        // stays with log 1.
        for (int log = 0; log < newerLogs; ++log)
            awaitTask(OrderLogUpdate::create(otherCheckout));

        payNow();
        QTRY_VERIFY(confirmationShown());
        QCOMPARE(confirmation().orderNumber, orderNumber);
        // Holds for both kinds of fault: a stored order is taken over from its log, and one that
        // was not stored is sent again.
        QCOMPARE(backend->placedOrders().size(), 1);
        // The retry opened no log of its own, so the count is the first log plus those of the
        // other kiosks, 151 in the busy row.
        QCOMPARE(backend->orderLogCount(), 1 + newerLogs);
        COMPARE_JSON(backend->placedOrders().first()["order_log_id"], Json(1));
        // Shows that the order log was asked, and that the single order is not down to luck.
        QVERIFY(!backend->requestsTo(QStringLiteral("control-panel/order-logs")).isEmpty());
        QTRY_VERIFY(eventsOf(backend->orderLog(1)).endsWith(QStringLiteral("order_placed/success")));
    }

    // A changed cart after a lost reply that was never stored is a new order with a new log.
    void lostReplyThenAChangedCart()
    {
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::dropped(), 1);
        open({plain(kCola, 2, 1.59)});
        payNow();
        QTRY_COMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        QTRY_VERIFY(ErrorHandler::offlinePopupShowing());
        ErrorHandler::hideOfflinePopup();
        KioskConfig::setInternetOffline(false);

        // The cart no longer matches what log 1 recorded, so the second attempt must not go on
        // under that log.
        menu->cart.append(plain(kPepperoni, 1, 9.49));
        payNow();
        QTRY_VERIFY(confirmationShown());
        QCOMPARE(backend->placedOrders().size(), 1);
        QCOMPARE(backend->orderLogCount(), 2);
        COMPARE_JSON(backend->placedOrders().first()["order_log_id"], Json(2));
    }

    void offlineKioskSendsNothing()
    {
        open({plain(kCola, 1, 1.59)});
        // Uses the flow directly, beneath the sheets and the order log. The kiosk goes offline
        // after the flow exists, so the check is the one made at the moment of placing.
        const std::shared_ptr<CheckoutFlow> checkout = CheckoutFlow::create(state->_checkoutStart());
        KioskConfig::setInternetOffline(true);
        const bool placed = awaitTask(checkout->_placeOrder(QStringLiteral("COD"), QStringLiteral("Pay at Counter"), 4));
        QVERIFY(!placed);
        QVERIFY(ErrorHandler::offlinePopupShowing());
        QVERIFY(backend->requestsTo(kPlaceOrder).isEmpty());
        QVERIFY(!InactivityService::instance()->isPaymentProcessing());
    }

    // An answer after 45 s still confirms the order; the 30 s mark sent one no-answer report. Five
    // times fast: the answer comes seconds after the report and seconds before the request's 60 s
    // limit, however late a loaded machine's timers fire.
    void slowAnswerIsReportedOnce()
    {
        Clock::setTimeScale(5);
        // At five times the speed the 45 s take 9 real seconds. The report is due after 6 and the
        // request's limit after 12, which leaves 3 s on either side. The scale has to be set
        // first, as realDuration() depends on it.
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::delayed(Clock::realDuration(45s)), 1);
        open({plain(kCola, 1, 1.59)});
        payNow();
        // The answer takes about 9 s, longer than the 5 s that QTRY_VERIFY waits by default.
        QTRY_VERIFY_WITH_TIMEOUT(confirmationShown(), 30000);
        QTRY_COMPARE(backend->errorReports(QStringLiteral("no_response")).size(), 1);
        const Json report = backend->errorReports(QStringLiteral("no_response")).first();
        QVERIFY(QString::fromStdString(report["error_message"].get<std::string>()).contains(QStringLiteral("Place Order (Pay at Counter)")));
    }

    // The cart page closes while the order is on its way (the customer walked off, the kiosk went
    // back to its first route): the order the backend numbered still prints for the kitchen.
    void placedAfterTheCartPageClosedStillPrints()
    {
        FakeNetworkPrinter kitchen;
        QVERIFY(printTicketsTo(kitchen));
        backend->server().injectFault(FakeBackend::apiPath(kPlaceOrder), FakeFault::delayed(300ms), 1);
        open({plain(kCola, 2, 1.59)});
        payNow();
        // The request has to reach the backend before the page goes. Closing it earlier would test
        // an order that was not yet sent.
        QTRY_COMPARE(backend->requestsTo(kPlaceOrder).size(), 1);
        nav()->popToFirst();
        // Destroys the cart state while the reply is still out. The checkout must not depend on
        // it, or the kitchen would get no ticket for an order that the backend has stored.
        state.reset();

        // One ticket is expected, and it carries the number from the late reply, so it cannot have
        // been printed before the answer came.
        QTRY_COMPARE(kitchen.received().size(), 1);
        const QString ticket = decodeEscPosToText(kitchen.received().first());
        QVERIFY2(ticket.contains(QStringLiteral("1001")) && ticket.contains(QStringLiteral("2x Cola")), qPrintable(ticket));
        QCOMPARE(backend->placedOrders().size(), 1);
        QVERIFY(!confirmationShown());
    }

    // Neither printer is reachable here: the order stands, one printer report names both, and the
    // confirmation learns of both failures.
    void printFailuresAreReportedNotFatal()
    {
        const quint16 port = unreachablePort();
        // Points the kitchen printer at a local port where nothing listens, so the connection is
        // refused at once and does not run into a timeout.
        awaitTask(KioskStorage::savePrinterSettings(true, QStringLiteral("127.0.0.1"), QString::number(port)));
        open({plain(kCola, 1, 1.59)});
        payNow();

        QTRY_VERIFY(confirmationShown());
        const OrderSuccessScreen screen = confirmation();
        // Only the presence of the customer printer's error is checked; the kitchen's text, with
        // its known address and port, is compared in full.
        QVERIFY(screen.customerPrintError);
        QCOMPARE(*screen.kitchenPrintError, QStringLiteral("Connection refused by 127.0.0.1:%1.\n\nVerify the printer IP and port in the Control Panel.").arg(port));
        // Both failures share one report: the customer printer's part comes first and the
        // kitchen's follows after a blank line.
        QTRY_COMPARE(backend->errorReports(QStringLiteral("printer_error")).size(), 1);
        const Json report = backend->errorReports(QStringLiteral("printer_error")).first();
        const QString text = QString::fromStdString(report["error_message"].get<std::string>());
        QVERIFY2(text.startsWith(QStringLiteral("Customer Receipt Printer Error: ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\n\nKitchen Printer Error: Connection refused by 127.0.0.1")));
    }
};

// An application without a GUI is enough, because sheets are looked at as navigator routes and are
// not drawn.
QTEST_GUILESS_MAIN(TestCartCheckout)
#include "tst_cart_checkout.moc"
