/*
 * Shows the root view offscreen and checks how the offline overlay, the online notice and the
 * error bar take or pass on touches. A test screen reports where its logo lies, and the overlay
 * lays a press target over that place so that a long press still works while offline. The view is
 * built once and shared by the tests. Counters record calls to the home restart and staff entry
 * hooks, while the screen counts its own taps and long presses.
 */
#include "core/config/kiosk_config.h"
#include "kiosk_time.h"
#include "shell/navigator.h"
#include "core/base/clock.h"
#include "shell/error_handler.h"
#include "shell/logo_touch_reporter.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include "touch_view.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// Declared outside the unnamed namespace: inside it, this would name a different function, local
// to this file, and the link would fail.
void qml_register_types_Kiosk();

namespace {

const QPoint kOnBarrier(270, 300);
// The middle of kLogoRect, which spans 40 to 240 across and 60 to 160 down. kOnBarrier lies below
// it, so the two points reach different targets.
const QPoint kOnLogo(140, 110);
const QRectF kLogoRect(40, 60, 200, 100);

// Needs KIOSK_SOURCE_DIR in the environment, as the views are read from the source tree.
QUrl testView(const QString& file)
{
    return QUrl::fromLocalFile(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tests/app/shell/") + file);
}

Navigator::Route logoScreen(bool withAction)
{
    Navigator::Route route;
    route.name = QStringLiteral("Home Screen");
    route.source = testView(QStringLiteral("LogoScreen.qml"));
    route.properties = {{QStringLiteral("withAction"), withAction}};
    return route;
}

}  // namespace

// The root view with its overlay layer, offscreen, driven by touches and mouse presses.
class TestOfflineOverlay : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> root;
    std::unique_ptr<QQuickView> view;
    int homeRestarts = 0;
    int staffEntries = 0;

    // Routes are loaded items, found through the visual tree rather than the object tree.
    static QQuickItem* find(QQuickItem* under, const QString& name)
    {
        // The starting item itself can match; otherwise the search goes depth first and returns
        // the first match. The starting item must not be null.
        if (under->objectName() == name)
            return under;
        for (QQuickItem* child : under->childItems()) {
            if (QQuickItem* found = find(child, name))
                return found;
        }
        return nullptr;
    }

    template <typename T = QQuickItem>
    T* item(const QString& name) const
    {
        // Gives null both when no item has the name and when the item is not of type T.
        return qobject_cast<T*>(find(view->rootObject(), name));
    }

    QQuickItem* screen() const { return item(QStringLiteral("logoScreen")); }

    void showLogoScreen(bool withAction)
    {
        // The published rectangle is cleared first. Otherwise one left by the previous test would
        // satisfy the last wait before the new screen had reported its own.
        ErrorHandler::publishLogo({}, {});
        Navigator::instance()->replaceAll(logoScreen(withAction));
        QTRY_VERIFY(screen());
        QTRY_COMPARE(ErrorHandler::logoRect(), kLogoRect);
    }

    void goOffline()
    {
        KioskConfig::setInternetOffline(true);
        ErrorHandler::showOfflinePopup(Navigator::instance());
        QTRY_VERIFY(item(QStringLiteral("offlineOverlay"))->isVisible());
    }

    // Holds for 800 ms of kiosk time, past the 500 ms that make a long press. A mouse press is
    // used here, where tap() sends a touch.
    void longPress(const QPoint& at)
    {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, at);
        waitKioskTime(800ms);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at);
    }

    void tap(const QPoint& at) { touch_view::tapAt(view.get(), at); }

