/*
 * Follows errors that nobody caught, from a detached coroutine or from QML, to the places where
 * they must end up: the pending crash record in storage, the start-up error text and a report to a
 * fake backend. The coroutine route is wired once for the run through the escaped error sink,
 * while a QML engine needs AppErrorHooks::install before it creates anything. The current screen
 * comes from the Navigator, so the tests set it before they cause an error. The results arrive
 * through the event loop, so the checks poll for them. The last test instead builds the root with
 * an error already set.
 */
#include "await_task.h"
#include "shell/app_error_hooks.h"
#include "shell/startup_error.h"
#include "shell/kiosk_app.h"
#include "core/config/kiosk_config.h"
#include "core/session/kiosk_storage.h"
#include "shell/navigator.h"
#include "core/backend/crash_report_service.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"

#include "shell_backend.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <stdexcept>

using QCoro::waitFor;
using namespace std::chrono_literals;

namespace {

// Date and time with milliseconds and no zone: 2024-03-09T14:05:07.123 matches, and the same with
// a Z at the end does not.
const QRegularExpression kLocalIsoTime(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}$)"));

// Takes the message by value, so the coroutine keeps its own copy while it sleeps. The sleep
// matters: the error is thrown after the caller has moved on, when no try block of the caller
// could catch it.
QCoro::Task<> failLater(QString message)
{
    co_await Clock::sleep(10ms);
    throw std::runtime_error(message.toStdString());
}

}  // namespace

// The root error handler and the UI error hook: one pending crash record with the current screen,
// one report to the backend, and the app goes on.
class TestAppErrorHooks : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShellBackend> backend;

    // Reads the storage anew on each call, so it can be polled with the QTRY macros. The result is
    // empty while no crash is stored, so wait for it before dereferencing.
    std::optional<Json> pendingCrash() { return waitFor(KioskStorage::loadPendingCrash()); }

