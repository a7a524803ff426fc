#include "core/config/kiosk_config.h"
#include "features/screensaver/screensaver.h"
#include "features/screensaver/screensaver_cache.h"
#include "platform/display_wake.h"
#include "ui/media/media_player.h"

#include "fake_http_server.h"
#include "fake_session_screensaver.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString kVideo = QStringLiteral("/tools/demo-store/pictures/branding/screensaver.mp4");

}  // namespace

// The home screen's idle count, the choice of what the screensaver shows, a video that cannot play,
// and the display kept awake while a video plays. The ticker is driven one tick at a time against a
// clock of its own; the documents folder is a fresh one, the desktop session's bus a fake one.
class TestScreensaver : public QObject
{
    Q_OBJECT

    bool m_onTop = true;
    bool m_waitingForMenu = false;
    bool m_landscape = false;
    qint64 m_nowMs = 0;
    QTemporaryDir m_home;
    FakeHttpServer m_server;
    FakeSessionScreensaver m_session;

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

    QString documents() const { return m_home.filePath(QStringLiteral("Documents")); }
    QStringList cachedFiles() const { return QDir(documents()).entryList(QDir::Files); }
    int requestsFor(const QString& path) const
    {
        int count = 0;
        for (const FakeHttpRequest& request : m_server.journal())
            count += request.path == path;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        QVERIFY(QDir().mkpath(documents()));
        QVERIFY(m_server.listen());
        m_server.route("GET", QStringLiteral("/media/"), [](const FakeHttpRequest& request) {
            if (request.path.endsWith(QLatin1String("missing.mp4")))
                return FakeHttpReply{404, "text/plain", "Not Found"};
            return FakeHttpReply{200, "text/html", "<html><body>Maintenance</body></html>"};
        });
        QVERIFY(m_session.start());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_session.address().toUtf8());
    }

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

    // The player is made at the first video and kept for the home screen's life: a route above
    // leaves it stopped, and the next video opens on it again.
    void aRouteAboveKeepsTheStoppedPlayer()
    {
        Screensaver screensaver(host());
        const QString video = qEnvironmentVariable("KIOSK_SOURCE_DIR") + kVideo;
        screensaver.play(video);
        MediaPlayer* player = screensaver.player();
        const mpv_handle* handle = player->handle();
        QVERIFY(handle);
        screensaver._resetInactivityTimer();
        m_onTop = false;
        tickAt(screensaver, 11s);
        QCOMPARE(screensaver.player(), player);
        QCOMPARE(player->handle(), handle);
        m_onTop = true;
        screensaver.play(video);
        QCOMPARE(screensaver.player(), player);
        QCOMPARE(player->handle(), handle);
    }

    // A fault mended here: a video that could not play left a black screen at every idle period,
    // a bad copy was played for ever, and a player that could not start was tried every second.
    void aBrokenVideoShowsTheHomeScreenAndWaitsToBeTriedAgain_data()
    {
        QTest::addColumn<QString>("path");  // on the fake server; empty: an address that refuses
        QTest::newRow("a body that is not a video") << QStringLiteral("/media/page.mp4");
        QTest::newRow("a missing file") << QStringLiteral("/media/missing.mp4");
        QTest::newRow("a refused address") << QString();
    }

    void aBrokenVideoShowsTheHomeScreenAndWaitsToBeTriedAgain()
    {
        QFETCH(QString, path);
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString url = path.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/idle.mp4").arg(closed.serverPort())
                                           : m_server.origin().toString() + path;
        closed.close();
        const QByteArray utf8 = url.toUtf8();
        configure(utf8.constData(), nullptr);
        m_server.clearJournal();
        Screensaver screensaver(host());

        // Tried at 30 s, again a minute after it failed, then two minutes after the second failure.
        const std::chrono::seconds tries[] = {30s, 90s, 210s};
        for (int attempt = 0; attempt < 3; ++attempt) {
            tickAt(screensaver, tries[attempt] - 1s);
            QVERIFY(!screensaver.m_preparing);
            tickAt(screensaver, tries[attempt]);
            QVERIFY2(screensaver.m_preparing || screensaver.active(), "tried again");
            QTRY_COMPARE(screensaver.m_videoRetries.value(url).failures, attempt + 1);
            QVERIFY(!screensaver.active());
            QVERIFY(!screensaver.m_preparing);
            QVERIFY(cachedFiles().isEmpty());
            QTRY_COMPARE(m_session.held(), 0);
        }
        if (!path.isEmpty())
            QCOMPARE(requestsFor(path) > 0, true);
    }

    void theDisplayStaysAwakeWhileTheVideoShows()
    {
        Screensaver screensaver(host());
        screensaver.play(qEnvironmentVariable("KIOSK_SOURCE_DIR") + kVideo);
        QVERIFY(screensaver.m_keepsDisplayAwake);
        screensaver._resetInactivityTimer();
        QVERIFY(!screensaver.m_keepsDisplayAwake);
        // A picture leaves the display to the system.
        tickAt(screensaver, 30s);
        QVERIFY(screensaver.active() && screensaver.isImage());
        QVERIFY(!screensaver.m_keepsDisplayAwake);
    }

    // The session's screensaver holds the display while the kiosk asks it to, and no longer.
    void theSessionHoldsTheDisplayAwakeUntilLetGo()
    {
        DisplayWake::keepAwake();
        QTRY_COMPARE(m_session.held(), 1);
        DisplayWake::keepAwake();
        DisplayWake::allowSleep();
        QTRY_COMPARE(m_session.held(), 0);
    }

    // Asked and let go before the session answers: the session holds nothing once both are done.
    void aWakeLetGoBeforeTheSessionAnswersHoldsNothing()
    {
        const int calls = m_session.calls();
        DisplayWake::keepAwake();
        DisplayWake::allowSleep();
        QTRY_COMPARE(m_session.calls(), calls + 2);
        QCOMPARE(m_session.held(), 0);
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
