#include "cart_fixture.h"
#include "cart_menu_double.h"
#include "shell/navigator.h"
#include "features/cart/cart_screen.h"
#include "core/base/clock.h"

#include "await_task.h"
#include "enrolled_kiosk.h"
#include "kiosk_time.h"
#include "touch_view.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QTestEventLoop>

#include <memory>

// Defined by the code Qt generates for the Kiosk QML module; declared by hand here so that
// initTestCase() can call it.
void qml_register_types_Kiosk();

using namespace cart_fixture;

// The cart page in the root view, offscreen: what the layout shows and what touches do.
class TestCartView : public QObject
{
    Q_OBJECT

    EnrolledKiosk kiosk;
    std::unique_ptr<QQuickView> view;
    std::unique_ptr<CartMenuDouble> menu;

    // Null when no visible item has the name, which is how the tests check that a sheet, the
    // keyboard or the discount is gone. Needs the view, so it works only between init() and
    // cleanup().
    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }

    // A missing item fails the test, but QVERIFY2 returns from this helper alone: the calling test
    // runs on to its next check.
    void tap(const QString& name)
    {
        QQuickItem* target = item(name);
        QVERIFY2(target, qPrintable(name));
        touch_view::tapCentre(view.get(), target);
    }

    // Letters on the keyboard's letter page, each key once it is laid out where a finger finds it.
    void typeOnKeyboard(const QString& letters)
    {
        // An item not yet laid out sits at x 0. "p" is not the first key of its row, so an x above
        // 0 shows that the row has been positioned; tapping earlier could hit another key.
        QTRY_VERIFY(item(QStringLiteral("key:p")) && item(QStringLiteral("key:p"))->x() > 0);
        for (const QChar letter : letters)
            tap(QStringLiteral("key:") + letter);
    }

    // Call it once init() has made the view and the menu. The lines are set before the push, so
    // the page opens on a filled cart, and the helper returns only after the availability request
    // of that opening has reached the backend.
    void openCart(const QList<CartItem>& lines, int width)
    {
        view->resize(width, 1200);
        menu->cart = lines;
        Navigator::instance()->push(menu->screen().route());
        QTRY_VERIFY(item(QStringLiteral("cartScreen")));
        QTRY_COMPARE(kiosk.backend->requestsTo(QStringLiteral("menu/check-availability")).size(), 1);
    }

