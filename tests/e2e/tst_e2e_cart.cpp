/*
 * Drives the cart page by touch and checks it from two sides: what the screen shows and what the
 * fake backend was asked. Each case builds its own backend and kiosk, opens the takeaway menu,
 * adds pizzas there and only then goes to the cart, since the cart's lines come from those
 * additions. Taps that change the page are paired with a condition to wait for, so a step starts
 * only once the one before it has taken effect.
 */
#include "support/e2e_backend.h"
#include "support/ordering_road.h"
#include "support/kiosk_harness.h"

#include "item_tree.h"

#include <QPointingDevice>
#include <QQuickItem>
#include <QTest>

namespace {

const QString kDevice = QStringLiteral("E2E-CART-DEVICE");
// Names of the product tiles tapped on the menu; the availability request carries these two
// products as ids 101 and 102.
const QString kMargherita = QStringLiteral("product:Margherita");
const QString kPepperoni = QStringLiteral("product:Pepperoni");

}  // namespace

// The cart page on the ordering road: its lines, quantities, clearing, coupons and the
// availability re-check, against the fake backend and the demo shop.
class TestCart : public QObject
{
    Q_OBJECT

private slots:
    // The same product in two sizes makes two cart lines, and the availability sheet has to list
    // both, not the product once.
    void unavailableProductInTwoLinesIsReportedAndRemoved()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(addPizza(kiosk, kMargherita, QStringLiteral("sizeTile:0")));
        QVERIFY(addPizza(kiosk, kMargherita, QStringLiteral("sizeTile:1")));
        QVERIFY(addPizza(kiosk, kPepperoni));
        // This pointer is read again after the visit to the cart, so the case relies on the menu's
        // grid staying alive underneath the cart page.
        QQuickItem* grid = kiosk.waitFor(QStringLiteral("menuProductGrid"));
        QVERIFY(grid);
        const int productsShown = grid->property("count").toInt();
        // The order matters: the product must be on sale while it is added, and gone before the
        // cart opens, because opening the cart is what brings up the availability sheet.
        backend->setProductAvailable(101, false);

