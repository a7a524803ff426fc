// What one screensaver visit costs in memory when many follow one another, as on a kiosk that
// serves customers all day (the figures: visit_figures.h). Each way runs in a process of its own
// (this program runs itself as a child per way, and the whole kiosk's child), drawing offscreen:
// - the whole kiosk: the video on the idle home screen, a touch, then a customer to the menu and
//   back home;
// - the home screen's screensaver alone: the video until three frames are drawn, then the touch
//   that stops it, with its player stopped and opened again as the kiosk runs it, or made anew with
//   its view each visit (a new home screen's);
// - libmpv loaded, started and unloaded each visit, as the start-up check does: what each visit
//   cost on top while the last player let go of the library.
#include "support/bench_environment.h"
#include "visit_figures.h"

#include "core/config/kiosk_config.h"
#include "features/screensaver/screensaver.h"
#include "features/screensaver/screensaver_cache.h"
#include "ui/media/media_player.h"
#include "ui/media/mpv_library.h"
#include "ui/media/video_view.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

const QString kUrl = QStringLiteral("https://shop.example/screensaver.mp4");
constexpr int kLabelWidth = 44;

struct Way
{
    const char* name;  // empty: the whole kiosk's own program
    const char* label;
};

const Way kWays[] = {
    {"", "whole kiosk, a customer each visit"},
    {"kiosk", "screensaver, its player opened again"},
    {"new-home", "screensaver, a new home screen each visit"},
    {"reload", "libmpv loaded and unloaded each visit"},
};

// Everything handed to libmpv's closing worker so far has run.
bool closingDone()
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    MpvLibrary::closeInBackground([done] { *done = true; });
    return QTest::qWaitFor([&] { return done->load(); }, 10000);
}

// The idle home screen's screensaver with its video view on a window.
class HomeScreen
{
public:
    explicit HomeScreen(QQuickWindow& window)
        : m_screensaver(Screensaver::Host{.isOnTop = [] { return true; },
                                          .isWaitingForMenu = [] { return false; },
                                          .isLandscape = [] { return false; },
                                          .monotonicMs = [] { return qint64(0); }})
    {
        m_view.setParentItem(window.contentItem());
        m_view.setSize(window.size());
        QObject::connect(&m_screensaver, &Screensaver::changed, &m_view,
                         [this] { m_view.setPlayer(m_screensaver.player()); });
    }

    bool visit()
    {
        const int before = m_view.framesShown();
        m_screensaver._activateScreensaver();
        const bool shown = QTest::qWaitFor([&] { return m_view.framesShown() >= before + 3; }, 20000);
        m_screensaver._resetInactivityTimer();
        return shown;
    }

private:
    Screensaver m_screensaver;
    VideoView m_view;
};

bool visitWith(const QByteArray& way, QQuickWindow& window, std::unique_ptr<HomeScreen>& kept)
{
    if (way == "reload") {
        MediaPlayer::initialize();
        return true;
    }
    if (way == "kiosk") {
        if (!kept)
            kept = std::make_unique<HomeScreen>(window);
        const bool shown = kept->visit();
        // libmpv ends the stopped video on its own threads.
        QTest::qWait(300);
        return shown;
    }
    auto home = std::make_unique<HomeScreen>(window);
    const bool shown = home->visit();
    home.reset();
    return shown && closingDone();
}

// The cached copy of the video is in place, so nothing is downloaded.
int runVisits(const QByteArray& way)
{
    QTemporaryDir userHome;
    qputenv("HOME", userHome.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", userHome.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", userHome.path().toUtf8());
    const QString documents = userHome.filePath(QStringLiteral("Documents"));
    const QString video = qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store/pictures/branding/screensaver.mp4");
    if (!QDir().mkpath(documents) || !QFile::copy(video, screensaver_cache::fileFor(documents, kUrl))) {
        std::fprintf(stderr, "the demo video could not be put in the cache\n");
        return 1;
    }
    KioskConfig::initialize({{"kiosk", {{"status", 1}, {"screensavers", {{"portrait", kUrl.toStdString()}}}}}});
    MediaPlayer::useNumericLocale();
    QQuickWindow window;
    window.resize(1080, 1920);
    window.show();

    std::unique_ptr<HomeScreen> kept;
    VisitFigures figures;
    for (int visit = 0; visit < VisitFigures::warmUp + VisitFigures::measured; ++visit) {
        if (!visitWith(way, window, kept)) {
            std::fprintf(stderr, "visit %d did not show the video\n", visit + 1);
            return 1;
        }
        figures.visited(visit);
    }
    figures.print();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    useBenchEnvironment(KIOSK_BIN_DIR_DEFAULT, KIOSK_SOURCE_DIR_DEFAULT);
    // No desktop session's screensaver is asked to keep a display awake.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (argc == 3 && qstrcmp(argv[1], "--visits") == 0) {
        QGuiApplication app(argc, argv);
        return runVisits(argv[2]);
    }

    QCoreApplication app(argc, argv);
    const QString kioskChild = QFileInfo(QCoreApplication::applicationFilePath()).dir().filePath(QStringLiteral("bench_screensaver_kiosk"));
    VisitFigures::printHeading(kLabelWidth);
    int failed = 0;
    for (const Way& way : kWays) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (*way.name)
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--visits"), QString::fromLatin1(way.name)});
        else
            child.start(kioskChild);
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::printf("%-*s failed\n", kLabelWidth, way.label);
            ++failed;
            continue;
        }
        std::printf("%-*s %s", kLabelWidth, way.label, child.readAllStandardOutput().constData());
        std::fflush(stdout);
    }
    return failed;
}