private slots:
    // Runs once, before the first init(): the types must be registered before a view loads QML
    // that uses them.
    void initTestCase()
    {
        kiosk.loadStore();
        qml_register_types_Kiosk();
    }

    void init()
    {
        QVERIFY(kiosk.setUp());
        // A request's 60 s limit passes in 3 s: above what a loaded machine takes over loopback.
        Clock::setTimeScale(20);
        menu = std::make_unique<CartMenuDouble>();

        view = touch_view::showRootView({600, 1200});
        QVERIFY(view);
        // The first route stays at the bottom of the stack, so an open cart is at depth 2 and
        // leaving it gives depth 1.
        Navigator::instance()->replaceAll({QStringLiteral("Menu Screen"),
                                           QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tests/app/features/cart/MenuStandIn.qml"))});
    }

    // The order matters: the routes above the first go while view and menu still exist, the view
    // goes before the menu its page was opened from, and the kiosk session ends last.
    void cleanup()
    {
        Navigator::instance()->popToFirst();
        view.reset();
        Navigator::instance()->detach();
        menu.reset();
        kiosk.endSession();
    }

    // 599 and 600 are the two sides of the breakpoint, so a shift by a single pixel fails one of
    // the rows.
    void lineArrangementFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("599 is narrow") << 599 << false;
        QTest::newRow("600 is wide") << 600 << true;
    }

    void lineArrangementFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, oneRow);
        openCart({plain(kPizza, 3, 2.5)}, width);
        QQuickItem* name = item(QStringLiteral("cartLineName:0"));
        QQuickItem* price = item(QStringLiteral("cartLinePrice:0"));
        QVERIFY(name && price);
        // The price is for the whole line: 3 x 2.50 = 7.50.
        QCOMPARE(price->property("text").toString(), QStringLiteral("£7.50"));
        // Both edges are mapped to the scene, as the two items may have different parents. A price
        // that starts above the bottom edge of the name shares its row; one that starts at or
        // below it is stacked under the name.
        const qreal nameBottom = name->mapToScene(QPointF(0, name->height())).y();
        const qreal priceTop = price->mapToScene(QPointF(0, 0)).y();
        QCOMPARE(priceTop < nameBottom, oneRow);
        // Counts lines, not pieces: three pizzas on one line give "1".
        QCOMPARE(item(QStringLiteral("cartLineCount"))->property("text").toString(), QStringLiteral("1"));
    }

    void minusAtOneAsksAndATapOutsideChangesNothing()
    {
        openCart({plain(kCola, 1, 1.59), plain(kPizza, 2, 7.99)}, 480);
        tap(QStringLiteral("cartLineMinus:0"));
        QTRY_VERIFY(item(QStringLiteral("yesNoSheet")));
        QCOMPARE(item(QStringLiteral("yesNoTitle"))->property("text").toString(), QStringLiteral("Remove Item"));
        // Near the top edge, in the middle of the 480 wide view: outside the question's sheet.
        touch_view::tapAt(view.get(), {240, 40});
        QTRY_VERIFY(!item(QStringLiteral("yesNoSheet")));
        tap(QStringLiteral("cartLineMinus:0"));
        QTRY_VERIFY(item(QStringLiteral("yesNoNo")));
        tap(QStringLiteral("yesNoNo"));
        QTRY_VERIFY(!item(QStringLiteral("yesNoSheet")));
        // Neither the tap outside nor "No" removed the line. Below, minus takes the second line
        // from 2 to 1 and plus takes the first from 1 to 2.
        QCOMPARE(menu->cart.size(), 2);
        tap(QStringLiteral("cartLineMinus:1"));
        QTRY_COMPARE(menu->cart[1].quantity, 1);
        tap(QStringLiteral("cartLinePlus:0"));
        QTRY_COMPARE(menu->cart[0].quantity, 2);
    }

    void clearShowsTheEmptyView()
    {
        openCart({plain(kCola, 1, 1.59)}, 1080);
        tap(QStringLiteral("cartClear"));
        QTRY_VERIFY(item(QStringLiteral("yesNoYes")));
        tap(QStringLiteral("yesNoYes"));
        QTRY_VERIFY(item(QStringLiteral("cartEmptyView")));
        QVERIFY(!item(QStringLiteral("cartContent")));
        tap(QStringLiteral("cartStartNewOrder"));
        // The new order starts from the first route: the cart page has been taken off the stack.
        QTRY_COMPARE(Navigator::instance()->depth(), 1);
    }

    // A touch-only kiosk: the first tap on the field brings the kiosk's own keyboard, whose keys
    // type the code; "Apply" applies it and the next key takes the discount away again.
    void couponTypedOnTheKioskKeyboardAppliesWithTheButton()
    {
        openCart({plain(kPizza, 2, 7.99)}, 1080);
        QVERIFY(!item(QStringLiteral("couponKeyboard")));
        tap(QStringLiteral("couponField"));
        QTRY_VERIFY(item(QStringLiteral("couponKeyboard")));
        typeOnKeyboard(QStringLiteral("fiveoff"));
        QCOMPARE(item(QStringLiteral("couponFieldText"))->property("text").toString(), QStringLiteral("fiveoff"));
        // Typing alone asks the backend nothing; the code is sent only when it is applied.
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("menu/verify-coupon")).isEmpty());
        tap(QStringLiteral("couponButton"));
        QTRY_VERIFY(item(QStringLiteral("couponApplied")));
        QCOMPARE(item(QStringLiteral("cartDiscount"))->property("amount").toString(), QStringLiteral("-£5.00"));
        // 2 x 7.99 = 15.98, less the 5.00 discount, leaves 10.98.
        QCOMPARE(item(QStringLiteral("cartTotal"))->property("amount").toString(), QStringLiteral("£10.98"));
        // The field and its button are no tap outside: the keyboard stays for the next key. A tap
        // is no hold: at the fixture's time scale the repeat's pause would pass within one tap.
        QVERIFY(item(QStringLiteral("couponKeyboard")));
        Clock::setTimeScale(1);
        tap(QStringLiteral("key:BACKSPACE"));
        QTRY_VERIFY(!item(QStringLiteral("couponApplied")));
        QCOMPARE(item(QStringLiteral("couponFieldText"))->property("text").toString(), QStringLiteral("fiveof"));
    }

    // "Remove" takes the discount away and leaves the code in the field, where typing goes on.
    void removeKeepsTheCodeInTheField()
    {
        openCart({plain(kPizza, 2, 7.99)}, 1080);
        tap(QStringLiteral("couponField"));
        QTRY_VERIFY(item(QStringLiteral("couponKeyboard")));
        typeOnKeyboard(QStringLiteral("fiveoff"));
        tap(QStringLiteral("couponButton"));
        QTRY_VERIFY(item(QStringLiteral("couponApplied")));
        touch_view::screenshot(view.get(), QStringLiteral("cart_coupon_applied_keyboard"));

        // The same button that applied the code now removes it.
        tap(QStringLiteral("couponButton"));
        QTRY_VERIFY(!item(QStringLiteral("couponApplied")));
        QCOMPARE(item(QStringLiteral("couponFieldText"))->property("text").toString(), QStringLiteral("fiveoff"));
        QVERIFY(!item(QStringLiteral("cartDiscount")));
        QCOMPARE(item(QStringLiteral("cartTotal"))->property("amount").toString(), QStringLiteral("£15.98"));
        QVERIFY(item(QStringLiteral("couponKeyboard")));
        touch_view::screenshot(view.get(), QStringLiteral("cart_coupon_removed_keyboard"));
        // The letter lands behind the code that was kept, which shows that the field still takes
        // the keys after the removal. It also makes a code that is refused further down.
        typeOnKeyboard(QStringLiteral("x"));
        QCOMPARE(item(QStringLiteral("couponFieldText"))->property("text").toString(), QStringLiteral("fiveoffx"));

        // Any item outside the field and its button will do here; the price only serves as a place
        // to tap that puts the keyboard away.
        tap(QStringLiteral("cartLinePrice:0"));
        QTRY_VERIFY(!item(QStringLiteral("couponKeyboard")));
        tap(QStringLiteral("couponButton"));
        QTRY_VERIFY(item(QStringLiteral("couponMessage")));
        touch_view::screenshot(view.get(), QStringLiteral("cart_coupon_refused"));
    }

    // The keyboard's backspace held down goes on deleting until it is let go.
    void heldBackspaceEmptiesTheField()
    {
        openCart({plain(kPizza, 2, 7.99)}, 1080);
        tap(QStringLiteral("couponField"));
        QTRY_VERIFY(item(QStringLiteral("couponKeyboard")));
        typeOnKeyboard(QStringLiteral("fiveoff"));
        QQuickItem* backspace = item(QStringLiteral("key:BACKSPACE"));
        QVERIFY(backspace);
        // Static, so the touch device is registered once and kept for later calls.
        static QPointingDevice* const finger = QTest::createTouchDevice();
        const QPoint at = item_tree::sceneCentre(backspace);
        // The touch sequence is sent when the temporary is destroyed at the end of the statement.
        // With no release in it, the finger stays down while the next line waits for the repeat to
        // empty the field; tap() could not hold the key.
        QTest::touchEvent(view.get(), finger).press(0, at);
        QTRY_COMPARE(item(QStringLiteral("couponFieldText"))->property("text").toString(), QString());
        QTest::touchEvent(view.get(), finger).release(0, at);
        touch_view::screenshot(view.get(), QStringLiteral("cart_coupon_held_backspace"));

        typeOnKeyboard(QStringLiteral("a"));
        // A repeat that outlived the release would delete the "a" within this wait.
        waitKioskTime(std::chrono::seconds(2));
        QCOMPARE(item(QStringLiteral("couponFieldText"))->property("text").toString(), QStringLiteral("a"));
    }

    void returnAppliesTheCodeAndPutsTheKeyboardAway()
    {
        openCart({plain(kPizza, 2, 7.99)}, 1080);
        tap(QStringLiteral("couponField"));
        QTRY_VERIFY(item(QStringLiteral("couponKeyboard")));
        typeOnKeyboard(QStringLiteral("fiveoff"));
        tap(QStringLiteral("key:RETURN"));
        QTRY_VERIFY(item(QStringLiteral("couponApplied")));
        // Checked without waiting: by the time the coupon shows as applied, the keyboard must
        // already be gone.
        QVERIFY(!item(QStringLiteral("couponKeyboard")));
        // Compares the whole body, so a further field in the request would fail the test too.
        QCOMPARE(QString::fromStdString(kiosk.backend->requestsTo(QStringLiteral("menu/verify-coupon")).first().json.dump()),
                 QStringLiteral(R"({"code":"fiveoff"})"));
    }

    void aTapOutsideTheFieldPutsTheKeyboardAway()
    {
        openCart({plain(kPizza, 2, 7.99)}, 1080);
        tap(QStringLiteral("couponField"));
        QTRY_VERIFY(item(QStringLiteral("couponKeyboard")));
        typeOnKeyboard(QStringLiteral("five"));
        tap(QStringLiteral("cartLinePrice:0"));
        QTRY_VERIFY(!item(QStringLiteral("couponKeyboard")));
        QCOMPARE(item(QStringLiteral("couponFieldText"))->property("text").toString(), QStringLiteral("five"));
        // Putting the keyboard away is not applying: the typed code stays and no request goes out.
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("menu/verify-coupon")).isEmpty());
    }

    void unavailableProductsAreListedUntilOk()
    {
        kiosk.backend->setProductAvailable(101, false);
        openCart({plain(kPizza, 1, 7.99), plain(kCola, 1, 1.59)}, 480);
        QTRY_VERIFY(item(QStringLiteral("availabilitySheet")));
        touch_view::tapAt(view.get(), {240, 40});
        // Gives a wrong dismissal time to happen. A QTRY check would pass at once, as the sheet is
        // still there right after the tap; unlike the yes/no sheet, this one must stay until "Ok".
        QTestEventLoop::instance().enterLoopMSecs(100);
        QVERIFY(item(QStringLiteral("availabilitySheet")));
        tap(QStringLiteral("availabilityOk"));
        QTRY_VERIFY(!item(QStringLiteral("availabilitySheet")));
        // Of the two lines only the available one is left once the sheet has closed.
        QCOMPARE(menu->cart.size(), 1);
        QTRY_COMPARE(item(QStringLiteral("cartLineCount"))->property("text").toString(), QStringLiteral("1"));
    }
};

// A QQuickView needs a GUI application, which QTEST_MAIN creates. The .moc include below is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestCartView)
#include "tst_cart_view.moc"
