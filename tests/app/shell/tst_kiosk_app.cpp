/*
 * Changes the kiosk's status values and checks which screen the root app puts on the navigator. A
 * status change picks a route, which replaces the whole stack once the current event is done, or
 * is held while a payment is processing. Further tests cover leaving the out of order screen, the
 * offline overlay, the configuration version and theme, and pointer input resetting the idle
 * count. The status values, the navigator and the services are shared, so the app is rebuilt for
 * each test and the values are put back afterwards.
 */
#include "core/config/config_version.h"
#include "shell/kiosk_app.h"
#include "core/config/kiosk_config.h"
#include "shell/theme.h"
#include "shell/navigator.h"
#include "shell/qml_registration.h"
#include "shell/routes.h"
#include "shell/inactivity_service.h"
#include "core/base/clock.h"
#include "shell/error_handler.h"

#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTestEventLoop>

#include <memory>

namespace {

Navigator* nav()
{
    return Navigator::instance();
}

Navigator::Route screen(const QString& name)
{
    return {name, QUrl(QStringLiteral("qrc:/test/screen.qml"))};
}

// An empty name and the Sheet kind: a route laid over a screen, which has to close when the stack
// is replaced.
Navigator::Route sheet()
{
    return {QString(), QUrl(QStringLiteral("qrc:/test/sheet.qml")), {}, Navigator::Kind::Sheet};
}

// Runs the event loop for real milliseconds, whatever the time scale. It is used where something
// must not happen, since a wait for a condition would return at once.
void runEvents(int ms = 20)
{
    QTestEventLoop::instance().enterLoopMSecs(ms);
}

// The arguments come in the order branch, vendor, kiosk, which is not the order of the keys below:
// (1, 2, 1) gives the vendor status 2.
Json configWithStatuses(int branch, int vendor, int kiosk)
{
    return {{"data",
             {{"kiosk", {{"name", "Counter 1"}, {"status", kiosk}}},
              {"branch", {{"name", "High Street"}, {"status", branch}}},
              {"vendor", {{"name", "Demo Foods"}, {"status", vendor}}}}}};
}

}  // namespace

// The root app's reactions to the kiosk's status values, on the navigator without pixels.
class TestKioskApp : public QObject
{
    Q_OBJECT

    std::unique_ptr<KioskApp> app;

private slots:
    void init()
    {
        nav()->attach();
        // The home screen is in place before the app is built, so a test that sees another name
        // knows that the app put it there.
        nav()->replaceAll(screen(Routes::homeName));
        app = std::make_unique<KioskApp>(nullptr);
        app->build();
    }

    void cleanup()
    {
        // The app goes first. Otherwise it would see the values below being put back and could
        // replace the stack in answer to them.
        app.reset();
        InactivityService::instance()->setIsPaymentProcessing(false);
        KioskConfig::initialize(configWithStatuses(1, 1, 1));
        KioskConfig::setKioskInactive(false);
        KioskConfig::setKioskClosed(false);
        KioskConfig::setInternetOffline(false);
        ErrorHandler::hideOfflinePopup();
        Clock::reset();
    }

    // Session expiry is written as a flip of the current value because the change itself is the
    // event, in either direction. The two "again" rows change a value and take it back at once, so
    // the splash screen also shows that the later change wins.
    void statusChangesReplaceTheStack_data()
    {
        QTest::addColumn<std::function<void()>>("change");
        QTest::addColumn<QString>("screenName");
        QTest::newRow("session expired: activation")
            << std::function<void()>([] { KioskConfig::setSessionExpired(!KioskConfig::sessionExpired()); })
            << Routes::activationName;
        QTest::newRow("kiosk inactive: out of order")
            << std::function<void()>([] { KioskConfig::setKioskInactive(true); }) << Routes::outOfOrderName;
        QTest::newRow("kiosk active again: splash") << std::function<void()>([] {
            KioskConfig::setKioskInactive(true);
            KioskConfig::setKioskInactive(false);
        }) << Routes::splashName;
        QTest::newRow("branch closed: store closed")
            << std::function<void()>([] { KioskConfig::setKioskClosed(true); }) << Routes::storeClosedName;
        QTest::newRow("branch open again: splash") << std::function<void()>([] {
            KioskConfig::setKioskClosed(true);
            KioskConfig::setKioskClosed(false);
        }) << Routes::splashName;
    }

