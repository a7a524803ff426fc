/*
 * Drives the activation screen end to end: each test builds its own fake backend and kiosk, starts
 * without a stored session, taps a code on the on-screen keys and then checks the screen reached,
 * the requests the backend received and the session left in storage. The helpers return false or
 * an empty string instead of asserting, because QVERIFY can only leave the function it stands in,
 * so the test slots wrap them. Between them the tests cover an accepted code, an empty and a
 * rejected one, and a kiosk the backend holds as inactive.
 */
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"

#include <QQmlProperty>
#include <QTest>

using Json = nlohmann::ordered_json;

// Enrolment on the activation screen, typed on the kiosk's own keyboard, against the fake backend.
class TestActivation : public QObject
{
    Q_OBJECT

    static bool typeOnKeys(KioskHarness& kiosk, const QStringList& keys)
    {
        // Stops at the first key that can't be tapped, so a half-typed code fails here and not
        // later as a wrong one.
        for (const QString& key : keys) {
            if (!kiosk.tap(QStringLiteral("key:") + key))
                return false;
        }
        return true;
    }

    // Splits a word into one key name per character, so "wrong" becomes w, r, o, n, g and is
    // tapped as "key:w" to "key:g".
    static QStringList lettersOf(const QString& word)
    {
        QStringList keys;
        for (const QChar letter : word)
            keys.append(QString(letter));
        return keys;
    }

    static QString shownError(KioskHarness& kiosk)
    {
        QQuickItem* error = kiosk.waitFor(QStringLiteral("activationErrorText"));
        return error ? QQmlProperty::read(error, QStringLiteral("text")).toString() : QString();
    }

    static bool openActivation(E2eBackend&, KioskHarness& kiosk)
    {
        // The session is cleared before the start, and && keeps that order: a kiosk that finds a
        // stored session would not have to ask for a code.
        return KioskHarness::storeSession(std::nullopt) && kiosk.start()
               && kiosk.waitForScreen(QStringLiteral("Activation Screen"));
    }

private slots:
    void aCodeTypedOnTheKeysEnrolsAndOpensHomeWithThePanel()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openActivation(backend, kiosk));
        QVERIFY(!kiosk.find(QStringLiteral("virtualKeyboard")));
        QVERIFY(kiosk.tap(QStringLiteral("activationCodeField")));
        QVERIFY(kiosk.waitFor(QStringLiteral("virtualKeyboard")));
        // A tap outside the field must close the keyboard, so the field is tapped again before
        // typing.
        QVERIFY(kiosk.tap(QStringLiteral("activationBackground")));
        QVERIFY(kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("virtualKeyboard")); }));
        QVERIFY(kiosk.tap(QStringLiteral("activationCodeField")));
        // The spaces around the code are deliberate: the request and the stored session below must
        // both hold it without them.
        QVERIFY(typeOnKeys(kiosk, QStringList{"SPACE"} + lettersOf(QStringLiteral("demokitchen")) + QStringList{"SPACE"}));
        kiosk.screenshot(QStringLiteral("activation_keyboard"));
        QVERIFY(kiosk.tap(QStringLiteral("key:RETURN")));

        QVERIFY(kiosk.waitForScreen(QStringLiteral("Control Panel Screen")));
        QCOMPARE(kiosk.routeDepth(), 2);
        const QList<FakeHttpRequest> sent = backend->requestsTo(QStringLiteral("kiosk/activate"));
        // The count is checked before first(), which must not be called on an empty list.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().json.value("activation_code", ""), std::string("demokitchen"));

        const Json session = KioskHarness::storedState()["session"];
        QCOMPARE(session.value("activation_code", ""), std::string("demokitchen"));
        QCOMPARE(session.value("device_id", ""), sent.first().json.value("device_id", ""));
        QCOMPARE(session.value("success", false), true);
        QVERIFY(!session["data"].value("token", "").empty());
        kiosk.screenshot(QStringLiteral("control_panel"));

        QVERIFY(kiosk.tap(QStringLiteral("staffHeaderBack")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Home Screen")));
    }

    void aWrongCodeShowsTheBackendsText()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        QVERIFY(openActivation(backend, kiosk));
        QVERIFY(kiosk.tap(QStringLiteral("activateButton")));
        QCOMPARE(shownError(kiosk), QStringLiteral("Please enter your activation code."));
        // An empty code is refused on the kiosk itself, without a request.
        QVERIFY(backend->requestsTo(QStringLiteral("kiosk/activate")).isEmpty());

        QVERIFY(kiosk.tap(QStringLiteral("activationCodeField")));
        QVERIFY(typeOnKeys(kiosk, lettersOf(QStringLiteral("wrong"))));
        QVERIFY(kiosk.tap(QStringLiteral("activateButton")));
        // Polls for the exact text, since the message for the empty code may still be showing when
        // the answer arrives.
        QVERIFY(kiosk.waitUntil([&] { return shownError(kiosk) == QStringLiteral("Invalid activation code."); }));
        kiosk.screenshot(QStringLiteral("activation_error"));
        QVERIFY(KioskHarness::storedState()["session"].is_null());
    }

    void anInactiveKioskShowsOutOfOrder()
    {
        E2eBackend backend;
        KioskHarness kiosk;
        backend->setKioskActive(false);
        QVERIFY(openActivation(backend, kiosk));
        QVERIFY(kiosk.tap(QStringLiteral("activationCodeField")));
        QVERIFY(typeOnKeys(kiosk, lettersOf(QStringLiteral("demokitchen"))));
        QVERIFY(kiosk.tap(QStringLiteral("activateButton")));
        QVERIFY(kiosk.waitForScreen(QStringLiteral("Out of Order Screen")));
        // Even a correct code must leave no session behind when the kiosk is inactive.
        QVERIFY(KioskHarness::storedState()["session"].is_null());
    }
};

KIOSK_E2E_MAIN(TestActivation)
#include "tst_e2e_activation.moc"
