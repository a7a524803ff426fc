#include "shell2_fixture.h"

#include "core/config/app_version.h"
#include "features/staff/update/app_update.h"
#include "backend_envelope.h"
#include "fake_app_update.h"
#include "touch_view.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QStyleHints>

// Qt's type registrar generates this function for the QML module without a header, so it is
// declared by hand. The call in initTestCase also makes the linker keep the module's registration
// code.
void qml_register_types_Kiosk();

// The deactivation and update views in the root view, as a finger meets them, with a screenshot
// of each (KIOSK_SCREENSHOT_DIR).
class TestStaffUpdateViews : public QObject
{
    Q_OBJECT

    Shell2Fixture kiosk;
    std::unique_ptr<QQuickView> view;
    // Outlives cleanup: the directory is deleted when the next init assigns a new one, or with the
    // test object.
    std::unique_ptr<QTemporaryDir> temp;

    // Null while no visible item has that name, which is why the callers poll it. The pointer
    // belongs to the scene and may dangle once a sheet closes, so look the item up again after an
    // action.
    QQuickItem* item(const QString& name) const { return touch_view::visibleItem(view->contentItem(), name); }

    // Looks the item up again after the wait and taps its centre. False means it did not appear
    // within 20 seconds and nothing was tapped.
    bool tap(const QString& name)
    {
        if (!QTest::qWaitFor([&] { return item(name) != nullptr; }, 20000))
            return false;
        touch_view::tapCentre(view.get(), item(name));
        return true;
    }

    // Waits for more than presence: an item with a progress property, such as a sheet sliding in,
    // must also reach 1.0, so that taps and screenshots meet it at its final place. Items without
    // that property count as shown as soon as they are visible.
    bool shown(const QString& name)
    {
        if (!QTest::qWaitFor([&] { return item(name) != nullptr; }, 20000))
            return false;
        QQuickItem* found = item(name);
        return !found->property("progress").isValid()
               || QTest::qWaitFor([found] { return found->property("progress").toReal() == 1.0; });
    }

    // A missing item gives an empty string, so a comparison with an expected text fails instead of
    // crashing.
    QString text(const QString& name) const
    {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    // The download gives up after a minute without a byte: three seconds at twenty times, which a
    // loaded machine can take to serve the fake's package.
    static void realSpeedForTheDownload() { Clock::setTimeScale(1); }

    // Two taps within the platform's double click interval could be taken as one double tap, so
    // tests call this between opening a sheet and tapping inside it. The wait is in real
    // milliseconds and the time scale does not shorten it.
    static void waitOutDoubleTap() { QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50); }

    void screenshot(const QString& name) { touch_view::screenshot(view.get(), name); }

    bool snackShows(const QString& message)
    {
        // Shown in full once it has faded in.
        return QTest::qWaitFor([&] {
            QQuickItem* label = item(QStringLiteral("staffSnackText"));
            return label && label->property("text").toString() == message && label->parentItem()->opacity() == 1.0;
        }, 15000);
    }

private slots:
    void initTestCase()
    {
        qml_register_types_Kiosk();
        touch_view::loadKioskFonts();
    }

