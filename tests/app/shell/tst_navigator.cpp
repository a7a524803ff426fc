/*
 * Exercises the navigator's stack by itself: the screen name it reports, the tasks that push()
 * returns, and replacement or removal of routes. Pushes and pops change the stack at once, while
 * code awaiting a push resumes in a later event. init() leaves one route named "/" on an attached
 * navigator, and the depths in the tests count from there.
 */
#include "shell/navigator.h"
#include "core/base/clock.h"

#include "kiosk_time.h"

#include <QTest>

using Route = Navigator::Route;
using Kind = Navigator::Kind;

class TestNavigator : public QObject
{
    Q_OBJECT

    Navigator* nav = Navigator::instance();

    static Route screen(const QString& name) { return {name, QUrl(QStringLiteral("qrc:/x.qml"))}; }
    static Route sheet() { return {QString(), QUrl(QStringLiteral("qrc:/sheet.qml")), {}, Kind::Sheet}; }

private slots:
    void init()
    {
        nav->attach();
        nav->replaceAll(screen(Navigator::initialRouteName));
    }

    void cleanup() { Clock::reset(); }

    // The reported name follows the top route, and an empty name reads as "Unknown" for a sheet
    // and a screen alike. The last route cannot be popped: pop() returns false and leaves it in
    // place.
    void observerFollowsPushPopAndReplace()
    {
        QCOMPARE(nav->currentScreenName(), QStringLiteral("/"));
        nav->replaceAll(screen(QStringLiteral("Home Screen")));
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Home Screen"));
        auto pushed = nav->push(sheet());
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Unknown"));
        QVERIFY(nav->pop());
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Home Screen"));
        QVERIFY(!nav->pop());
        auto named = nav->push(screen(QString()));
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Unknown"));
    }

    // The value given to pop() becomes the result of the awaited push.
    void pushCompletesWithTheCloseResult()
    {
        QVariant result;
        bool done = false;
        const auto taskBody = [&]() -> QCoro::Task<> {
            result = co_await nav->push(sheet());
            done = true;
        };
        auto task = taskBody();
        nav->pop(QStringLiteral("chosen"));
        QTRY_VERIFY(done);
        QCOMPARE(result.toString(), QStringLiteral("chosen"));
    }

    // With the menu and two sheets the depth is 3. The replacement must finish both waiting
    // pushes, including the lower sheet's, or their callers would wait for ever. The result is
    // null, so the callers can tell this from a choice.
    void replacingTheStackClosesSheetsWithoutResult()
    {
        nav->replaceAll(screen(QStringLiteral("Menu Screen")));
        int closed = 0;
        QVariant sheetResult = QStringLiteral("untouched");
        const auto firstBody = [&]() -> QCoro::Task<> {
            sheetResult = co_await nav->push(sheet());
            ++closed;
        };
        auto first = firstBody();
        const auto secondBody = [&]() -> QCoro::Task<> {
            co_await nav->push(sheet());
            ++closed;
        };
        auto second = secondBody();
        QCOMPARE(nav->depth(), 3);
        nav->replaceAll(screen(QStringLiteral("Out of Order Screen")));
        QCOMPARE(nav->depth(), 1);
        QTRY_COMPARE(closed, 2);
        QVERIFY(sheetResult.isNull());
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Out of Order Screen"));
    }

    void replaceWithoutViewRetriesFiveTimesThenDrops()
    {
        Clock::setTimeScale(50);
        nav->detach();
        nav->replaceAll(screen(QStringLiteral("Activation Screen")));
        // At a scale of 50 these 5 ms are 250 ms of kiosk time, well within the 1 s of retries. A
        // later retry finds the navigator attached and applies the change.
        QTest::qWait(5);
        nav->attach();
        QTRY_COMPARE(nav->currentScreenName(), QStringLiteral("Activation Screen"));

        nav->detach();
        nav->replaceAll(screen(QStringLiteral("Store Closed Screen")));
        // Five retries 200 ms apart: long after 1 s of kiosk time the change is gone for good.
        waitKioskTime(std::chrono::milliseconds(10000));
        nav->attach();
        // Two more retry intervals pass with the navigator attached, so a change that was still
        // pending would show up here.
        waitKioskTime(std::chrono::milliseconds(400));
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Activation Screen"));
    }

    void popRouteClosesASheetBelowTheTop()
    {
        auto a = nav->push(sheet());
        // The id has to be read before the next push, while the sheet is still the top route.
        const int sheetId = nav->topRouteId();
        auto b = nav->push(screen(QStringLiteral("Control Panel Screen")));
        // The stack is "/", sheet, control panel. Removing the middle one leaves a depth of 2 and
        // the same screen on top.
        QVERIFY(nav->popRoute(sheetId));
        QCOMPARE(nav->depth(), 2);
        QCOMPARE(nav->currentScreenName(), QStringLiteral("Control Panel Screen"));
        nav->popToFirst();
        QCOMPARE(nav->depth(), 1);
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