private slots:
    void initTestCase()
    {
        root = std::make_unique<QTemporaryDir>();
        qputenv("PUBLIC", root->path().toUtf8());
        qml_register_types_Kiosk();
        // The 500 ms long press takes 50 ms, the 4 s notice 400 ms.
        Clock::setTimeScale(10);
        view = touch_view::showRootView({540, 960});
        QVERIFY(view);
        ErrorHandler::setHomeResetIdle([this] { ++homeRestarts; });
        ErrorHandler::setStaffEntry([this](QObject* context) {
            // The context must be the navigator that goOffline() handed to the popup. On a
            // mismatch the macro leaves this function, so the entry is not counted either.
            QCOMPARE(context, Navigator::instance());
            ++staffEntries;
        });
    }

    void init()
    {
        homeRestarts = 0;
        staffEntries = 0;
    }

    void cleanup()
    {
        // The overlay is hidden before the next test, whose taps on the bare screen would
        // otherwise land on the barrier.
        ErrorHandler::hideOfflinePopup();
        KioskConfig::setInternetOffline(false);
    }

    void cleanupTestCase()
    {
        view.reset();
        Clock::reset();
    }

    // The same tap is made before and after going offline. The first reaches the screen; the
    // second leaves its count at 1 and restarts the home idle count instead.
    void overlayCoversTheScreenAndSwallowsTaps()
    {
        showLogoScreen(true);
        tap(kOnBarrier);
        QCOMPARE(screen()->property("taps").toInt(), 1);

        goOffline();
        QVERIFY(item(QStringLiteral("offlinePanel"))->isVisible());
        tap(kOnBarrier);
        QCOMPARE(screen()->property("taps").toInt(), 1);
        QCOMPARE(homeRestarts, 1);
    }

    void longPressOnTheLogoRunsItsAction()
    {
        showLogoScreen(true);
        goOffline();
        QQuickItem* target = item(QStringLiteral("offlineLogoTarget"));
        QVERIFY(target->isVisible());
        // The target has to cover the logo exactly in scene coordinates, so that a press on the
        // visible logo hits it and a press beside it goes to the barrier.
        QCOMPARE(target->mapRectToScene(QRectF(0, 0, target->width(), target->height())), kLogoRect);
        longPress(kOnLogo);
        // The three counters show that the press had a single effect: the screen's own action ran,
        // the staff entry is only the fallback, and the barrier saw nothing.
        QCOMPARE(screen()->property("longPresses").toInt(), 1);
        QCOMPARE(staffEntries, 0);
        QCOMPARE(homeRestarts, 0);
    }

    void logoWithoutActionOpensTheStaffEntry()
    {
        showLogoScreen(false);
        goOffline();
        longPress(kOnLogo);
        QCOMPARE(staffEntries, 1);
        QCOMPARE(screen()->property("longPresses").toInt(), 0);
    }

    // With an empty rectangle there is no logo target, so a press on the same point falls to the
    // barrier, which restarts the home idle count and opens nothing.
    void withoutPublishedLogoTheBarrierTakesThePress()
    {
        showLogoScreen(true);
        // Past the reporter's first 1.5 s, it reports only on changes.
        waitKioskTime(2s);
        // Clearing must come after the wait above. During the reporter's first 1.5 s it would
        // publish the rectangle again and bring the target back.
        ErrorHandler::publishLogo({}, {});
        goOffline();
        QTRY_VERIFY(!item(QStringLiteral("offlineLogoTarget"))->isVisible());
        longPress(kOnLogo);
        QCOMPARE(screen()->property("longPresses").toInt(), 0);
        QCOMPARE(staffEntries, 0);
        QCOMPARE(homeRestarts, 1);
    }

    // A reporter publishes only while its own route is on top, so a screen under a sheet cannot
    // offer its logo to the overlay. Calling report() directly rules out that the rectangle stays
    // empty merely because no report was due.
    void reporterUnderTheTopRouteStaysSilent()
    {
        showLogoScreen(true);
        auto* reporter = item<LogoTouchReporter>(QStringLiteral("logoReporter"));
        Navigator::Route sheet;
        sheet.kind = Navigator::Kind::Sheet;
        sheet.source = testView(QStringLiteral("BlankSheet.qml"));
        QCoro::Task<QVariant> shown = Navigator::instance()->push(sheet);
        ErrorHandler::publishLogo({}, {});
        reporter->report();
        QCOMPARE(ErrorHandler::logoRect(), QRectF());
        // Back on top, it publishes again.
        Navigator::instance()->pop();
        QTRY_COMPARE(ErrorHandler::logoRect(), kLogoRect);
    }

    void backOnlineShowsTheNoticeForFourSeconds()
    {
        showLogoScreen(true);
        goOffline();
        KioskConfig::setInternetOffline(false);
        ErrorHandler::hideOfflinePopup();
        ErrorHandler::showOnlinePopup(Navigator::instance());
        QVERIFY(!item(QStringLiteral("offlineOverlay"))->isVisible());
        QQuickItem* notice = item(QStringLiteral("onlineNotice"));
        QTRY_VERIFY(notice->isVisible());
        QQuickItem* title = find(notice, QStringLiteral("statusPanelTitle"));
        QCOMPARE(title->property("text").toString(), QStringLiteral("Internet Connection Restored"));
        // Taps go through to the screen while the notice shows.
        tap(kOnBarrier);
        QCOMPARE(screen()->property("taps").toInt(), 1);
        QTRY_VERIFY(!notice->isVisible());
    }

    // The leading "Exception: " is stripped before the text is shown. The bar then has to hide by
    // itself, as nothing in the test closes it.
    void errorBarShowsTheText()
    {
        showLogoScreen(true);
        ErrorHandler::handleError(screen(), QStringLiteral("Exception: Printer offline"));
        QQuickItem* bar = item(QStringLiteral("errorBar"));
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(item(QStringLiteral("errorBarText"))->property("text").toString(), QStringLiteral("Printer offline"));
        QTRY_VERIFY(!bar->isVisible());
    }
};

QTEST_MAIN(TestOfflineOverlay)
#include "tst_offline_overlay.moc"
