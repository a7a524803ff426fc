/*
 * Drives the cart page's state by the calls its view would make and checks lines, totals, coupon
 * and sheets. A menu double holds the cart and records the changes the state asks of it, the
 * Navigator carries the sheets, and a fake backend answers the coupon and availability requests. A
 * test opens the state over some lines, usually calls settle() so that the availability check
 * cannot interfere later, acts, and answers a sheet by popping it with a result. Faults and delays
 * must be injected before the request they are meant for goes out.
 */
#include "cart_fixture.h"
#include "cart_menu_double.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "shell/navigator.h"
#include "features/cart/cart_screen.h"
#include "core/base/clock.h"

#include "await_task.h"
#include "json_compare.h"
#include "enrolled_kiosk.h"

#include "fake_backend.h"
#include "unreachable_port.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace cart_fixture;
using namespace std::chrono_literals;

// Lets these types be stored in the columns of the data tables and be read back by QFETCH.
Q_DECLARE_METATYPE(QList<CartItem>)
Q_DECLARE_METATYPE(FakeHttpReply)

namespace {

const QString kVerify = QStringLiteral("menu/verify-coupon");
const QString kAvailability = QStringLiteral("menu/check-availability");

Navigator* nav()
{
    return Navigator::instance();
}

// Gives the file name of the sheet on top, and an empty string both for an empty stack and for a
// page on top. An empty result therefore means that no sheet covers the page.
QString topSheet()
{
    const Navigator::Route* top = nav()->top();
    return top && top->kind == Navigator::Kind::Sheet ? top->source.fileName() : QString();
}

// Reads a property of the top route, whether page or sheet. An empty stack gives an invalid
// QVariant, so a comparison fails without a null pointer being followed.
QVariant topProperty(const char* name)
{
    return nav()->top() ? nav()->top()->properties.value(QLatin1String(name)) : QVariant();
}

}  // namespace

// The cart page's state, driven as the view drives it, against the fake backend.
class TestCartScreen : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;
    std::unique_ptr<CartMenuDouble> menu;
    // Declared after the menu so that it is destroyed first; it works through the screen object
    // that the menu supplied.
    std::unique_ptr<CartScreenState> state;

    // Opens the page over the menu's cart, as the menu's route does.
    CartScreenState& open(const QList<CartItem>& lines, int orderType = 1)
    {
        // The lines go in before the state gets its screen, so the first reading of the cart finds
        // them. Opening again destroys the former state, so a reference returned earlier must not
        // be used afterwards.
        menu->cart = lines;
        state = std::make_unique<CartScreenState>();
        state->setScreen(menu->screen(orderType));
        return *state;
    }

    // Waits until the stored coupons are read and the availability answer has come and gone.
    void settle(int availabilityRequests = 1)
    {
        // Both waits are needed: a request that reached the backend says nothing about its answer
        // being handled. The number is the total since the test began, and a cart without any id
        // to check sends no request, so the default of 1 would time out there.
        QTRY_COMPARE(kiosk.backend->requestsTo(kAvailability).size(), availabilityRequests);
        QTRY_VERIFY(state->_checksSettled());
    }

    void apply(const QString& code)
    {
        state->editCouponText(code);
        // Awaiting the task means that the message, discount and any coupon sheet can be checked
        // right after apply() returns.
        awaitTask(state->_applyCoupon());
    }

    // The fake's delays are real milliseconds; at the usual time scale they would pass the 60 s limit.
    static void slowRepliesWithinTheTimeLimit() { Clock::setTimeScale(1); }

    // Says "Yes" or "No" on the sheet on top.
    void answer(const QVariant& result)
    {
        // Popping hands the result to whoever awaits the sheet on top, so with stacked sheets the
        // order of answers matters. A failing QVERIFY leaves this helper alone; the calling test
        // runs on, though it is marked as failed.
        QVERIFY(nav()->pop(result));
    }

