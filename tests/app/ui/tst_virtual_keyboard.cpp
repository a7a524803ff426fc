/*
 * Drives a keyboard's state object and the text controller it edits, with no key drawn or touched.
 * A case calls the keyboard's methods directly, then reads the controller's text, the keyboard's
 * flags or its rows. Where there is a controller, it is declared before the keyboard, so it is
 * destroyed after the object that points at it. Qt Test calls init() and cleanup() around each
 * test function and each data row, so the timing cases all start with the same clock scale.
 */
#include "ui/text_editing_controller.h"
#include "ui/virtual_keyboard.h"

#include "kiosk_time.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class TestVirtualKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void keysEditTheControllerAtTheEnd_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("text");
        QTest::newRow("a character appends") << "ab" << QStringList{"c"} << "abc";
        QTest::newRow("space appends one blank") << "ab" << QStringList{"SPACE"} << "ab ";
        // Deletion is counted in UTF-16 code units, as QString stores them; the surrogate pair row
        // below shows where that differs from whole characters.
        QTest::newRow("backspace drops the last code unit") << "abc" << QStringList{"BACKSPACE"} << "ab";
        QTest::newRow("backspace on empty text keeps it empty") << "" << QStringList{"BACKSPACE"} << "";
        QTest::newRow("return edits nothing") << "ab" << QStringList{"RETURN"} << "ab";
        QTest::newRow("the numeric point is a plain key") << "1" << QStringList{".", "5"} << "1.5";
        // The four UTF-8 bytes are one code point outside the 16-bit range, so the start text has
        // three units: "x" and a surrogate pair. The first backspace leaves "x" with half a pair,
        // the second leaves "x".
        QTest::newRow("a surrogate pair loses one unit per backspace")
            << QString::fromUtf8("x\xF0\x9F\x8D\x95") << QStringList{"BACKSPACE", "BACKSPACE"} << "x";
    }

    void keysEditTheControllerAtTheEnd()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, text);
        TextEditingController controller;
        controller.setText(start);
        VirtualKeyboardState keyboard;
        keyboard.setController(&controller);
        for (const QString& key : keys)
            keyboard.onKeyPress(key);
        QCOMPARE(controller.text(), text);
    }

    // Kiosk time runs 20 times faster here: the repeat's pause passes in 25 ms.
    void init() { Clock::setTimeScale(20); }
    // Qt Test runs this after a failed case too. QCOMPARE returns from the test function on
    // failure, so a reset written at the end of a case could be skipped.
    void cleanup() { Clock::reset(); }

    // A held backspace goes on deleting after its pause, until it is let go or nothing is left.
    void heldBackspaceRepeatsUntilLetGo()
    {
        TextEditingController controller;
        controller.setText(QStringLiteral("WELCOME10"));
        VirtualKeyboardState keyboard;
        keyboard.setController(&controller);

        // The press itself deletes the first character at once; the comparison that follows runs
        // before any event is processed.
        keyboard.pressBackspace();
        QCOMPARE(controller.text(), QStringLiteral("WELCOME1"));
        // An upper bound and not an exact length, because several repeats may pass between two
        // polls.
        QTRY_VERIFY(controller.text().size() <= 5);
        keyboard.releaseBackspace();
        // Taken after the release, since the number of repeats so far is not fixed. The wait of 2
        // kiosk seconds is 100 ms of real time, four times the 25 ms pause, so a repeat still
        // running would show.
        const QString left = controller.text();
        waitKioskTime(2s);
        QCOMPARE(controller.text(), left);

        // This time the key stays down for a second after the text is empty. The "a" typed after
        // the release has to survive another second, which it would not if the repeat were still
        // alive.
        keyboard.pressBackspace();
        QTRY_COMPARE(controller.text(), QString());
        waitKioskTime(1s);
        keyboard.releaseBackspace();
        keyboard.onKeyPress(QStringLiteral("a"));
        waitKioskTime(1s);
        QCOMPARE(controller.text(), QStringLiteral("a"));
    }

    // A backspace let go before its pause deletes one character; one held while the keyboard moves
    // to another field deletes nothing there.
    void backspaceRepeatsOnlyWhileHeldOnItsField()
    {
        TextEditingController first;
        first.setText(QStringLiteral("abcdef"));
        TextEditingController second;
        second.setText(QStringLiteral("123"));
        VirtualKeyboardState keyboard;
        keyboard.setController(&first);

        // Press and release follow each other with no event processed between them, so only the
        // immediate deletion counts: "abcdef" becomes "abcde".
        keyboard.pressBackspace();
        keyboard.releaseBackspace();
        waitKioskTime(2s);
        QCOMPARE(first.text(), QStringLiteral("abcde"));

        // No release follows: changing the controller has to end the repeat by itself. The press
        // takes "abcde" to "abcd", and neither field may change after that.
        keyboard.pressBackspace();
        keyboard.setController(&second);
        waitKioskTime(2s);
        QCOMPARE(first.text(), QStringLiteral("abcd"));
        QCOMPARE(second.text(), QStringLiteral("123"));
    }

    void shiftActsAsCapsLockAndSurvivesThePageSwitch()
    {
        TextEditingController controller;
        VirtualKeyboardState keyboard;
        keyboard.setController(&controller);
        keyboard.toggleShift();
        QVERIFY(keyboard.showUpperCase());
        keyboard.onKeyPress(QStringLiteral("a"));
        keyboard.onKeyPress(QStringLiteral("b"));
        QCOMPARE(controller.text(), QStringLiteral("AB"));
        QVERIFY(keyboard.shiftOn());

        keyboard.toggleSymbols();
        // The lock and the case shown are separate answers: on the symbols page shiftOn() stays
        // true while showUpperCase() is false, which is how capitals come back with the letters.
        QVERIFY(keyboard.shiftOn());
        QVERIFY(!keyboard.showUpperCase());
        QCOMPARE(keyboard.rows().first().toStringList().first(), QStringLiteral("1"));
        keyboard.onKeyPress(QStringLiteral("1"));
        QCOMPARE(controller.text(), QStringLiteral("AB1"));

        keyboard.toggleSymbols();
        QVERIFY(keyboard.showUpperCase());
        // The rows name letters in lower case even while capitals are on; onKeyPress() applies the
        // case, as "a" and "b" giving "AB" showed above.
        QCOMPARE(keyboard.rows().first().toStringList().first(), QStringLiteral("q"));
    }

    void returnRunsTheCallbackOnly()
    {
        TextEditingController controller;
        controller.setText(QStringLiteral("code"));
        VirtualKeyboardState keyboard;
        keyboard.setController(&controller);
        QSignalSpy returned(&keyboard, &VirtualKeyboardState::returnPressed);
        // Watches the signal as well as the key's effect, so an edit that put the same text back
        // would still be noticed.
        QSignalSpy edited(&controller, &TextEditingController::textChanged);
        keyboard.onKeyPress(QStringLiteral("RETURN"));
        QCOMPARE(returned.size(), 1);
        QCOMPARE(edited.size(), 0);
    }

    void numericPadHasThreeColumnsAndNoReturn()
    {
        VirtualKeyboardState keyboard;
        keyboard.setNumeric(true);
        const QVariantList rows = keyboard.rows();
        QCOMPARE(rows.size(), 4);
        for (const QVariant& row : rows)
            QCOMPARE(row.toStringList().size(), 3);
        // The parentheses around the list keep the commas in its braces from being read as further
        // arguments of the QCOMPARE macro.
        QCOMPARE(rows.last().toStringList(), (QStringList{".", "0", "BACKSPACE"}));
    }

    void keySizesFollowTheScreenHeight_data()
    {
        QTest::addColumn<qreal>("screenHeight");
        QTest::addColumn<qreal>("keyHeight");
        QTest::addColumn<qreal>("fontSize");
        // The three rows agree with a key height of 5.5% of the screen held between 32 and 56, and
        // a font of 45% of the key up to 24. At 768 that is 768 * 0.055 = 42.24 and 42.24 * 0.45 =
        // 19.008; at 500 the 27.5 is raised to 32; at 1920 both upper limits apply.
        QTest::newRow("1920 high") << 1920.0 << 56.0 << 24.0;
        QTest::newRow("768 high") << 768.0 << 42.24 << 19.008;
        QTest::newRow("500 high") << 500.0 << 32.0 << 14.4;
    }

    void keySizesFollowTheScreenHeight()
    {
        QFETCH(qreal, screenHeight);
        QFETCH(qreal, keyHeight);
        QFETCH(qreal, fontSize);
        VirtualKeyboardState keyboard;
        keyboard.setScreenHeight(screenHeight);
        // A relative comparison, because values such as 42.24 have no exact binary form. It suits
        // these rows since no expected size is zero.
        QVERIFY(qFuzzyCompare(keyboard.keyHeight(), keyHeight));
        QVERIFY(qFuzzyCompare(keyboard.fontSize(), fontSize));
    }
};

QTEST_MAIN(TestVirtualKeyboard)
#include "tst_virtual_keyboard.moc"