        QVERIFY(tapThen(kiosk, QStringLiteral("menuCartBar"), [&] { return kiosk.find(QStringLiteral("cartScreen")); }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("availabilitySheet")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("availabilityItem:0")), QStringLiteral("Margherita")));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("availabilityItem:1")), QStringLiteral("Margherita")));
        // Rows 0 and 1 are the two Margherita lines; a row 2 would mean the available Pepperoni
        // was reported as well.
        QVERIFY(!kiosk.find(QStringLiteral("availabilityItem:2")));
        kiosk.screenshot(QStringLiteral("cart_availability"));

        // The body holds one id for each cart line, in cart order and with duplicates kept: two
        // Margheritas and a Pepperoni give 101, 101, 102. The order type travels in the query, not
        // in the body.
        const FakeHttpRequest check = backend->requestsTo(QStringLiteral("menu/check-availability")).first();
        QCOMPARE(QString::fromStdString(check.json.dump()), QStringLiteral(R"({"item_ids":[101,101,102]})"));
        QCOMPARE(check.queryValue(u"order_type"), std::optional<QString>(QStringLiteral("1")));

        QVERIFY(tapThen(kiosk, QStringLiteral("availabilityOk"), [&] { return !kiosk.find(QStringLiteral("availabilitySheet")); }));
        // Of three lines two go, and the Pepperoni moves up from index 2 to index 0. The count is
        // waited for, as the sheet may close before the lines are gone.
        QVERIFY(kiosk.waitUntil([&] { return itemText(kiosk, QStringLiteral("cartLineCount")) == QStringLiteral("1"); }));
        QVERIFY(KioskHarness::showsText(kiosk.find(QStringLiteral("cartLine:0")), QStringLiteral("Pepperoni")));

        QVERIFY(tapThen(kiosk, QStringLiteral("cartBack"), [&] { return kiosk.currentScreenName() == QStringLiteral("Menu Screen"); }));
        // The product left the menu's grid too; its other products stay.
        QVERIFY(kiosk.waitUntil([&] { return grid->property("count").toInt() == productsShown - 1; }));
        QVERIFY(kiosk.find(kPepperoni));
        kiosk.screenshot(QStringLiteral("cart_availability_menu_after"));
    }

    void minusAtOneAsksToRemoveTheItem()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(addPizza(kiosk, kPepperoni));
        QVERIFY(openCart(backend, kiosk));
        const auto asking = [&] { return kiosk.find(QStringLiteral("yesNoSheet")) != nullptr; };
        // Returns a condition rather than a result, so that it can be polled. The inner function
        // copies the pointer because the parameter ends with this call, while the literal it
        // points to lives on.
        const auto quantityIs = [&](const char* quantity) {
            return [&kiosk, quantity] { return itemText(kiosk, QStringLiteral("cartLineQuantity:0")) == QLatin1String(quantity); };
        };

        QVERIFY(tapThen(kiosk, QStringLiteral("cartLineMinus:0"), asking));
        QVERIFY(sheetShown(kiosk, QStringLiteral("yesNoSheet")));
        QCOMPARE(itemText(kiosk, QStringLiteral("yesNoTitle")), QStringLiteral("Remove Item"));
        QCOMPARE(itemText(kiosk, QStringLiteral("yesNoMessage")),
                 QStringLiteral("Are you sure you want to remove \"Pepperoni\" from your order?"));
        kiosk.screenshot(QStringLiteral("cart_remove_item"));

        QVERIFY(tapThen(kiosk, QStringLiteral("yesNoNo"), [&] { return !asking(); }));
        // Declining must leave the line as it was, so the condition is called at once instead of
        // waited for.
        QVERIFY(quantityIs("1")());
        QVERIFY(tapThen(kiosk, QStringLiteral("cartLinePlus:0"), quantityIs("2")));
        // Going from 2 to 1 needs no question; only a minus at 1 would remove the line.
        QVERIFY(tapThen(kiosk, QStringLiteral("cartLineMinus:0"), quantityIs("1")));
        QVERIFY(!asking());

        // Two quick taps are two taps: a double tap must not swallow the second.
        QVERIFY(kiosk.tap(QStringLiteral("cartLinePlus:0")));
        QVERIFY(kiosk.tap(QStringLiteral("cartLinePlus:0")));
        QVERIFY(kiosk.waitUntil(quantityIs("3")));
        QVERIFY(tapThen(kiosk, QStringLiteral("cartLineMinus:0"), quantityIs("2")));
        QVERIFY(tapThen(kiosk, QStringLiteral("cartLineMinus:0"), quantityIs("1")));

        // Back at one, the question comes again; this time the answer is yes, and losing its only
        // line turns the cart into the empty view.
        QVERIFY(tapThen(kiosk, QStringLiteral("cartLineMinus:0"), asking));
        QVERIFY(tapThen(kiosk, QStringLiteral("yesNoYes"), [&] { return kiosk.find(QStringLiteral("cartEmptyView")) != nullptr; }));
    }

    void clearShowsTheEmptyView()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(addPizza(kiosk, kMargherita, QStringLiteral("sizeTile:1")));
        QVERIFY(addPizza(kiosk, kPepperoni));
        QVERIFY(openCart(backend, kiosk));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartLineCount")), QStringLiteral("2"));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartTotal"), "amount"), QStringLiteral("£19.98"));
        kiosk.screenshot(QStringLiteral("cart_wide"));

        QVERIFY(tapThen(kiosk, QStringLiteral("cartClear"), [&] { return kiosk.find(QStringLiteral("yesNoSheet")) != nullptr; }));
        QVERIFY(sheetShown(kiosk, QStringLiteral("yesNoSheet")));
        // Clearing shares its question sheet with the removal of a single item, so the title tells
        // which of the two was asked.
        QCOMPARE(itemText(kiosk, QStringLiteral("yesNoTitle")), QStringLiteral("Start new order"));
        QVERIFY(tapThen(kiosk, QStringLiteral("yesNoYes"), [&] { return kiosk.find(QStringLiteral("cartEmptyView")) != nullptr; }));
        // The cart page has no screen name of its own here, so it is recognised by its items. The
        // check also shows that clearing does not send the customer back to the menu.
        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("Unknown"));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartLineCount")), QStringLiteral("0"));
        kiosk.screenshot(QStringLiteral("cart_empty"));

        QVERIFY(tapThen(kiosk, QStringLiteral("cartStartNewOrder"), [&] { return kiosk.currentScreenName() == QStringLiteral("Menu Screen"); }));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("menuCartBar")); }));
    }

    // A touch-only kiosk: the first tap on the coupon field brings the kiosk's own keyboard; the
    // code typed there, capitals and digits, is applied by the keyboard's return key.
    void couponTypedOnTheKioskKeyboardIsApplied()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(addPizza(kiosk, kMargherita, QStringLiteral("sizeTile:1")));
        QVERIFY(addPizza(kiosk, kPepperoni));
        QVERIFY(openCart(backend, kiosk));

        QVERIFY(!kiosk.find(QStringLiteral("couponKeyboard")));
        QVERIFY(kiosk.tap(QStringLiteral("couponField")));
        // The keyboard has to come to rest before its keys are tapped and its position is
        // measured.
        QVERIFY(kiosk.waitUntilStill(QStringLiteral("couponKeyboard")));
        // One tap on shift serves all seven letters. The keys keep their lower-case names
        // meanwhile, which is why the loop looks up lower-case letters although the field must
        // read capitals.
        QVERIFY(kiosk.tap(QStringLiteral("key:SHIFT")));
        for (const QChar key : QStringLiteral("welcome"))
            QVERIFY(kiosk.tap(QStringLiteral("key:") + key));
        // The field stays in sight above the keyboard.
        QQuickItem* frame = kiosk.find(QStringLiteral("couponFrame"));
        QQuickItem* keyboard = kiosk.find(QStringLiteral("couponKeyboard"));
        // Scene y grows downwards, so the frame's bottom edge must not lie below the keyboard's
        // top edge. Both are mapped to the scene because an item's own coordinates are relative to
        // itself.
        QVERIFY(frame->mapToScene({0, frame->height()}).y() <= keyboard->mapToScene({0, 0}).y());
        kiosk.screenshot(QStringLiteral("cart_coupon_keyboard"));
        // The digits are tapped after switching the keyboard to its number keys.
        QVERIFY(kiosk.tap(QStringLiteral("key:123")));
        for (const QChar key : QStringLiteral("10"))
            QVERIFY(kiosk.tap(QStringLiteral("key:") + key));
        QCOMPARE(itemText(kiosk, QStringLiteral("couponFieldText")), QStringLiteral("WELCOME10"));

        QVERIFY(tapThen(kiosk, QStringLiteral("key:RETURN"), [&] { return kiosk.find(QStringLiteral("couponApplied")) != nullptr; }));
        QVERIFY(!kiosk.find(QStringLiteral("couponKeyboard")));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartDiscount"), "amount"), QStringLiteral("-£2.00"));
        // £19.98 less the £2.00 discount leaves £17.98.
        QCOMPARE(itemText(kiosk, QStringLiteral("cartTotal"), "amount"), QStringLiteral("£17.98"));
        QCOMPARE(QString::fromStdString(backend->requestsTo(QStringLiteral("menu/verify-coupon")).first().json.dump()),
                 QStringLiteral(R"({"code":"WELCOME10"})"));
        kiosk.screenshot(QStringLiteral("cart_coupon_applied"));

        // "Remove" takes the discount away and leaves the code in the field; a backspace held down
        // clears it for the next one.
        QVERIFY(tapThen(kiosk, QStringLiteral("couponButton"), [&] { return !kiosk.find(QStringLiteral("couponApplied")); }));
        QCOMPARE(itemText(kiosk, QStringLiteral("couponFieldText")), QStringLiteral("WELCOME10"));
        QCOMPARE(itemText(kiosk, QStringLiteral("cartTotal"), "amount"), QStringLiteral("£19.98"));
        kiosk.screenshot(QStringLiteral("cart_coupon_removed"));
        QVERIFY(kiosk.tap(QStringLiteral("couponField")));
        QVERIFY(kiosk.waitUntilStill(QStringLiteral("couponKeyboard")));
        QQuickItem* backspace = kiosk.find(QStringLiteral("key:BACKSPACE"));
        QVERIFY(backspace);
        // Static, so the touch device is created once; the press and the release below must come
        // from the same device and use the same point id.
        static QPointingDevice* const finger = QTest::createTouchDevice();
        const QPoint at = item_tree::sceneCentre(backspace);
        // The temporary sequence sends its event when it is destroyed at the end of the statement,
        // so the finger is down from here until the release.
        QTest::touchEvent(kiosk.window(), finger).press(0, at, kiosk.window());
        // The result is kept instead of verified on the spot: a failing QVERIFY returns from the
        // case and would leave the finger pressed. One press has to clear all nine characters of
        // the code.
        const bool emptied = kiosk.waitUntil([&] { return itemText(kiosk, QStringLiteral("couponFieldText")).isEmpty(); });
        QTest::touchEvent(kiosk.window(), finger).release(0, at, kiosk.window());
        QVERIFY(emptied);
    }

    void narrowScreenStacksTheLineControls()
    {
        E2eBackend backend;
        // A narrow portrait window replaces the harness's default size, to bring out the stacked
        // layout.
        KioskHarness kiosk(QSize(480, 854));
        QVERIFY(openTakeawayMenu(backend, kiosk, kDevice));
        QVERIFY(addPizza(kiosk, kMargherita, QStringLiteral("sizeTile:1")));
        QVERIFY(addPizza(kiosk, kPepperoni));
        QVERIFY(openCart(backend, kiosk));
        QQuickItem* name = kiosk.waitFor(QStringLiteral("cartLineName:0"));
        QQuickItem* price = kiosk.waitFor(QStringLiteral("cartLinePrice:0"));
        QVERIFY(name && price);
        // Stacked means that the price starts at or below the bottom of the name: a name ending at
        // y 200 needs a price starting at 200 or more.
        QVERIFY(price->mapToScene({0, 0}).y() >= name->mapToScene({0, name->height()}).y());
        kiosk.screenshot(QStringLiteral("cart_narrow"));
    }
};

KIOSK_E2E_MAIN(TestCart)
#include "tst_e2e_cart.moc"
