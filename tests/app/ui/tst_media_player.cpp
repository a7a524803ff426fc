#include "ui/media/media_player.h"
#include "ui/media/video_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>

namespace {

// Whether libmpv is mapped into this process now.
bool mpvLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libmpv.so");
}

// libmpv's threads by name ("mpv/core", "mpv/lua script (...)", ...).
QStringList mpvThreads()
{
    QStringList names;
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(task.filePath() + QStringLiteral("/comm"));
        if (name.open(QIODevice::ReadOnly)) {
            const QString thread = QString::fromUtf8(name.readAll()).trimmed();
            if (thread.startsWith(QLatin1String("mpv/")))
                names.append(thread);
        }
    }
    return names;
}

QString shortVideo()
{
    return qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store/pictures/branding/screensaver.mp4");
}

// How the last user of a playing video lets go of it.
using Ending = std::function<void(std::unique_ptr<MediaPlayer>&, std::unique_ptr<VideoView>&)>;

}  // namespace

Q_DECLARE_METATYPE(Ending)

// libmpv is loaded while a video plays or the start-up check runs, and leaves with its last user.
class TestMediaPlayer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQuickWindow> window;

    // A view on the window showing the player's picture.
    std::unique_ptr<VideoView> showOnWindow(MediaPlayer* player)
    {
        auto view = std::make_unique<VideoView>();
        view->setParentItem(window->contentItem());
        view->setSize(window->size());
        view->setPlayer(player);
        return view;
    }

    // Plays the short video until the view has shown a few frames of it. No script runs beside
    // it: scripts leave on detached threads, which could still be in the library as it goes.
    static bool plays(MediaPlayer& player, VideoView& view)
    {
        const int before = view.framesShown();
        player.setLoop();
        player.setVolume(0);
        player.open(shortVideo());
        return QTest::qWaitFor([&] { return view.framesShown() >= before + 3; }, 20000)
            && mpvThreads().filter(QStringLiteral("script")).isEmpty();
    }

private slots:
    void initTestCase()
    {
        MediaPlayer::useNumericLocale();
        window = std::make_unique<QQuickWindow>();
        window->resize(320, 240);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!mpvLoaded());
    }

    // The check runs on a worker that ends after the library has gone.
    void theStartUpCheckLeavesNothingLoaded()
    {
        bool checked = false;
        std::unique_ptr<QThread> check(QThread::create([&] {
            try {
                MediaPlayer::initialize();
                checked = true;
            } catch (const std::exception& e) {
                qWarning() << e.what();
            }
        }));
        check->start();
        QVERIFY(check->wait(20000));
        QVERIFY(checked);
        QVERIFY(!mpvLoaded());
    }

    void thePlayerHoldsTheLibraryWhileItPlays_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("the player lets go") << Ending([](auto& player, auto&) { player->release(); });
        QTest::newRow("the player goes while the view shows it") << Ending([](auto& player, auto&) { player.reset(); });
        QTest::newRow("the view goes, then the player lets go") << Ending([](auto& player, auto& view) {
            view.reset();
            player->release();
        });
    }

    void thePlayerHoldsTheLibraryWhileItPlays()
    {
        QFETCH(Ending, ending);
        auto player = std::make_unique<MediaPlayer>();
        std::unique_ptr<VideoView> view = showOnWindow(player.get());
        QVERIFY(!mpvLoaded());
        QVERIFY(plays(*player, *view));
        QVERIFY(mpvLoaded());

        ending(player, view);
        QTRY_VERIFY_WITH_TIMEOUT(!mpvLoaded(), 10000);
        QCOMPARE(mpvThreads(), QStringList());

        // The next video loads it again and plays.
        if (!player)
            player = std::make_unique<MediaPlayer>();
        if (!view)
            view = showOnWindow(player.get());
        view->setPlayer(player.get());
        QVERIFY(plays(*player, *view));
        player.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!mpvLoaded(), 10000);
    }

    // A stopped player keeps the library for its next video. Closing runs on a worker: a video
    // started before the last player has closed plays.
    void aVideoStartedWhileTheLastClosesPlays()
    {
        MediaPlayer player;
        std::unique_ptr<VideoView> view = showOnWindow(&player);
        QVERIFY(plays(player, *view));
        player.stop();
        QVERIFY(plays(player, *view));
        player.release();
        QVERIFY(plays(player, *view));
        player.release();
        QTRY_VERIFY_WITH_TIMEOUT(!mpvLoaded(), 10000);
    }
};

QTEST_MAIN(TestMediaPlayer)
#include "tst_media_player.moc"