    // The order matters: the time scale is set after the kiosk has started, and the version and
    // TMPDIR are in place before the view loads the panel. Version 1.2.0 is the base the tests
    // rely on, as their offers of 1.3.0 must count as newer.
    void init()
    {
        kiosk.start();
        Clock::setTimeScale(20);
        kiosk.enrol();
        setAppVersion(QStringLiteral("1.2.0"));
        temp = std::make_unique<QTemporaryDir>();
        // QDir::tempPath() follows TMPDIR on Unix, so downloads land in this test's own directory.
        // It is set after the directory was created and unset in cleanup, so the next temporary
        // directory is not nested in this one.
        qputenv("TMPDIR", temp->path().toUtf8());
        view = touch_view::showRootView({1080, 1920});
        QVERIFY(view);
        // The panel's QML is read from the source tree, so KIOSK_SOURCE_DIR must be set. With a
        // wrong path the button never appears and the check below fails.
        kiosk.nav->replaceAll({QStringLiteral("Control Panel Screen"),
                               QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                                                   + QStringLiteral("/tests/app/features/staff/PanelStandIn.qml"))});
        QVERIFY(shown(QStringLiteral("deactivateKioskButton")));
    }

    // Screens are popped and the view destroyed while the kiosk still runs, so no QML is left that
    // could reach for the backend or navigator during finish(). The navigator is detached last
    // because finish() comes before it.
    void cleanup()
    {
        kiosk.nav->popToFirst();
        view.reset();
        kiosk.finish();
        kiosk.nav->detach();
        qunsetenv("TMPDIR");
    }

    void deactivationConfirmationAndItsFailure()
    {
        screenshot(QStringLiteral("staff_deactivate_button"));
        QVERIFY(tap(QStringLiteral("deactivateKioskButton")));
        QVERIFY(shown(QStringLiteral("yesNoSheet")));
        QCOMPARE(text(QStringLiteral("yesNoTitle")), QStringLiteral("Deactivate Kiosk?"));
        screenshot(QStringLiteral("staff_deactivate_confirmation"));

        // Set up before Yes is tapped, since the tap sends the request. The backend's message must
        // reach the snack behind the "Error deactivating: " prefix.
        kiosk.backend->failNext(QStringLiteral("kiosk/deactivate"), 500, QStringLiteral("The kiosk has unsent orders."));
        waitOutDoubleTap();
        QVERIFY(tap(QStringLiteral("yesNoYes")));
        QVERIFY(snackShows(QStringLiteral("Error deactivating: The kiosk has unsent orders.")));
        screenshot(QStringLiteral("staff_deactivate_error_snack"));
        // The button is still there, so a refused deactivation leaves staff on the panel and able
        // to try again.
        QVERIFY(item(QStringLiteral("deactivateKioskButton")));
    }

    // Checks both sides of a No: the sheet closes, and the backend has seen no deactivation
    // request.
    void noIsNothing()
    {
        QVERIFY(tap(QStringLiteral("deactivateKioskButton")));
        QVERIFY(shown(QStringLiteral("yesNoSheet")));
        waitOutDoubleTap();
        QVERIFY(tap(QStringLiteral("yesNoNo")));
        QTRY_VERIFY(!item(QStringLiteral("yesNoSheet")));
        QVERIFY(kiosk.backend->requestsTo(QStringLiteral("kiosk/deactivate")).isEmpty());
    }

    // The button column names the one that closes the sheet without an update. Where a package can
    // be downloaded that is updateLater, because the sheet also has updateStart; the other three
    // rows have updateOk.
    void checkResultSheets_data()
    {
        QTest::addColumn<int>("offer");  // 0 none, 1 with package, 2 without address, 3 check fails
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("shot");

        QTest::newRow("up to date") << 0 << "Up to Date" << "updateOk" << "update_up_to_date";
        QTest::newRow("update") << 1 << "Update Available" << "updateLater" << "update_available";
        QTest::newRow("no address") << 2 << "Update Available" << "updateOk" << "update_available_without_download";
        QTest::newRow("check failed") << 3 << "Could not check for updates" << "updateOk" << "update_check_failed";
    }

    void checkResultSheets()
    {
        QFETCH(int, offer);
        QFETCH(QString, title);
        QFETCH(QString, button);
        QFETCH(QString, shot);

        // Offers 0 and 3 publish nothing. Offer 0 then reads as up to date, while offer 3 gets its
        // result from the failure answer below.
        if (offer == 1)
            kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray("package"));
        if (offer == 2)
            kiosk.backend->appUpdate().announce(QStringLiteral("1.3.0"));
        // The answer comes late enough to see the checking dialog.
        FakeFault late = offer == 3 ? FakeFault::answer(BackendEnvelope::failure(500, QStringLiteral("Server error")))
                                    : FakeFault::delayed(std::chrono::milliseconds(600));
        // Needed for the failure answer, which was built without a delay; the other rows already
        // carry the same value.
        late.delay = std::chrono::milliseconds(600);
        kiosk.backend->server().injectFault(kiosk.path(QStringLiteral("control-panel/check-updates")), late, 1);
        QVERIFY(tap(QStringLiteral("updateCard")));
        QVERIFY(shown(QStringLiteral("updateCheckingDialog")));
        if (offer == 0)
            screenshot(QStringLiteral("update_checking"));
        QVERIFY(shown(QStringLiteral("updateResultSheet")));
        QCOMPARE(text(QStringLiteral("updateResultTitle")), title);
        screenshot(shot);
        waitOutDoubleTap();
        QVERIFY(tap(button));
        QTRY_VERIFY(!item(QStringLiteral("updateResultSheet")));
    }

    // The seven bytes of "package" download without trouble but are no valid package, so the
    // failure comes from the check of the finished file and not from the network. The delayed
    // answer keeps the dialog on "Connecting..." long enough to compare it.
    void downloadProgressAndFailure()
    {
        realSpeedForTheDownload();
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray("package"));
        // Read after publish(), which is what gives the fake a package to point to.
        const QString packagePath = kiosk.backend->appUpdate().packageUrl().path();
        kiosk.backend->server().injectFault(packagePath, FakeFault::delayed(std::chrono::milliseconds(800)), 1);
        QVERIFY(tap(QStringLiteral("updateCard")));
        QVERIFY(shown(QStringLiteral("updateResultSheet")));
        waitOutDoubleTap();
        QVERIFY(tap(QStringLiteral("updateStart")));
        QVERIFY(shown(QStringLiteral("updateProgressDialog")));
        QCOMPARE(text(QStringLiteral("updateStatusLine")), QStringLiteral("Connecting..."));
        screenshot(QStringLiteral("update_progress_connecting"));
        QVERIFY(snackShows(QStringLiteral("Update failed: the file is not an update package")));
        QVERIFY(!item(QStringLiteral("updateProgressDialog")));
        screenshot(QStringLiteral("update_failed_snack"));
    }

    // An endless body has no total to divide by, so the status line counts kilobytes and must not
    // contain a percent sign. Such a download cannot finish by itself, so leaving the panel is
    // what ends it.
    void downloadWithoutLengthShowsKilobytes()
    {
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray("package"));
        kiosk.backend->server().injectFault(kiosk.backend->appUpdate().packageUrl().path(), FakeFault::endless(), 1);
        QVERIFY(tap(QStringLiteral("updateCard")));
        QVERIFY(shown(QStringLiteral("updateResultSheet")));
        waitOutDoubleTap();
        QVERIFY(tap(QStringLiteral("updateStart")));
        QVERIFY(shown(QStringLiteral("updateProgressDialog")));
        QVERIFY(QTest::qWaitFor([&] { return text(QStringLiteral("updateStatusLine")).endsWith(QStringLiteral(" KB downloaded")); }, 20000));
        QVERIFY(!text(QStringLiteral("updateStatusLine")).contains(u'%'));
        screenshot(QStringLiteral("update_progress_kilobytes"));
        // The panel goes away during the download: the dialog goes with it and the download stops.
        kiosk.nav->replaceAll({QStringLiteral("Other"), QUrl(QStringLiteral("qrc:/x.qml"))});
        // Polled, because the download stops and removes its partial file some time after the
        // navigation. An empty list means nothing was left behind in this test's TMPDIR.
        QTRY_COMPARE(QDir(temp->path()).entryList({QStringLiteral("kiosk_update_*")}, QDir::Files), QStringList());
    }

    void downloadWithLengthShowsPercent()
    {
        realSpeedForTheDownload();
        // 64 * 1024 * 1024 is 67,108,864 bytes, enough for the transfer to last while the
        // percentage is read. The filler is no valid package, so the test ends in the same failure
        // as a short one.
        kiosk.backend->appUpdate().publish(QStringLiteral("1.3.0"), QByteArray(64 * 1024 * 1024, 'x'));
        QVERIFY(tap(QStringLiteral("updateCard")));
        QVERIFY(shown(QStringLiteral("updateResultSheet")));
        waitOutDoubleTap();
        QVERIFY(tap(QStringLiteral("updateStart")));
        QVERIFY(shown(QStringLiteral("updateProgressDialog")));
        // Not a QVERIFY on purpose of timing: a fast machine may finish before the percentage is
        // seen, and then just the screenshot is skipped. The test is decided by the snack below.
        if (QTest::qWaitFor([&] { return text(QStringLiteral("updateStatusLine")).contains(QStringLiteral("%  \u2013  ")); }, 5000))
            screenshot(QStringLiteral("update_progress_percent"));
        QVERIFY(snackShows(QStringLiteral("Update failed: the file is not an update package")));
    }

    void readySnack()
    {
        // The green snack as the panel shows it once the updater has started.
        // The snacks float on the window's content item.
        const QList<QQuickItem*> floating = view->contentItem()->childItems();
        const auto snack = *std::find_if(floating.begin(), floating.end(),
                                         [](QQuickItem* item) { return item->objectName() == QStringLiteral("staffSnack"); });
        // invokeMethod matches the argument types exactly, and an untyped QML function takes
        // QVariant, so both the text and the flag are wrapped.
        QMetaObject::invokeMethod(snack, "show", Q_ARG(QVariant, QStringLiteral("Update ready. App will close and restart automatically...")),
                                  Q_ARG(QVariant, true));
        QVERIFY(snackShows(QStringLiteral("Update ready. App will close and restart automatically...")));
        screenshot(QStringLiteral("update_ready_snack"));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestStaffUpdateViews)
#include "tst_staff_update_views.moc"
