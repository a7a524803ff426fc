#include "core/config/kiosk_config.h"
#include "features/screensaver/screensaver.h"
#include "ui/media_player.h"

#include <QtTest>

using namespace std::chrono_literals;

// The home screen's idle count and the choice of what the screensaver shows. The ticker is driven
// one tick at a time against a clock of its own.
class TestScreensaver : public QObject
{
    Q_OBJECT

    bool m_onTop = true;
    bool m_waitingForMenu = false;
    bool m_landscape = false;
    qint64 m_nowMs = 0;

    Screensaver::Host host()
    {
        return {.isOnTop = [this] { return m_onTop; },
                .isWaitingForMenu = [this] { return m_waitingForMenu; },
                .isLandscape = [this] { return m_landscape; },
                .monotonicMs = [this] { return m_nowMs; }};
    }

    static void configure(const char* portrait, const char* landscape)
    {
        Json screensavers = Json::object();
        screensavers["portrait"] = portrait ? Json(portrait) : Json();
        screensavers["landscape"] = landscape ? Json(landscape) : Json();
        KioskConfig::initialize({{"kiosk", {{"status", 1}, {"screensavers", screensavers}}}});
    }

    void tickAt(Screensaver& screensaver, std::chrono::seconds sinceStart)
    {
        m_nowMs = std::chrono::milliseconds(sinceStart).count();
        screensaver.tick();
    }

private slots:
    void init()
    {
        m_onTop = true;
        m_waitingForMenu = false;
        m_landscape = false;
        m_nowMs = 0;
        configure("https://shop.example/idle.png", nullptr);
    }

    void startsAfterThirtySecondsWithoutATouch()
    {
        Screensaver screensaver(host());
        tickAt(screensaver, 29s);
        QVERIFY(!screensaver.active());
        tickAt(screensaver, 30s);
        QVERIFY(screensaver.active());
        QVERIFY(screensaver.isImage());
        QCOMPARE(screensaver.url(), QStringLiteral("https://shop.example/idle.png"));
    }

    void aRouteAboveHoldsTheCount()
    {
        Screensaver screensaver(host());
        m_onTop = false;
        tickAt(screensaver, 300s);
        QVERIFY(!screensaver.active());
        m_onTop = true;
        tickAt(screensaver, 329s);
        QVERIFY(!screensaver.active());
        tickAt(screensaver, 330s);
        QVERIFY(screensaver.active());
    }

    // The customer orders without libmpv: a stopped video keeps its player while the home screen
    // shows, and the player lets go of the library once a route lies above it.
    void aRouteAboveLetsGoOfTheVideo()
    {
        Screensaver screensaver(host());
        screensaver.play(qEnvironmentVariable("KIOSK_SOURCE_DIR")
                         + QStringLiteral("/tools/demo-store/pictures/branding/screensaver.mp4"));
        QVERIFY(screensaver.player()->handle());
        screensaver._resetInactivityTimer();
        tickAt(screensaver, 10s);
        QVERIFY(screensaver.player()->handle());
        m_onTop = false;
        tickAt(screensaver, 11s);
        QVERIFY(!screensaver.player()->handle());
    }

    void restsWhileWaitingForTheMenu()
    {
        Screensaver screensaver(host());
        m_waitingForMenu = true;
        tickAt(screensaver, 60s);
        QVERIFY(!screensaver.active());
    }

    void aTouchOnlyEndsItThroughItsLayer()
    {
        Screensaver screensaver(host());
        tickAt(screensaver, 30s);
        QVERIFY(screensaver.active());
        // The window's touch reaches the layer, which ends the screensaver; the touch itself does not.
        screensaver.notePointerActivity();
        QVERIFY(screensaver.active());
        screensaver._resetInactivityTimer();
        QVERIFY(!screensaver.active());
        tickAt(screensaver, 59s);
        QVERIFY(!screensaver.active());
        tickAt(screensaver, 60s);
        QVERIFY(screensaver.active());
    }

    void aNewUrlEndsTheScreensaver()
    {
        Screensaver screensaver(host());
        tickAt(screensaver, 30s);
        configure("https://shop.example/other.jpg", nullptr);
        QVERIFY(!screensaver.active());
    }

    void choosesByOrientation_data()
    {
        QTest::addColumn<bool>("landscape");
        QTest::addColumn<QString>("portrait");
        QTest::addColumn<QString>("landscapeUrl");
        QTest::addColumn<QString>("shown");
        QTest::newRow("portrait screen, both") << false << "https://s/p.png" << "https://s/l.png" << "https://s/p.png";
        QTest::newRow("portrait screen, landscape only") << false << "" << "https://s/l.png" << "https://s/l.png";
        QTest::newRow("landscape screen, both") << true << "https://s/p.png" << "https://s/l.png" << "https://s/l.png";
        QTest::newRow("landscape screen, portrait only") << true << "https://s/p.png" << "" << "https://s/p.png";
        QTest::newRow("nothing configured") << false << "" << "" << "";
    }

    void choosesByOrientation()
    {
        QFETCH(bool, landscape);
        QFETCH(QString, portrait);
        QFETCH(QString, landscapeUrl);
        QFETCH(QString, shown);
        const QByteArray p = portrait.toUtf8();
        const QByteArray l = landscapeUrl.toUtf8();
        configure(portrait.isEmpty() ? nullptr : p.constData(), landscapeUrl.isEmpty() ? nullptr : l.constData());
        m_landscape = landscape;
        Screensaver screensaver(host());
        tickAt(screensaver, 30s);
        QCOMPARE(screensaver.active(), !shown.isEmpty());
        QCOMPARE(screensaver.url(), shown);
    }

    void tellsPicturesFromVideos_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("picture");
        QTest::newRow("png") << "https://s/a.png" << true;
        QTest::newRow("capitals") << "https://s/A.JPEG" << true;
        QTest::newRow("webp") << "https://s/a.webp" << true;
        QTest::newRow("gif") << "https://s/a.gif" << true;
        QTest::newRow("mp4") << "https://s/a.mp4" << false;
        QTest::newRow("a picture with a query is taken for a video") << "https://s/a.png?v=2" << false;
    }

    void tellsPicturesFromVideos()
    {
        QFETCH(QString, url);
        QFETCH(bool, picture);
        QCOMPARE(Screensaver::isPictureUrl(url), picture);
    }
};

QTEST_GUILESS_MAIN(TestScreensaver)
#include "tst_screensaver.moc"