    void statusChangesReplaceTheStack()
    {
        QFETCH(std::function<void()>, change);
        QFETCH(QString, screenName);
        bool sheetClosed = false;
        // A null result is expected, so the variable starts with another value. That tells a sheet
        // closed without a result from one whose result never arrived.
        QVariant sheetResult = QStringLiteral("untouched");
        // The coroutine runs up to its co_await as soon as it is called, so the sheet is already
        // on the stack when openSheet() returns. The rest runs after the sheet has closed.
        const auto openSheet = [&]() -> QCoro::Task<> {
            QCoro::Task<QVariant> pushed = nav()->push(sheet());
            sheetResult = co_await std::move(pushed);
            sheetClosed = true;
        };
        auto open = openSheet();
        QCOMPARE(nav()->depth(), 2);

        change();
        // Never inside the code that changed the status: once the current event is done.
        QCOMPARE(nav()->depth(), 2);
        QTRY_COMPARE(nav()->currentScreenName(), screenName);
        QCOMPARE(nav()->depth(), 1);
        QCOMPARE(nav()->top()->fadeMs, 500);
        // The sheet's caller hears of the close an event later.
        QTRY_VERIFY(sheetClosed);
        QVERIFY(sheetResult.isNull());
    }

    // Both screens carry the same name, so only the route id can tell a new screen from the old
    // one. The second wait is on the id because the name already matches before anything happens.
    void twoSessionExpiriesGiveTwoFreshActivationScreens()
    {
        KioskConfig::setSessionExpired(!KioskConfig::sessionExpired());
        QTRY_COMPARE(nav()->currentScreenName(), Routes::activationName);
        const int first = nav()->topRouteId();
        KioskConfig::setSessionExpired(!KioskConfig::sessionExpired());
        QTRY_VERIFY(nav()->topRouteId() != first);
        QCOMPARE(nav()->currentScreenName(), Routes::activationName);
    }

    void changesInARowReplaceOnceAndTheLastWins()
    {
        // The spy starts after init() has set up the stack. Two changes made in the same event
        // must give one replacement, which counts as 2: one route out, one in. A replacement for
        // each change would give 4.
        QSignalSpy depthChanges(nav(), &Navigator::depthChanged);
        KioskConfig::setKioskInactive(true);
        KioskConfig::setKioskClosed(true);
        QTRY_COMPARE(nav()->currentScreenName(), Routes::storeClosedName);
        runEvents();
        QCOMPARE(nav()->depth(), 1);
        // One replacement: the old route out, the new one in.
        QCOMPARE(depthChanges.count(), 2);
    }

    // While the payment flag is set the chosen route is kept in heldRoute() and the payment screen
    // stays. Clearing the flag is enough to apply it, with no further status change, and the held
    // route is then empty.
    void aChangeDuringAPaymentWaitsForTheFlagToClear()
    {
        nav()->replaceAll(screen(QStringLiteral("Payment - Dojo Card Terminal")));
        InactivityService::instance()->setIsPaymentProcessing(true);
        KioskConfig::setKioskInactive(true);
        runEvents(100);
        QCOMPARE(nav()->currentScreenName(), QStringLiteral("Payment - Dojo Card Terminal"));
        QVERIFY(app->heldRoute());
        QCOMPARE(app->heldRoute()->name, Routes::outOfOrderName);

        InactivityService::instance()->setIsPaymentProcessing(false);
        QTRY_COMPARE(nav()->currentScreenName(), Routes::outOfOrderName);
        QVERIFY(!app->heldRoute());
    }

    // Only one route is held, and a later change overwrites it: store closed is chosen first, then
    // activation, and activation appears when the flag clears.
    void theLastOfSeveralHeldChangesIsApplied()
    {
        InactivityService::instance()->setIsPaymentProcessing(true);
        KioskConfig::setKioskClosed(true);
        KioskConfig::setSessionExpired(!KioskConfig::sessionExpired());
        runEvents(100);
        QCOMPARE(nav()->currentScreenName(), Routes::homeName);
        InactivityService::instance()->setIsPaymentProcessing(false);
        QTRY_COMPARE(nav()->currentScreenName(), Routes::activationName);
    }

    // All three statuses must be 1 for the kiosk to leave the screen; a kiosk status of 0 or a
    // vendor status of 2 keeps it there.
    void outOfOrderIsLeftWhenTheConfigurationSaysActive_data()
    {
        QTest::addColumn<Json>("config");
        QTest::addColumn<QString>("screenName");
        QTest::newRow("all statuses 1: splash") << configWithStatuses(1, 1, 1) << Routes::splashName;
        QTest::newRow("kiosk status 0: stays") << configWithStatuses(1, 1, 0) << Routes::outOfOrderName;
        QTest::newRow("vendor status 2: stays") << configWithStatuses(1, 2, 1) << Routes::outOfOrderName;
    }

