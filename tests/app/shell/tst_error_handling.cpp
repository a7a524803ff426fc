/*
 * Drives ErrorHandler with failures, notices and taps, and reads the outcome from
 * ErrorHandlerState, the offline flag of KioskConfig and the report keys of CrashReportService.
 * All of these are shared by the whole process, so init and cleanup bring them back to a known
 * state around each test. The clock runs a hundredfold to make timed overlays end quickly, except
 * in the one test that measures a duration.
 */
#include "core/config/kiosk_config.h"
#include "kiosk_time.h"
#include "shell/navigator.h"
#include "core/backend/crash_report_service.h"
#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "shell/error_handler.h"
#include "core/base/transport_error.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// The key under which a network failure is recorded; its presence in _lastReportTimes is how the
// tests tell that a report was made.
const QString kNetworkReportKey = QStringLiteral("network_error|ErrorHandler");

}  // namespace

// The error policy and the overlay state, without pixels (the views are tested offscreen apart).
class TestErrorHandling : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    // A bare object standing in for the screen an error belongs to; a null pointer in its place
    // means the screen has gone.
    std::unique_ptr<QObject> screen;
    ErrorHandlerState* state = ErrorHandlerState::instance();

private slots:
    void initTestCase()
    {
        // No session: a crash report stops before sending, but still records its key.
        root = std::make_unique<QTemporaryDir>();
        // The folder is a member, so it lasts as long as the variable is relied on by the tests.
        qputenv("PUBLIC", root->path().toUtf8());
        Navigator::instance()->attach();
    }

    void init()
    {
        screen = std::make_unique<QObject>();
        // A key left by an earlier test would fulfil the check for a report, or break the checks
        // that there is none.
        CrashReportService::_lastReportTimes.clear();
        Clock::setTimeScale(100);
    }

    void cleanup()
    {
        // Online comes first: ending a bypass while still offline would bring the overlay back.
        // The overlay is hidden after both.
        KioskConfig::setInternetOffline(false);
        ErrorHandler::setBypassingOffline(false);
        ErrorHandler::hideOfflinePopup();
        // The callbacks set by the tests hold references to their local variables, so they must be
        // replaced before the next test can trigger them.
        ErrorHandler::setHomeResetIdle({});
        ErrorHandler::publishLogo({}, {});
        ErrorHandler::setStaffEntry([](QObject*) {});
        Clock::reset();
    }

    void networkFailureGoesOfflineAndReportsOnce()
    {
        QSignalSpy offline(KioskConfig::instance(), &KioskConfig::internetOfflineChanged);
        // One failure sets the offline flag, with a single change signal, and shows the overlay at
        // once; the report's key is awaited because it may be recorded later. The error bar stays
        // away, so the customer sees one message and not two.
        ErrorHandler::handleError(screen.get(), TransportError(TransportError::Kind::Network, "Connection refused"));
        QVERIFY(KioskConfig::internetOffline());
        QCOMPARE(offline.size(), 1);
        QVERIFY(ErrorHandler::offlinePopupShowing());
        QVERIFY(state->offlineOverlayVisible());
        QTRY_VERIFY(CrashReportService::_lastReportTimes.contains(kNetworkReportKey));
        QVERIFY(!state->errorBarVisible());
    }

    void networkFailureWhileOfflineOnlyShowsTheOverlay()
    {
        // With the flag already set, the failure is no news: the overlay is shown again, but no
        // report is recorded.
        KioskConfig::setInternetOffline(true);
        ErrorHandler::handleError(screen.get(), TransportError(TransportError::Kind::Network, "SocketException: Failed host lookup"));
        QVERIFY(ErrorHandler::offlinePopupShowing());
        QVERIFY(!CrashReportService::_lastReportTimes.contains(kNetworkReportKey));
    }

    void otherFailuresShowTheErrorBar_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("shown");
        // Both markers go here, whereas getFriendlyError removes just the first of two leading
        // ones; the bar cleans its text more strictly.
        QTest::newRow("every Exception: goes") << "Exception: Coupon Exception: expired" << "Coupon expired";
        QTest::newRow("typed errors lose their types' names")
            << "Exception: Network error: SocketException: refused, TimeoutException: late" << "Network error: refused, late";
        // Nothing is left once the marker is removed, so a general sentence takes its place and
        // the bar is never blank.
        QTest::newRow("only the marker is empty") << "Exception: " << "An unexpected error occurred. Please try again.";
        QTest::newRow("trimmed") << "  Printer offline  " << "Printer offline";
    }

    void otherFailuresShowTheErrorBar()
    {
        QFETCH(QString, error);
        QFETCH(QString, shown);
        ErrorHandler::handleError(screen.get(), error);
        QVERIFY(state->errorBarVisible());
        QCOMPARE(state->errorBarText(), shown);
        QVERIFY(!KioskConfig::internetOffline());
        // The bar goes away by itself; waiting for that also leaves it hidden for the next test.
        QTRY_VERIFY(!state->errorBarVisible());
    }

    // A refusal of the backend is a refusal, whatever its message says about connections.
    void aRefusalMentioningConnectionRefusedStaysOnline()
    {
        ErrorHandler::handleError(screen.get(), KioskApiError("Card gateway: connection refused"));
        QVERIFY(!KioskConfig::internetOffline());
        QVERIFY(!ErrorHandler::offlinePopupShowing());
        QVERIFY(state->errorBarVisible());
        QCOMPARE(state->errorBarText(), QStringLiteral("Card gateway: connection refused"));
        // A report could come late, so its absence means something only after a wait; 50 ms are 5
        // s of the hundredfold clock.
        QTest::qWait(50);
        QVERIFY(!CrashReportService::_lastReportTimes.contains(kNetworkReportKey));
    }

    void lostSessionShowsNothing()
    {
        QSignalSpy bar(state, &ErrorHandlerState::errorBarChanged);
        // A std::runtime_error carries nothing but its text, so this wording is what marks the
        // session as lost.
        ErrorHandler::handleError(screen.get(), std::runtime_error("Session expired. Please re-activate the device."));
        QCOMPARE(bar.size(), 0);
        QVERIFY(!ErrorHandler::offlinePopupShowing());
    }

    void goneScreenShowsNothing()
    {
        QSignalSpy bar(state, &ErrorHandlerState::errorBarChanged);
        // Without a screen, neither an error nor a notice may change the shared state, even when
        // the text speaks of a connection.
        ErrorHandler::handleError(nullptr, QStringLiteral("Printer offline"));
        ErrorHandler::handleError(nullptr, QStringLiteral("connection refused"));
        ErrorHandler::showOnlinePopup(nullptr);
        QCOMPARE(bar.size(), 0);
        QVERIFY(!KioskConfig::internetOffline());
        QVERIFY(!ErrorHandler::offlinePopupShowing());
        QVERIFY(!state->onlineNoticeVisible());
    }

    void overlayIsSingle()
    {
        QSignalSpy shown(state, &ErrorHandlerState::offlineOverlayVisibleChanged);
        ErrorHandler::showOfflinePopup(screen.get());
        ErrorHandler::showOfflinePopup(screen.get());
        QCOMPARE(shown.size(), 1);
        ErrorHandler::hideOfflinePopup();
        ErrorHandler::hideOfflinePopup();
        // Two changes in all, one for the first show and one for the first hide; the repeated
        // calls signal nothing.
        QCOMPARE(shown.size(), 2);
        QVERIFY(!state->offlineOverlayVisible());
    }

    void bypassKeepsTheOverlayAwayUntilItEnds()
    {
        KioskConfig::setInternetOffline(true);
        ErrorHandler::showOfflinePopup(screen.get());
        // Starting the bypass takes the overlay down, and a request to show it is refused while
        // the bypass lasts. The offline flag is still set, so the end of the bypass shows the
        // overlay again without a new failure.
        ErrorHandler::setBypassingOffline(true);
        QVERIFY(!ErrorHandler::offlinePopupShowing());
        ErrorHandler::showOfflinePopup(screen.get());
        QVERIFY(!ErrorHandler::offlinePopupShowing());
        ErrorHandler::setBypassingOffline(false);
        QVERIFY(ErrorHandler::offlinePopupShowing());
    }

    void endOfBypassWhileOnlineShowsNothing()
    {
        ErrorHandler::setBypassingOffline(true);
        ErrorHandler::setBypassingOffline(false);
        QVERIFY(!ErrorHandler::offlinePopupShowing());
    }

    void secondOnlineNoticeRestartsItsFourSeconds()
    {
        // At real speed, so that the second notice comes well within the first one's four seconds
        // however slowly a loaded machine runs the wait between them; the notice's end is taken
        // as it happens.
        Clock::setTimeScale(1);
        QSignalSpy notice(state, &ErrorHandlerState::onlineNoticeVisibleChanged);
        // Serves as the connection's context: when it is destroyed the connection ends, and with
        // it the lambda's use of this test's local variables.
        QObject watch;
        qint64 hiddenAt = -1;
        connect(state, &ErrorHandlerState::onlineNoticeVisibleChanged, &watch, [&] {
            if (!state->onlineNoticeVisible())
                hiddenAt = Clock::monotonicMs();
        });
        ErrorHandler::showOnlinePopup(screen.get());
        const qint64 firstAt = Clock::monotonicMs();
        waitKioskTime(2s);
        ErrorHandler::showOnlinePopup(screen.get());
        // The notice should end about 6 s after the first call, 2 s of waiting and 4 s of its own,
        // which is more than the 5 s QTRY_VERIFY waits by default.
        QTRY_VERIFY_WITH_TIMEOUT(hiddenAt >= 0, 20000);
        // Shown once and hidden once: the second call prolongs the visible notice without hiding
        // it in between.
        QCOMPARE(notice.size(), 2);
        // Still shown 5 s after the first notice: the first one's timer would have removed it by then.
        QVERIFY2(hiddenAt - firstAt >= 5000, qPrintable(QString::number(hiddenAt - firstAt)));
    }

    void barrierTapRunsTheHomeIdleRestart()
    {
        int restarts = 0;
        // A tap with no callback set must do nothing, both before one is set and after it is
        // cleared.
        state->barrierTapped();
        ErrorHandler::setHomeResetIdle([&restarts] { ++restarts; });
        state->barrierTapped();
        QCOMPARE(restarts, 1);
        ErrorHandler::setHomeResetIdle({});
        state->barrierTapped();
        QCOMPARE(restarts, 1);
    }

    void logoLongPressRunsThePublishedActionElseTheStaffEntry()
    {
        int actions = 0;
        QList<QObject*> staffEntries;
        ErrorHandler::setStaffEntry([&staffEntries](QObject* context) { staffEntries.append(context); });
        QSignalSpy rect(state, &ErrorHandlerState::logoRectChanged);

        ErrorHandler::publishLogo(QRectF(10, 20, 200, 80), [&actions] { ++actions; });
        QCOMPARE(rect.size(), 1);
        QCOMPARE(state->logoRect(), QRectF(10, 20, 200, 80));
        state->logoLongPressed();
        QCOMPARE(actions, 1);
        QVERIFY(staffEntries.isEmpty());

        // The same rectangle with an empty action: no change of the rectangle is signalled, but
        // the action is replaced, so the long press now goes to the staff entry with the navigator
        // as its context.
        ErrorHandler::publishLogo(QRectF(10, 20, 200, 80), {});
        QCOMPARE(rect.size(), 1);
        state->logoLongPressed();
        QCOMPARE(actions, 1);
        QCOMPARE(staffEntries, QList<QObject*>{Navigator::instance()});
    }
};

QTEST_GUILESS_MAIN(TestErrorHandling)
#include "tst_error_handling.moc"