private slots:
    void initTestCase() { kiosk.loadStore(); }

    void init()
    {
        QVERIFY(kiosk.setUp());
        // A request's 60 s limit passes in 3 s: above what a loaded machine takes over loopback.
        Clock::setTimeScale(20);
        menu = std::make_unique<CartMenuDouble>();
        nav()->attach();
        // The menu page is the bottom route. popToFirst() goes back to it, and topSheet() is then
        // empty.
        nav()->replaceAll({QStringLiteral("Menu Screen"), QUrl(QStringLiteral("qrc:/menu.qml"))});
    }

    void cleanup()
    {
        // Sheets are closed while the state that may await them still exists. The state then goes
        // before the menu it works through, and the session ends last.
        nav()->popToFirst();
        state.reset();
        menu.reset();
        kiosk.endSession();
    }

    void totalsAndLines()
    {
        // 3 x 2.50 = 7.50 and 3 x 1.59 = 4.77 make 12.27. The burger can be customized and the
        // cola cannot, so the second chip is empty.
        CartScreenState& cart = open({plain(kBurger, 3, 2.5), plain(kCola, 3, 1.59)});
        QCOMPARE(cart.lineCount(), 2);
        QCOMPARE(cart._subTotal(), 3 * 2.5 + 3 * 1.59);
        QCOMPARE(cart.lines()[0].toMap().value("price").toString(), QStringLiteral("£7.50"));
        QCOMPARE(cart.lines()[0].toMap().value("chip").toString(), QStringLiteral("Customize"));
        QCOMPARE(cart.lines()[1].toMap().value("chip").toString(), QString());
        QCOMPARE(cart.totalText(), QStringLiteral("£12.27"));
        settle();

        CartScreenState& empty = open({});
        // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing at zero: an
        // expected 0.0 is met by an exact zero and not by a rounding remainder.
        QCOMPARE(empty._subTotal(), 0.0);
        QCOMPARE(empty._total(), 0.0);
        QCOMPARE(empty.lineCount(), 0);
    }

    void plusAndMinus()
    {
        CartScreenState& cart = open({plain(kPizza, 2, 7.99), plain(kCola, 1, 1.59)});
        cart.increment(1);
        cart.increment(1);
        cart.decrement(0);
        // Recorded pairs are line index and new quantity, not the step: the cola goes to 2 and
        // then 3, the pizza from 2 to 1. Going down to 1 removes nothing, so no sheet may open.
        QCOMPARE(menu->quantityCalls, (QList<std::pair<int, int>>{{1, 2}, {1, 3}, {0, 1}}));
        QVERIFY(topSheet().isEmpty());
        QCOMPARE(cart.lines()[1].toMap().value("quantity").toInt(), 3);
        settle();
    }

    void minusAtOneAsksBeforeRemoving_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("linesLeft");

        QTest::newRow("No keeps the line at 1") << QVariant(false) << 2;
        // A sheet closed without a choice returns an invalid QVariant, which must count as "No".
        QTest::newRow("a tap outside keeps the line") << QVariant() << 2;
        QTest::newRow("Yes removes the line") << QVariant(true) << 1;
    }

    void minusAtOneAsksBeforeRemoving()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, linesLeft);
        CartItem meal = plain(kBurger, 1, 8.99);
        meal.isMeal = true;
        CartScreenState& cart = open({plain(kCola, 1, 1.59), meal});
        settle();
        // The line shows the name with " - Meal" added, while the question below uses the bare
        // product name.
        QCOMPARE(cart.lines()[1].toMap().value("name").toString(), QStringLiteral("Classic Beef Burger - Meal"));

        cart.decrement(1);
        QCOMPARE(topSheet(), QStringLiteral("YesNoSheet.qml"));
        QCOMPARE(topProperty("title").toString(), QStringLiteral("Remove Item"));
        QCOMPARE(topProperty("message").toString(),
                 QStringLiteral("Are you sure you want to remove \"Classic Beef Burger\" from your order?"));
        // Nothing may reach the menu before the question is answered.
        QVERIFY(menu->quantityCalls.isEmpty());

        // The fetched variable hides the method of the same name, hence this->.
        this->answer(answer);
        QTRY_COMPARE(cart.lineCount(), linesLeft);
        // When the line is kept, the count is right from the start and the wait above ends at
        // once. This pause gives a wrong removal time to show itself.
        QTest::qWait(20);
        QCOMPARE(menu->cart.size(), linesLeft);
        // One call after "Yes" (2 - 1) and none otherwise (2 - 2). Removal is the call that sets
        // the quantity to 0.
        QCOMPARE(menu->quantityCalls.size(), 2 - linesLeft);
        if (linesLeft == 1)
            QCOMPARE(menu->quantityCalls.first(), (std::pair<int, int>{1, 0}));
    }

    void removeButtonAsksToo()
    {
        CartScreenState& cart = open({plain(kCola, 4, 1.59)});
        settle();
        // With quantity 4 the remove button takes the whole line, not one unit, but it asks first
        // as well.
        cart.confirmRemove(0);
        QCOMPARE(topProperty("message").toString(), QStringLiteral("Are you sure you want to remove \"Cola\" from your order?"));
        answer(true);
        QTRY_COMPARE(cart.lineCount(), 0);
    }

    void clearCartEmptiesTheList()
    {
        CartScreenState& cart = open({plain(kCola, 1, 1.59), plain(kPizza, 1, 7.99)});
        settle();
        cart.confirmClear();
        QCOMPARE(topSheet(), QStringLiteral("YesNoSheet.qml"));
        QCOMPARE(topProperty("title").toString(), QStringLiteral("Start new order"));
        QCOMPARE(topProperty("message").toString(), QStringLiteral("Are you sure you want to clear cart and start a new order?"));
        answer(false);
        // That something does not happen cannot be polled for, so the test waits briefly before it
        // checks the counter.
        QTest::qWait(20);
        QCOMPARE(menu->clears, 0);
        cart.confirmClear();
        answer(true);
        QTRY_COMPARE(menu->clears, 1);
        QCOMPARE(cart.lineCount(), 0);
        QCOMPARE(cart.totalText(), QStringLiteral("£0.00"));
    }

    void editWaitsForTheSheetThenRebuilds()
    {
        CartScreenState& cart = open({plain(kCola, 1, 1.59), plain(kPizza, 1, 7.99)});
        settle();
        // The spy starts after settle(), so a signal from the opening checks cannot be mistaken
        // for the rebuild after the edit.
        QSignalSpy changed(&cart, &CartScreenState::changed);
        cart.edit(1);
        QTRY_COMPARE(menu->editedIndexes, QList<int>{1});
        QTRY_VERIFY(!changed.isEmpty());
        // The line was opened with quantity 1, so 5 shows that the rows were read again from the
        // edited cart.
        QCOMPARE(cart.lines()[1].toMap().value("quantity").toInt(), 5);
    }

    // A second tap on a line while the first one's sheet covers the page edits nothing more.
    void editOnlyWhileThePageIsOnTop()
    {
        QCoro::Task<QVariant> page = nav()->push({QString(), QUrl(QStringLiteral("qrc:/cart.qml"))});
        CartScreenState& cart = open({plain(kCola, 1, 1.59), plain(kPizza, 1, 7.99)});
        // Must be taken while the cart page is on top: this id is how the state can tell that its
        // own page is covered.
        cart.setRouteId(nav()->topRouteId());
        settle();
        QCoro::Task<QVariant> sheet = nav()->push({QString(), QUrl(QStringLiteral("qrc:/sheet.qml")), {}, Navigator::Kind::Sheet});
        cart.edit(1);
        // Gives an edit that starts asynchronously the chance to run, so that the empty list means
        // the tap was ignored.
        QCoreApplication::processEvents();
        QVERIFY(menu->editedIndexes.isEmpty());
        // With the sheet gone the cart page is on top again, and the same tap now goes through.
        nav()->pop();
        cart.edit(1);
        QTRY_COMPARE(menu->editedIndexes, QList<int>{1});
    }

    void applyCoupon_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("orderType");
        QTest::addColumn<QList<CartItem>>("lines");
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("sheet");

        const QList<CartItem> pizzasAndCola = {plain(kPizza, 2, 7.99), plain(kCola, 1, 1.59)};
        const QList<CartItem> colaOnly = {plain(kCola, 1, 1.59)};
        // 2 x 7.99 + 1.59 = 17.57, and 10% of that is 1.757, rounded to 1.76. Spaces around the
        // code and small letters are accepted.
        QTest::newRow("percentage typed in small letters") << "  welcome10 " << 1 << pizzasAndCola << "" << 1.76 << "WELCOME10" << "";
        // The coupon takes off 5.00, but the cart costs 1.59, so the discount stops there and the
        // total is 0 rather than negative.
        QTest::newRow("fixed amount larger than the cart") << "FIVEOFF" << 1 << colaOnly << "" << 1.59 << "FIVEOFF" << "";
        // Order type 2 is dine-in and 1 is takeaway; the same coupon and lines are tried with
        // both.
        QTest::newRow("dine-in coupon in a dine-in cart") << "EATIN3" << 2 << pizzasAndCola << "" << 3.0 << "EATIN3" << "";
        QTest::newRow("dine-in coupon in a takeaway cart")
            << "EATIN3" << 1 << pizzasAndCola << "This coupon is not valid for takeaway orders." << 0.0 << "" << "";
        // The percentage covers the pizza line alone: 20% of 15.98 is 3.196, rounded to 3.20. The
        // coupon is applied, and the sheet explains why the cola gets nothing.
        QTest::newRow("category coupon covering some lines")
            << "PIZZA20" << 1 << pizzasAndCola << "" << 3.2 << "PIZZA20"
            << "This coupon only applies to specific items in your cart. Some items will not receive a discount.";
        // Here the coupon is refused, so the customer gets both a message at the field and a
        // sheet.
        QTest::newRow("category coupon covering no line")
            << "PIZZA20" << 1 << colaOnly << "Not applicable to cart items." << 0.0 << ""
            << "This coupon is not applicable to any items currently in your cart.";
        QTest::newRow("unknown code") << "NOPE" << 1 << colaOnly << "Invalid coupon code." << 0.0 << "" << "";
        QTest::newRow("expired coupon") << "SUMMER50" << 1 << colaOnly << "This coupon has expired." << 0.0 << "" << "";
        QTest::newRow("blank field") << "   " << 1 << colaOnly << "Please enter a coupon code." << 0.0 << "" << "";
    }

    void applyCoupon()
    {
        QFETCH(QString, typed);
        QFETCH(int, orderType);
        QFETCH(QList<CartItem>, lines);
        QFETCH(QString, message);
        QFETCH(double, discount);
        QFETCH(QString, code);
        QFETCH(QString, sheet);
        CartScreenState& cart = open(lines, orderType);
        settle();

        apply(typed);
        QCOMPARE(cart.couponMessage(), message);
        // In this table an empty message and an applied coupon go together: a refusal leaves a
        // message, no code and no discount.
        QCOMPARE(cart.couponApplied(), message.isEmpty());
        QCOMPARE(cart.discount(), discount);
        QCOMPARE(cart.couponCode(), code);
        QCOMPARE(cart._total(), std::max(0.0, cart._subTotal() - discount));
        QCOMPARE(topSheet().isEmpty(), sheet.isEmpty());
        if (!sheet.isEmpty()) {
            QCOMPARE(topSheet(), QStringLiteral("CartCouponInfoSheet.qml"));
            QCOMPARE(topProperty("message").toString(), sheet);
        }

        const QList<FakeHttpRequest> sent = kiosk.backend->requestsTo(kVerify);
        // A blank field is refused without asking the backend; any other text costs exactly one
        // request.
        QCOMPARE(sent.size(), typed.trimmed().isEmpty() ? 0 : 1);
        // The code is sent trimmed but in the letters typed, so "  welcome10 " goes out as
        // "welcome10", although the state then reports WELCOME10.
        if (!sent.isEmpty())
            COMPARE_JSON(sent.first().json, Json({{"code", typed.trimmed().toStdString()}}));
    }

    void couponSheetListsTheProducts()
    {
        open({plain(kPizza, 1, 7.99), plain(kCola, 1, 1.59), plain(kPizza, 1, 11.5), plain(kPepperoni, 1, 9.49)});
        settle();
        apply(QStringLiteral("PIZZA20"));
        // Names are listed once per product: the two Margherita lines give one entry. Pepperoni is
        // covered too, and the cola ends up among the excluded.
        QCOMPARE(topProperty("eligibleNames").toStringList(), (QStringList{"Margherita", "Pepperoni"}));
        QCOMPARE(topProperty("excludedNames").toStringList(), QStringList{"Cola"});
        QVERIFY(nav()->top()->dismissible);
    }

    void refusalsAndFailures_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        QTest::addColumn<QString>("message");

        // A success without any coupon data must be treated like an unknown code, not as a coupon
        // worth nothing.
        QTest::newRow("verified object empty") << FakeHttpReply::json(200, {{"success", true}, {"data", Json::object()}})
                                               << "Invalid coupon code.";
        // The backend's own reason is shown, without its technical prefix.
        QTest::newRow("backend refusal, Exception: taken out")
            << FakeHttpReply::json(422, {{"success", false}, {"message", "Exception: Coupon limit reached"}}) << "Coupon limit reached";
        // With no JSON there is no message to take over, so the text is built from the HTTP
        // status.
        QTest::newRow("an answer that is no JSON")
            << FakeHttpReply{502, "text/html", "<html>Bad gateway</html>"} << "Server returned an invalid response (HTTP 502).";
    }

    void refusalsAndFailures()
    {
        QFETCH(FakeHttpReply, reply);
        QFETCH(QString, message);
        CartScreenState& cart = open({plain(kCola, 1, 1.59)});
        settle();
        // FIVEOFF would otherwise be accepted for this cart, so the refusal can come from the
        // injected reply alone. The fault is set after settle() and for one request.
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kVerify), FakeFault::answer(reply), 1);
        apply(QStringLiteral("FIVEOFF"));
        QCOMPARE(cart.couponMessage(), message);
        QVERIFY(!cart.couponApplied());
        QCOMPARE(cart.discount(), 0.0);
    }

    void networkFailureShowsItsOwnText()
    {
        CartScreenState& cart = open({plain(kCola, 1, 1.59)});
        settle();
        // The address changes after settle(), because the availability request still has to reach
        // the fake backend.
        qputenv("KIOSK_BACKEND_URL", QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(unreachablePort()));
        apply(QStringLiteral("FIVEOFF"));
        QCOMPARE(cart.couponMessage(), QStringLiteral("Invalid coupon code or network error."));
        // A failed connection also sets the kiosk-wide offline flag, not just the message on this
        // page.
        QVERIFY(KioskConfig::internetOffline());
    }

    void typingAfterApplyTakesTheDiscountAway()
    {
        // Saved before the page opens, since opening is when the stored coupons are read.
        awaitTask(KioskStorage::saveCoupons(Json::parse(R"([{"coupon_code":"FIVEOFF","coupon_type":"fixed","coupon_price":"5"}])")));
        CartScreenState& cart = open({plain(kPizza, 2, 7.99)});
        settle();
        QCOMPARE(cart.couponText(), QStringLiteral("FIVEOFF"));
        QCOMPARE(cart.couponInfoText(), QStringLiteral("£5.00 off your order"));
        // A stored coupon fills the field and describes itself, but it gives no discount until it
        // is applied.
        QVERIFY(!cart.couponApplied());

        awaitTask(cart._applyCoupon());
        QVERIFY(cart.couponApplied());
        QCOMPARE(cart.couponSavingText(), QStringLiteral("Coupon applied — You save £5.00"));
        QCOMPARE(cart.discountText(), QStringLiteral("-£5.00"));
        // 2 x 7.99 = 15.98, less 5.00, leaves 10.98.
        QCOMPARE(cart.totalText(), QStringLiteral("£10.98"));

        // One more character makes it a different code, so discount, code and description go at
        // once, without waiting for another "Apply".
        cart.editCouponText(QStringLiteral("FIVEOFFX"));
        QVERIFY(!cart.couponApplied());
        QCOMPARE(cart.discount(), 0.0);
        QCOMPARE(cart.couponCode(), QString());
        QCOMPARE(cart.couponInfoText(), QString());

        cart.editCouponText(QStringLiteral("FIVEOFF"));
        awaitTask(cart._applyCoupon());
        QVERIFY(cart.couponApplied());
        // Removing takes the discount away but keeps the typed text. As that text still matches
        // the stored coupon, its description comes back.
        cart.removeCoupon();
        QVERIFY(!cart.couponApplied());
        QCOMPARE(cart.couponText(), QStringLiteral("FIVEOFF"));
        QCOMPARE(cart.couponInfoText(), QStringLiteral("£5.00 off your order"));

        apply(QStringLiteral("NOPE"));
        QCOMPARE(cart.couponMessage(), QStringLiteral("Invalid coupon code."));
        // Any edit also clears the message left by the last attempt.
        cart.editCouponText(QStringLiteral("NOP"));
        QCOMPARE(cart.couponMessage(), QString());
    }

    void storedCouponPrefillSuitsTheOrderType()
    {
        // The first entry has no code and the second does not allow takeaway, so in a takeaway
        // cart the third one fills the field.
        awaitTask(KioskStorage::saveCoupons(Json::parse(R"([{"coupon_type":"percent","coupon_price":"10"},
                                                           {"coupon_code":"EATIN3","allow_takeaway":"0"},
                                                           {"coupon_code":"WELCOME10","coupon_type":"percent","coupon_price":"10"}])")));
        open({plain(kCola, 1, 1.59)}, 1);
        QTRY_COMPARE(state->couponText(), QStringLiteral("WELCOME10"));
        QCOMPARE(state->couponInfoText(), QStringLiteral("10% off your order"));
        QVERIFY(!state->couponApplied());
        // Filling the field must not verify the coupon; that waits for "Apply".
        QVERIFY(kiosk.backend->requestsTo(kVerify).isEmpty());
        settle();
    }

    // The discount follows the cart: it never exceeds what the covered lines cost now.
    void discountFollowsTheCart_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("discountBefore");
        QTest::addColumn<bool>("removeFirstLine");
        QTest::addColumn<double>("discountAfter");
        QTest::addColumn<QString>("message");

        // Removing the pizzas leaves the cola: 10% of 1.59 is 0.159, rounded to 0.16.
        QTest::newRow("percentage of what is left") << "WELCOME10" << 1.76 << true << 0.16 << "";
        // One pizza less leaves 7.99 + 1.59 = 9.58, and 10% of that rounds to 0.96.
        QTest::newRow("percentage after one unit less") << "WELCOME10" << 1.76 << false << 0.96 << "";
        // The full 5.00 fits into 17.57, but only 1.59 is left once the pizzas are gone.
        QTest::newRow("fixed amount held at what is left") << "FIVEOFF" << 5.0 << true << 1.59 << "";
        QTest::newRow("no covered line left drops the coupon")
            << "PIZZA20" << 3.2 << true << 0.0 << "Not applicable to cart items.";
    }

    void discountFollowsTheCart()
    {
        QFETCH(QString, code);
        QFETCH(double, discountBefore);
        QFETCH(bool, removeFirstLine);
        QFETCH(double, discountAfter);
        QFETCH(QString, message);
        CartScreenState& cart = open({plain(kPizza, 2, 7.99), plain(kCola, 1, 1.59)});
        settle();
        apply(code);
        QCOMPARE(cart.discount(), discountBefore);
        // PIZZA20 opens its information sheet. It has to go first, or the "Yes" below would be
        // given to that sheet instead of the remove question.
        nav()->popToFirst();

        if (removeFirstLine) {
            cart.confirmRemove(0);
            answer(true);
            QTRY_COMPARE(cart.lineCount(), 1);
        } else {
            // From 2 to 1 no question is asked, so the new discount must be there as soon as the
            // call returns.
            cart.decrement(0);
        }
        QCOMPARE(cart.discount(), discountAfter);
        QCOMPARE(cart.couponApplied(), message.isEmpty());
        QCOMPARE(cart.couponMessage(), message);
        // The code survives as long as the coupon covers something; once it is dropped, code and
        // discount go and a message says why.
        QCOMPARE(cart.couponCode(), message.isEmpty() ? code : QString());
        QVERIFY(cart._total() <= cart._subTotal());
    }

    void clearingTheCartDropsTheCoupon()
    {
        CartScreenState& cart = open({plain(kPizza, 2, 7.99)});
        settle();
        apply(QStringLiteral("FIVEOFF"));
        cart.confirmClear();
        answer(true);
        QTRY_COMPARE(cart.lineCount(), 0);
        QVERIFY(!cart.couponApplied());
        QCOMPARE(cart.discount(), 0.0);
        QCOMPARE(cart.totalText(), QStringLiteral("£0.00"));
    }

    // Two quick "Apply"s: the earlier reply, arriving last, does not overrule the later one.
    void onlyTheLatestApplyCounts()
    {
        slowRepliesWithinTheTimeLimit();
        CartScreenState& cart = open({plain(kPizza, 2, 7.99)});
        settle();
        // The delay hits the first verify request, WELCOME10, so the reply to FIVEOFF overtakes
        // it.
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kVerify), FakeFault::delayed(300ms), 1);
        cart.editCouponText(QStringLiteral("WELCOME10"));
        // Started and not awaited, so that the second "Apply" begins while this one is still open.
        cart.applyCoupon();
        cart.editCouponText(QStringLiteral("FIVEOFF"));
        awaitTask(cart._applyCoupon());
        QCOMPARE(cart.couponCode(), QStringLiteral("FIVEOFF"));

        // Watching begins when the second coupon is in place. Any signal from here on would come
        // from the outdated reply, which must not even trigger a redraw.
        QSignalSpy changed(&cart, &CartScreenState::changed);
        QTRY_COMPARE(kiosk.backend->requestsTo(kVerify).size(), 2);
        // Well past the 300 ms delay, so the outdated reply has arrived by the time of the checks.
        QTest::qWait(600);
        QCOMPARE(cart.couponCode(), QStringLiteral("FIVEOFF"));
        QCOMPARE(cart.discount(), 5.0);
        QVERIFY(changed.isEmpty());
    }

    void aReplyAfterThePageClosedChangesNothing()
    {
        slowRepliesWithinTheTimeLimit();
        open({plain(kPizza, 2, 7.99)});
        settle();
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kVerify), FakeFault::delayed(100ms), 1);
        state->editCouponText(QStringLiteral("FIVEOFF"));
        state->applyCoupon();
        // The page goes while its request is still open. The reply comes 100 ms later and must not
        // touch the destroyed state; the request count proves that there was a reply to ignore.
        state.reset();
        QTest::qWait(300);
        QCOMPARE(kiosk.backend->requestsTo(kVerify).size(), 1);
    }

    void unavailableProductInTwoLinesIsRemoved()
    {
        // Set before opening, because the availability check goes out when the page opens.
        kiosk.backend->setProductAvailable(101, false);
        CartItem large = plain(kPizza, 1, 11.5);
        // Another size makes this a line of its own with the same product id, so one unavailable
        // product affects two lines.
        large.selectedSize = 1;
        CartScreenState& cart = open({plain(kPizza, 1, 7.99), plain(kCola, 2, 1.59), large, plain(kPizzaNightDeal, 1, 19.99)}, 2);
        QTRY_COMPARE(topSheet(), QStringLiteral("CartAvailabilitySheet.qml"));

        const FakeHttpRequest sent = kiosk.backend->requestsTo(kAvailability).first();
        // Ids are sent line by line, with the repeat kept. The meal deal contributes none.
        COMPARE_JSON(sent.json, Json::parse(R"({"item_ids":[101,801,101]})"));
        QCOMPARE(sent.queryValue(u"order_type"), std::optional<QString>(QStringLiteral("2")));
        // Unlike the coupon sheet, this one names the product once for each affected line.
        QCOMPARE(topProperty("productNames").toStringList(), (QStringList{"Margherita", "Margherita"}));
        // The sheet must be answered and cannot be tapped away. Nothing leaves the cart before
        // that.
        QVERIFY(!nav()->top()->dismissible);
        QVERIFY(menu->quantityCalls.isEmpty());

        answer(true);
        QTRY_COMPARE(cart.lineCount(), 2);
        // The lines go from the back to the front. Removing index 0 first would move the second
        // Margherita from index 2 to 1, and {2, 0} would then hit the meal deal.
        QCOMPARE(menu->quantityCalls, (QList<std::pair<int, int>>{{2, 0}, {0, 0}}));
        QCOMPARE(menu->removedProductIds, (QList<int>{101, 101}));
        QCOMPARE(menu->cart[0].product, kCola);
        QCOMPARE(menu->cart[1].product, kPizzaNightDeal);
    }

    // The re-check can remove lines while a remove confirmation is open above the cart: its "Yes"
    // then removes nothing rather than another line.
    void aConfirmationOutlivedByItsLineRemovesNothing()
    {
        slowRepliesWithinTheTimeLimit();
        kiosk.backend->setProductAvailable(801, false);
        // The delay leaves time to open the remove question first, so the availability sheet lands
        // on top of it.
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kAvailability), FakeFault::delayed(200ms), 1);
        CartScreenState& cart = open({plain(kPizza, 1, 7.99), plain(kCola, 1, 1.59)});
        cart.confirmRemove(1);
        QCOMPARE(topSheet(), QStringLiteral("YesNoSheet.qml"));
        QTRY_COMPARE(topSheet(), QStringLiteral("CartAvailabilitySheet.qml"));
        // This "Yes" goes to the availability sheet on top and removes the cola, the very line the
        // question below is about. The second "Yes" then answers that question.
        answer(true);
        QTRY_COMPARE(menu->cart.size(), 1);
        answer(true);
        QTest::qWait(50);
        QCOMPARE(menu->cart.size(), 1);
        QCOMPARE(menu->cart[0].product, kPizza);
        // A single removal is recorded: the second "Yes" refers to a line that is gone and reaches
        // neither the menu nor the pizza.
        QCOMPARE(menu->quantityCalls, (QList<std::pair<int, int>>{{1, 0}}));
    }

    void mealDealsAloneSendNothing()
    {
        // A meal deal and a product without an id leave nothing to ask about, so no request is
        // sent, not even one with an empty list.
        open({plain(kPizzaNightDeal, 1, 19.99), plain(product({.name = QStringLiteral("No id")}), 1, 1)});
        QTest::qWait(100);
        QVERIFY(kiosk.backend->requestsTo(kAvailability).isEmpty());
    }

    void linesChangedMeanwhileAreLeftAlone()
    {
        slowRepliesWithinTheTimeLimit();
        kiosk.backend->setProductAvailable(801, false);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kAvailability), FakeFault::delayed(200ms), 1);
        CartScreenState& cart = open({plain(kPizza, 1, 7.99), plain(kCola, 1, 1.59)});
        // Waits until the request is on its way, so that its answer describes the cart as it was
        // before the removal below.
        QTRY_COMPARE(kiosk.backend->requestsTo(kAvailability).size(), 1);
        cart.confirmRemove(0);
        answer(true);
        QTRY_COMPARE(cart.lineCount(), 1);
        // The answer arrives after 200 ms and calls the cola unavailable. Its lines no longer
        // match the cart, where the cola has moved from index 1 to 0, so the whole answer is
        // dropped.
        QTest::qWait(400);
        QVERIFY(topSheet().isEmpty());
        QCOMPARE(menu->cart.size(), 1);
        QVERIFY(menu->removedProductIds.isEmpty());
    }

    void anUnusableAnswerChangesNothing_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        // One bad id spoils the whole answer: the entry for 101 is well formed and says
        // unavailable, yet the pizza stays too.
        QTest::newRow("an id that is not a number") << FakeHttpReply::json(200, Json::parse(
            R"({"success":true,"data":[{"id":101,"is_available":false},{"id":"801","is_available":false}]})"));
        QTest::newRow("data that is not a list") << FakeHttpReply::json(200, Json::parse(R"({"success":true,"data":{}})"));
        QTest::newRow("a refusal") << FakeHttpReply::json(500, Json::parse(R"({"success":false})"));
    }

    void anUnusableAnswerChangesNothing()
    {
        QFETCH(FakeHttpReply, reply);
        kiosk.backend->server().injectFault(FakeBackend::apiPath(kAvailability), FakeFault::answer(reply), 1);
        open({plain(kPizza, 1, 7.99), plain(kCola, 1, 1.59)});
        settle();
        // The answer has been handled by now, so an empty stack means that it was ignored rather
        // than still awaited.
        QVERIFY(topSheet().isEmpty());
        QCOMPARE(menu->cart.size(), 2);
    }

    void buildsTheOrderItemsOfTheLinesNow()
    {
        CartScreenState& cart = open({plain(kCola, 2, 1.59)});
        settle();
        // Raised from 2 to 3 after opening, so the items must be built from the cart at the moment
        // of the call: 3 x 1.59 = 4.77.
        cart.increment(0);
        COMPARE_JSON(cart._buildOrderItems(), Json::parse(R"([{"item_type":1,"item_id":801,"item_name":"Cola",)"
                                                          R"("quantity":3,"item_price":1.59,"item_total_price":4.77}])"));
    }
};

// Runs on a QCoreApplication: the event loop is needed for requests and timers, but no window is
// ever shown.
QTEST_GUILESS_MAIN(TestCartScreen)
#include "tst_cart_screen.moc"
