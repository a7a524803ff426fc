#include "ui/media/media_player.h"
#include "ui/media/mpv_library.h"
#include "ui/media/video_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <atomic>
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

// libmpv is loaded by the start-up check, which lets it go, and by the first video, for the process's
// life: each load leaks what its libraries allocate as they start.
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

    // The start-up check, on a worker that ends after the check's hold has gone.
    static bool runStartUpCheck()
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
        return check->wait(20000) && checked;
    }

    // Everything handed to the closing worker so far has run: a player's hold has gone.
    static bool closingDone()
    {
        auto done = std::make_shared<std::atomic<bool>>(false);
        MpvLibrary::closeInBackground([done] { *done = true; });
        return QTest::qWaitFor([&] { return done->load(); }, 10000);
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

    // A kiosk whose screensaver is a picture orders without libmpv's libraries.
    void theStartUpCheckLeavesNothingLoaded()
    {
        QVERIFY(runStartUpCheck());
        QVERIFY(!mpvLoaded());
    }

    void theLibraryStaysForTheNextVideo_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("the player goes while the view shows it") << Ending([](auto& player, auto&) { player.reset(); });
        QTest::newRow("the view goes, then the player") << Ending([](auto& player, auto& view) {
            view.reset();
            player.reset();
        });
    }

    void theLibraryStaysForTheNextVideo()
    {
        QFETCH(Ending, ending);
        auto player = std::make_unique<MediaPlayer>();
        std::unique_ptr<VideoView> view = showOnWindow(player.get());
        QVERIFY(plays(*player, *view));

        ending(player, view);
        QTRY_COMPARE_WITH_TIMEOUT(mpvThreads(), QStringList(), 10000);
        QVERIFY(closingDone());
        QVERIFY(mpvLoaded());
        // Nor does a later start-up check let it go.
        QVERIFY(runStartUpCheck());
        QVERIFY(closingDone());
        QVERIFY(mpvLoaded());

        player = std::make_unique<MediaPlayer>();
        if (!view)
            view = showOnWindow(player.get());
        view->setPlayer(player.get());
        QVERIFY(plays(*player, *view));
    }

    // A stopped player opens again on the same handle. Closing runs on a worker: a new player (a
    // new home screen's) plays while the last one closes.
    void aVideoStartedWhileTheLastClosesPlays()
    {
        auto player = std::make_unique<MediaPlayer>();
        std::unique_ptr<VideoView> view = showOnWindow(player.get());
        QVERIFY(plays(*player, *view));
        const mpv_handle* handle = player->handle();
        player->stop();
        QVERIFY(plays(*player, *view));
        QCOMPARE(player->handle(), handle);
        player = std::make_unique<MediaPlayer>();
        view->setPlayer(player.get());
        QVERIFY(plays(*player, *view));
        player.reset();
        QTRY_COMPARE_WITH_TIMEOUT(mpvThreads(), QStringList(), 10000);
        QVERIFY(closingDone());
        QVERIFY(mpvLoaded());
    }
};

QTEST_MAIN(TestMediaPlayer)
#include "tst_media_player.moc"