private slots:
    void initTestCase()
    {
        setEscapedErrorSink(&AppErrorHooks::handleUncaught);
        Navigator::instance()->attach();
    }

    void init()
    {
        // The times of the last reports outlive a test. Left in place, they could make a report
        // look like a repeat of one from the test before, and it would not be sent.
        CrashReportService::_lastReportTimes.clear();
        backend = std::make_unique<ShellBackend>();
        QVERIFY(backend->isListening());
        backend->enrol(QStringLiteral("HOOKS"));
    }

    void cleanup()
    {
        waitFor(KioskStorage::clear());
        waitFor(KioskStorage::clearPendingCrash());
        backend.reset();
    }

    void anEscapedCoroutineErrorIsKeptAndReportedOnce()
    {
        Navigator::instance()->replaceAll({QStringLiteral("Menu Screen"), QUrl(QStringLiteral("qrc:/test/menu.qml"))});
        // Besides hiding the warning, this is a check: Qt Test fails the test if the message never
        // comes. It has to be set before the error is raised.
        QTest::ignoreMessage(QtWarningMsg, "[App] Uncaught: Cart total went negative");
        fireAndForget(failLater(QStringLiteral("Cart total went negative")));

        QTRY_VERIFY(pendingCrash());
        QTRY_COMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).size(), 1);
        const Json record = *pendingCrash();
        QCOMPARE(record.value("error_type", ""), "crash");
        QCOMPARE(record.value("error_message", ""), "Cart total went negative");
        // The fallback "x" tells a missing key from an empty one: the key must be there and hold
        // an empty string.
        QCOMPARE(record.value("stack_trace", "x"), "");
        QCOMPARE(record.value("current_screen", ""), "Menu Screen");
        QVERIFY(kLocalIsoTime.match(QString::fromStdString(record.value("timestamp", ""))).hasMatch());
        QCOMPARE(startupError(), std::optional<QString>(QStringLiteral("Uncaught: Cart total went negative\n")));

        const Json report = backend->requestsTo(QStringLiteral("kiosk/report-error")).first().json;
        QCOMPARE(report.value("error_type", ""), "crash");
        QCOMPARE(report.value("error_message", ""), "Cart total went negative");
        QCOMPARE(report.value("current_screen", ""), "Menu Screen");

        // The app goes on: its event loop and its coroutines keep running.
        bool ranAfter = false;
        // A coroutine lambda reaches its captures through the lambda object, so the object must
        // outlive the run. It is a named local for that reason, and it is awaited before it goes
        // out of scope.
        const auto later = [&ranAfter]() -> QCoro::Task<> {
            co_await Clock::sleep(10ms);
            ranAfter = true;
        };
        awaitTask(later());
        QVERIFY(ranAfter);
        // The poll above stops as soon as one report is there. This wait gives a second one time
        // to arrive, which is what shows that the error is reported once.
        QTest::qWait(100);
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).size(), 1);
    }

    void aQmlErrorIsKeptAndReportedWithoutStackTrace()
    {
        Navigator::instance()->replaceAll({QStringLiteral("Cart Screen"), QUrl(QStringLiteral("qrc:/test/cart.qml"))});
        QQmlEngine engine;
        AppErrorHooks::install(&engine);
        QQmlComponent component(&engine);
        // The script calls a function that does not exist. The item is still created, and the
        // error surfaces as a warning of the engine, which is why the hook must be installed on it
        // beforehand.
        component.setData("import QtQuick\nItem { Component.onCompleted: missingFunction() }", QUrl(QStringLiteral("qrc:/test/Broken.qml")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missingFunction is not defined")));
        std::unique_ptr<QObject> item(component.create());
        QVERIFY(item);

        QTRY_VERIFY(pendingCrash());
        const Json record = *pendingCrash();
        // Compared by content, not in full, because QML puts the file and line in front of the
        // message.
        QVERIFY(QString::fromStdString(record.value("error_message", "")).contains(QLatin1String("missingFunction is not defined")));
        QCOMPARE(record.value("stack_trace", "x"), "");
        QCOMPARE(record.value("current_screen", ""), "Cart Screen");
        QVERIFY(startupError()->contains(QLatin1String("missingFunction is not defined")));
        QTRY_COMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).size(), 1);
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).first().json.value("stack_trace", "x"), "");
    }

    // A QML warning after a real crash: the crash's record stays for the next start, and the
    // warning's report does not silence the next real crash on the same screen.
    void aWarningNeverTakesTheRecordOrTheReportOfACrash()
    {
        Navigator::instance()->replaceAll({QStringLiteral("Menu Screen"), QUrl(QStringLiteral("qrc:/test/menu.qml"))});
        QTest::ignoreMessage(QtWarningMsg, "[App] Uncaught: Cart total went negative");
        fireAndForget(failLater(QStringLiteral("Cart total went negative")));
        QTRY_VERIFY(pendingCrash());

        QQmlEngine engine;
        AppErrorHooks::install(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { Component.onCompleted: missingFunction() }", QUrl(QStringLiteral("qrc:/test/Broken.qml")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missingFunction is not defined")));
        std::unique_ptr<QObject> item(component.create());
        // Two reports, the crash and then the warning: a warning on the same screen is not taken
        // for a repeat of the crash. The stored record is still the crash's.
        QTRY_COMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).size(), 2);
        QCOMPARE(pendingCrash()->value("error_message", ""), "Cart total went negative");

        // The next real crash on the screen is a duplicate of the first, not of the warning.
        QTest::ignoreMessage(QtWarningMsg, "[App] Uncaught: Stock went negative");
        fireAndForget(failLater(QStringLiteral("Stock went negative")));
        // The newer crash replaces the stored record although its report is held back. Its message
        // differs from the first one's, so the text is not what makes it a duplicate.
        QTRY_COMPARE(pendingCrash()->value("error_message", ""), "Stock went negative");
        QTest::qWait(50);
        QCOMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).size(), 2);
    }

    void aCrashAfterAWarningIsKeptAndReported()
    {
        Navigator::instance()->replaceAll({QStringLiteral("Cart Screen"), QUrl(QStringLiteral("qrc:/test/cart.qml"))});
        QQmlEngine engine;
        AppErrorHooks::install(&engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { Component.onCompleted: missingFunction() }", QUrl(QStringLiteral("qrc:/test/Broken.qml")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("missingFunction is not defined")));
        std::unique_ptr<QObject> item(component.create());
        // Waiting for the warning's report before the crash is raised fixes the order, so that
        // last() below is the crash's report.
        QTRY_COMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).size(), 1);

        QTest::ignoreMessage(QtWarningMsg, "[App] Uncaught: Cart total went negative");
        fireAndForget(failLater(QStringLiteral("Cart total went negative")));
        // The opposite order to the test above: a crash does replace the record that a warning
        // left.
        QTRY_COMPARE(pendingCrash()->value("error_message", ""), "Cart total went negative");
        QTRY_COMPARE(backend->requestsTo(QStringLiteral("kiosk/report-error")).size(), 2);
        const Json report = backend->requestsTo(QStringLiteral("kiosk/report-error")).last().json;
        QCOMPARE(report.value("error_message", ""), "Cart total went negative");
        QCOMPARE(report.value("current_screen", ""), "Cart Screen");
    }

    void anErrorBeforeTheRootBuildsShowsOnlyTheStartUpErrorScreen()
    {
        // Set before build(), which looks at it to choose between the normal root and the error
        // screen.
        setStartupError(QStringLiteral("The media player could not be initialised: no libmpv"));
        Navigator::instance()->replaceAll({QStringLiteral("Menu Screen"), QUrl(QStringLiteral("qrc:/test/menu.qml"))});
        QQuickView view;
        // Declared after the view it points to, so it is destroyed before the view.
        KioskApp root(&view);
        root.build();
        QQuickItem* screen = view.rootObject();
        QVERIFY(screen);
        QCOMPARE(screen->objectName(), QStringLiteral("startupErrorScreen"));
        QCOMPARE(screen->property("errorText").toString(),
                 QStringLiteral("STARTUP ERROR:\n\nThe media player could not be initialised: no libmpv"));
        // No status listeners in this form.
        KioskConfig::setKioskInactive(true);
        QTest::qWait(50);
        QCOMPARE(Navigator::instance()->currentScreenName(), QStringLiteral("Menu Screen"));
        KioskConfig::setKioskInactive(false);
    }
};

QTEST_MAIN(TestAppErrorHooks)
#include "tst_app_error_hooks.moc"