    void outOfOrderIsLeftWhenTheConfigurationSaysActive()
    {
        QFETCH(Json, config);
        QFETCH(QString, screenName);
        // Shown while the status value said active (another screen chose it): no status change
        // will ever come to take it away.
        nav()->replaceAll(Routes::outOfOrder());
        KioskConfig::initialize(config);
        // A fixed wait, since in two of the rows the expected screen is the one already shown and
        // a wait for its name would prove nothing.
        runEvents(100);
        QCOMPARE(nav()->currentScreenName(), screenName);
        QCOMPARE(nav()->depth(), 1);
    }

    // Two rules could act here: the kiosk's status changes to active, and a configuration with all
    // statuses 1 arrives while out of order is shown. Together they may replace the stack only
    // once, hence 2 depth changes and not 4.
    void theKioskTurningActiveLeavesOutOfOrderOnce()
    {
        KioskConfig::initialize(configWithStatuses(1, 1, 0));
        QTRY_COMPARE(nav()->currentScreenName(), Routes::outOfOrderName);
        QSignalSpy depthChanges(nav(), &Navigator::depthChanged);
        KioskConfig::initialize(configWithStatuses(1, 1, 1));
        QTRY_COMPARE(nav()->currentScreenName(), Routes::splashName);
        runEvents();
        QCOMPARE(depthChanges.count(), 2);
    }

    // The overlay follows the flag at once, so no waiting is needed. It is not a route: the name
    // of the current screen stays the same beneath it.
    void offlineLaysTheOverlayAndOnlineShowsTheNotice()
    {
        ErrorHandlerState* overlay = ErrorHandlerState::instance();
        KioskConfig::setInternetOffline(true);
        QVERIFY(overlay->offlineOverlayVisible());
        QCOMPARE(nav()->currentScreenName(), Routes::homeName);
        KioskConfig::setInternetOffline(false);
        QVERIFY(!overlay->offlineOverlayVisible());
        QVERIFY(overlay->onlineNoticeVisible());
    }

    void offlineWithoutANavigatorDoesNothing()
    {
        nav()->detach();
        KioskConfig::setInternetOffline(true);
        QVERIFY(!ErrorHandlerState::instance()->offlineOverlayVisible());
        nav()->attach();
    }

    // Each configuration raises the version by exactly one. The colour on top of the brand colour
    // is chosen for contrast: white on the dark red, black on the light yellow.
    void configVersionAndThemeFollowTheConfiguration()
    {
        const int before = ConfigVersion::of();
        KioskConfig::initialize({{"data", {{"kiosk", {{"brand_color", "#D7263D"}}}}}});
        QCOMPARE(ConfigVersion::of(), before + 1);
        QCOMPARE(ConfigVersion::of(), KioskConfig::configUpdated());
        QCOMPARE(Theme::instance()->brand(), QColor(0xD7, 0x26, 0x3D));
        QCOMPARE(Theme::instance()->onBrand(), QColor(Qt::white));
        KioskConfig::initialize({{"data", {{"kiosk", {{"brand_color", "#FFEB3B"}}}}}});
        QCOMPARE(Theme::instance()->onBrand(), QColor(Qt::black));
    }

    void everyPointerEventResetsTheIdleTimer()
    {
        QTemporaryDir publicFolder;
        qputenv("PUBLIC", publicFolder.path().toUtf8());
        registerKioskQmlTypes();
        Clock::setTimeScale(10);
        nav()->replaceAll(Routes::splash());
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(540, 960);
        // The app is declared after the view and so is destroyed before it. It must not outlive
        // the view whose pointer it was given.
        KioskApp root(&view);
        root.build();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        int timeouts = 0;
        InactivityService::instance()->start([&timeouts] { ++timeouts; });
        // 15 s, a pointer move, 20 s more: the 30 s never ran out.
        runEvents(1500);
        QTest::mouseMove(&view, QPoint(100, 100));
        runEvents(2000);
        QCOMPARE(timeouts, 0);
        QTRY_COMPARE(timeouts, 1);
        // The action holds a reference to the local counter, so the service must let go of it
        // before this function returns.
        InactivityService::instance()->stop();
    }
};

QTEST_MAIN(TestKioskApp)
#include "tst_kiosk_app.moc"
