/*
 * Plays taps into a running kiosk and compares what shows on screen with the requests the fake
 * backend received and the session the kiosk stored. A case that needs another configuration edits
 * it before startAtHome, since the order types and login switches decide what follows "Order Now".
 * Screen names tell where the kiosk is, and the route depth tells how many screens are stacked,
 * home counting as 1, so a doubled or skipped screen is noticed. The cases share no objects: each
 * builds its own backend first and its kiosk second, so at the end of a case the kiosk goes before
 * the backend it talks to.
 */
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"
#include "support/staff_road.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

const QString kDevice = QStringLiteral("E2E-HOME-DEVICE");

}  // namespace

// The customer's first steps (home, the loyalty question, the order-type choice) and the staff
// entry behind the logo, against the fake backend. The cases that reach the menu run at the kiosk's
// own pace: sped up, the menu's idle timer could send a loaded machine home before it has faded in.
class TestHome : public QObject
{
    Q_OBJECT

    static void setLoginSwitches(E2eBackend& backend, bool guest, bool login)
    {
        // Both switches are written, so a case does not lean on what the backend serves for the
        // other one. Guests alone means a guest is registered without a question; both on brings
        // up the loyalty question first.
        backend->editConfig([&](Json& config) {
            config["kiosk"]["login_type"]["guest_user"] = guest;
            config["kiosk"]["login_type"]["login_user"] = login;
        });
    }

private slots:
    void orderNowLeadsToTheChoiceInItsOrder()
    {
        E2eBackend backend;
        // Delivery is switched on so that three cards show and their order can be compared.
        backend->editConfig([](Json& config) { config["kiosk"]["order_types"]["delivery"]["enabled"] = true; });
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QVERIFY(kiosk.waitFor(QStringLiteral("homeWelcomeLine")));
        kiosk.screenshot(QStringLiteral("home"));

        QVERIFY(kiosk.tap(QStringLiteral("homeOrderNow")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Get Started Screen")));
        QQuickItem* eatIn = kiosk.waitFor(QStringLiteral("getStartedCard:dine_in"));
        QQuickItem* takeaway = kiosk.waitFor(QStringLiteral("getStartedCard:takeaway"));
        QQuickItem* delivery = kiosk.waitFor(QStringLiteral("getStartedCard:delivery"));
        // Checked before the cards are used below: a card that never came is a null pointer.
        QVERIFY(eatIn && takeaway && delivery);
        // The cards' origins are compared in scene coordinates, so the check holds however the
        // cards are nested: dine-in, takeaway, delivery from left to right.
        QVERIFY(eatIn->mapToScene({}).x() < takeaway->mapToScene({}).x());
        QVERIFY(takeaway->mapToScene({}).x() < delivery->mapToScene({}).x());
        // The login switches are left as the backend serves them here, and on that road nobody is
        // registered as a guest.
        QVERIFY(backend->requestsTo(QStringLiteral("guest/register")).isEmpty());
        kiosk.screenshot(QStringLiteral("get_started"));

        kiosk.tap(takeaway);
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Menu Screen")));
        // Home, the choice and the menu.
        QCOMPARE(kiosk.routeDepth(), 3);
    }

    // A quick double tap opens one screen: on "Order Now" one choice, on a card one menu, and the
    // menu's back leads to the choice, not to a second menu.
    void aDoubleTapNavigatesOnce()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QQuickItem* orderNow = kiosk.waitFor(QStringLiteral("homeOrderNow"));
        QVERIFY(orderNow);
        kiosk.doubleTap(orderNow);
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Get Started Screen")));
        // Home and one choice; a second tap that navigated as well would make it 3.
        QCOMPARE(kiosk.routeDepth(), 2);

        QQuickItem* takeaway = kiosk.waitFor(QStringLiteral("getStartedCard:takeaway"));
        QVERIFY(takeaway);
        kiosk.doubleTap(takeaway);
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Menu Screen")));
        QCOMPARE(kiosk.routeDepth(), 3);

        QVERIFY(kiosk.tap(QStringLiteral("menuBackButton")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Get Started Screen")));
        QCOMPARE(kiosk.routeDepth(), 2);
    }

    void oneEnabledTypeGoesStraightToTheMenu()
    {
        E2eBackend backend;
        // Takeaway is the one type left, so there is nothing to choose.
        backend->editConfig([](Json& config) {
            config["kiosk"]["order_types"]["dine_in"]["enabled"] = false;
            config["kiosk"]["order_types"]["delivery"]["enabled"] = false;
        });
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QVERIFY(kiosk.tap(QStringLiteral("homeOrderNow")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Menu Screen")));
        // Home and the menu: the choice was left out, not opened and passed, which would give 3.
        QCOMPARE(kiosk.routeDepth(), 2);
    }

    void aGuestIsRegisteredWhenOnlyGuestsAreOn()
    {
        E2eBackend backend;
        setLoginSwitches(backend, true, false);
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QVERIFY(kiosk.tap(QStringLiteral("homeOrderNow")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Get Started Screen")));
        QCOMPARE(backend->requestsTo(QStringLiteral("guest/register")).size(), 1);
        // The reference from the backend's reply must have reached the stored session; a missing
        // one reads as an empty string and fails the comparison.
        QCOMPARE(KioskHarness::storedState()["session"].value("guest_ref", ""), std::string("GUEST-0001"));
    }

    void theLoyaltyQuestionRegistersAGuestOnNo()
    {
        E2eBackend backend;
        setLoginSwitches(backend, true, true);
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QVERIFY(kiosk.tap(QStringLiteral("homeOrderNow")));
        QVERIFY(kiosk.waitFor(QStringLiteral("loyaltyNo")));
        kiosk.screenshot(QStringLiteral("loyalty"));
        // The question by itself registers nobody, so the one request counted below comes from the
        // "No".
        QVERIFY(backend->requestsTo(QStringLiteral("guest/register")).isEmpty());
        QVERIFY(kiosk.tap(QStringLiteral("loyaltyNo")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Get Started Screen")));
        QCOMPARE(backend->requestsTo(QStringLiteral("guest/register")).size(), 1);
    }

    void aLongPressOnTheLogoOpensThePanelAfterThePin()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        QQuickItem* logo = kiosk.waitFor(QStringLiteral("homeLogo"));
        QVERIFY(logo);
        kiosk.longPress(logo, 800);
        QVERIFY(kiosk.waitFor(QStringLiteral("controlPanelPinSheet")));
        QVERIFY(kiosk.tap(QStringLiteral("key:1")));
        QVERIFY(kiosk.tap(QStringLiteral("key:2")));
        kiosk.screenshot(QStringLiteral("pin_sheet"));
        QVERIFY(kiosk.tap(QStringLiteral("key:3")));
        // The fourth digit submits the PIN: no confirming key is tapped before the panel opens.
        QVERIFY(kiosk.tap(QStringLiteral("key:4")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));

        const QList<FakeHttpRequest> sent = backend->requestsTo(QStringLiteral("control-panel/auth"));
        // One request for the four digits, not one for each key.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json.value("role", ""), std::string("admin"));
        const Json session = KioskHarness::storedState()["session"];
        const std::string hash = session.value("admin_pin", "");
        // An encoded Argon2id hash starts with this prefix; a missing admin_pin reads as an empty
        // string and fails here.
        QVERIFY(QString::fromStdString(hash).startsWith(QLatin1String("$argon2id$")));
        // The quotes make the search match a whole JSON string, so the digits 1234 turning up by
        // chance within a longer value do not fail the test.
        QVERIFY(!QString::fromStdString(session.dump()).contains(QLatin1String("\"1234\"")));
    }

    void aRefusedPinStaysOnTheSheet()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(startAtHome(backend, kiosk, kDevice));
        kiosk.longPress(kiosk.waitFor(QStringLiteral("homeLogo")), 800);
        QVERIFY(kiosk.waitFor(QStringLiteral("controlPanelPinSheet")));
        QVERIFY(kiosk.tap(QStringLiteral("pinRoleStaff")));
        for (const char* key : {"key:9", "key:9", "key:9", "key:9"})
            QVERIFY(kiosk.tap(QString::fromLatin1(key)));
        QVERIFY(kiosk.waitFor(QStringLiteral("pinError")));
        // The harness reports no named screen while the sheet is up; "Control Panel Screen" here
        // would mean the refused PIN had opened the panel.
        QCOMPARE(kiosk.currentScreenName(), QStringLiteral("Unknown"));
        kiosk.screenshot(QStringLiteral("pin_sheet_refused"));
    }

    // With the backend gone, the PIN is checked against the one last accepted online; five wrong
    // ones in a row make the sheet say how long to wait before the next try.
    void offlineTheSheetMakesAGuesserWait()
    {
        // Held by pointer so that the case can destroy the backend halfway while the kiosk runs
        // on.
        auto backend = std::make_unique<E2eBackend>();
        KioskHarness kiosk;
        QVERIFY(startAtHome(*backend, kiosk, kDevice));
        // The unlock has to happen online first: it gives the kiosk the accepted PIN that later
        // tries are checked against.
        QVERIFY(unlockControlPanel(kiosk));
        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));

        backend.reset();
        // Offline, the logo to press goes by another object name than homeLogo.
        QQuickItem* logo = kiosk.waitFor(QStringLiteral("offlineLogoTarget"));
        QVERIFY(logo);
        kiosk.longPress(logo, 800);
        QVERIFY(kiosk.waitFor(QStringLiteral("controlPanelPinSheet")));
        // The text is looked up anew on each call and is empty while no error shows, so no pointer
        // is kept to an item that may have gone.
        const auto shownError = [&] {
            QQuickItem* text = kiosk.find(QStringLiteral("pinErrorText"));
            return text ? text->property("text").toString() : QString();
        };
        // Misses 1 to 4 must read "Incorrect PIN."; the fifth has its own text, compared in full
        // after the loop.
        for (int wrong = 1; wrong <= 5; ++wrong) {
            for (const char* key : {"key:9", "key:9", "key:9", "key:9"})
                QVERIFY(kiosk.tap(QString::fromLatin1(key)));
            QVERIFY(kiosk.waitUntil([&] { return !shownError().isEmpty(); }));
            if (wrong < 5)
                QVERIFY(shownError().startsWith(QStringLiteral("Incorrect PIN.")));
        }
        QCOMPARE(shownError(), QStringLiteral("Too many incorrect PINs.\nTry again in 30 seconds."));
        kiosk.screenshot(QStringLiteral("pin_sheet_offline_wait"));
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output is included below, after
// the definition.
KIOSK_E2E_MAIN(TestHome)
#include "tst_e2e_home.moc"
