// Time from process start to the first frame, over several fresh processes, offscreen: the kiosk's
// splash screen (and its home screen) against the fake backend with a stored session, beside a bare
// Qt Quick window measured in the same run, and with --peer the browser kiosk of the peer bench.
// The parent serves the backend and runs itself once per sample as a child that either starts the
// engine with data/app.so exactly as the host does, or shows the bare window, and reports the
// moments and the libraries mapped when the first frame was drawn.
#include "fake_backend.h"
#include "item_tree.h"
#include "support/peer_kiosk.h"
#include "support/session_folder.h"

#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <utility>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

// Milliseconds since this process started, from the kernel's record of its start.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();  // field 22 of the whole line
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = boot.tv_sec * 1000.0 + boot.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// Shared libraries mapped into this process.
int librariesMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && (line.endsWith(".so") || line.contains(".so.")))
            libraries.insert(line.mid(slash));
    }
    return int(libraries.size());
}

// Reports the moment the window's first frame was swapped, whatever runs after it.
void reportFirstFrame(QQuickWindow* window)
{
    auto reported = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [reported] {
        if (std::exchange(*reported, true))
            return;
        const double ms = msSinceProcessStart();
        std::printf("splash %.1f\nlibraries %d\n", ms, librariesMapped());
        std::fflush(stdout);
    }, Qt::DirectConnection);
}

// What a bare Qt Quick program costs on this machine: a white window of the kiosk's size.
int runBareChild(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.resize(1080, 1920);
    view.setColor(Qt::white);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent root(view.engine());
    root.setData("import QtQuick\nRectangle { color: \"white\" }", QUrl());
    view.setContent(QUrl(), &root, root.create());
    reportFirstFrame(&view);
    QObject::connect(&view, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    view.show();
    return app.exec();
}

int runChild(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    engine::EngineProject project;
    project.appLibraryPath = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("data/app.so")).toStdString();
    engine::ViewController controller(1080, 1920, project);
    if (!controller.engine())
        return 1;
    auto* window = static_cast<QQuickWindow*>(controller.view()->qtWindow());
    reportFirstFrame(window);
    QTimer homeWatch;
    QObject::connect(&homeWatch, &QTimer::timeout, [&] {
        if (!item_tree::visibleItem(window->contentItem(), QStringLiteral("route:Home Screen")))
            return;
        std::printf("home %.1f\n", msSinceProcessStart());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    homeWatch.start(2);
    controller.view()->showNormal();
    controller.forceRedraw();
    return app.exec();
}

// The child's session, sealed as the kiosk seals it, through the kiosk's own store.
bool storeSession(const Json& session)
{
    QProcess tool;
    tool.start(QStringLiteral(KIOSK_SESSION_TOOL),
               {QStringLiteral("write"), kioskSessionFolder(QCoreApplication::applicationFilePath())});
    tool.write(QByteArray::fromStdString(Json{{"session", session}}.dump()));
    tool.closeWriteChannel();
    return tool.waitForFinished(30000) && tool.exitCode() == 0;
}

struct Sample {
    double splash = 0;
    double home = 0;
    double libraries = 0;
};

std::optional<Sample> runOnce(const QProcessEnvironment& env, const QString& mode)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {mode});
    // The fake backend answers on this event loop while the child runs.
    loop.exec();
    if (child.state() != QProcess::NotRunning || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        std::fprintf(stderr, "run failed: %s\n", child.readAllStandardError().constData());
        return std::nullopt;
    }
    Sample sample;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        if (fields[0] == "splash")
            sample.splash = fields[1].toDouble();
        if (fields[0] == "home")
            sample.home = fields[1].toDouble();
        if (fields[0] == "libraries")
            sample.libraries = fields[1].toDouble();
    }
    return sample;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printFigures(const char* what, QList<double> values, const char* unit = "ms")
{
    std::sort(values.begin(), values.end());
    std::printf("%-52s over %d runs (%s): min %7.1f  median %7.1f  max %7.1f\n", what, int(values.size()), unit,
                values.first(), median(values), values.last());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--bare-child")
        return runBareChild(argc, argv);

    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const std::optional<QString> peerFolder =
        peer_kiosk::requested(arguments, QStringLiteral(KIOSK_PEER_BENCH_DIR));
    const int runs = std::max(1, arguments.value(0).toInt() > 0 ? arguments.value(0).toInt() : 5);
    QTemporaryDir home;
    qputenv("PUBLIC", home.filePath(QStringLiteral("public")).toUtf8());

    FakeBackend backend(DemoStore::load(QStringLiteral(KIOSK_DEMO_STORE_DIR)));
    if (!backend.listen()) {
        std::fprintf(stderr, "the fake backend could not listen\n");
        return 1;
    }
    Json data = {{"token", backend.activate(QStringLiteral("BENCH-DEVICE")).toStdString()}};
    data.update(backend.config());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("PUBLIC"), home.filePath(QStringLiteral("public")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("KIOSK_BACKEND_URL"), backend.origin().toString());

    QList<double> splash;
    QList<double> homeScreen;
    QList<double> libraries;
    QList<double> bare;
    QList<double> bareLibraries;
    // The kiosk and the bare window take turns, so both see the same load.
    for (int i = 0; i < runs; ++i) {
        // Each run starts from the session an enrolment leaves, as a kiosk starting in the morning.
        if (!storeSession({{"data", data}, {"device_id", "BENCH-DEVICE"}})) {
            std::fprintf(stderr, "the session could not be stored\n");
            return 1;
        }
        const std::optional<Sample> sample = runOnce(env, QStringLiteral("--child"));
        const std::optional<Sample> bareSample = runOnce(env, QStringLiteral("--bare-child"));
        if (!sample || !bareSample)
            return 1;
        splash << sample->splash;
        homeScreen << sample->home;
        libraries << sample->libraries;
        bare << bareSample->splash;
        bareLibraries << bareSample->libraries;
    }
    printFigures("kiosk: process start to the splash's first frame", splash);
    printFigures("bare Qt Quick window: process start to first frame", bare);
    std::printf("kiosk / bare Qt Quick window: %.2f (goal: at most 2)\n", median(splash) / median(bare));
    printFigures("kiosk: libraries mapped at the first frame", libraries, "count");
    printFigures("bare Qt Quick window: libraries mapped then", bareLibraries, "count");
    printFigures("kiosk: process start to the home screen", homeScreen);
    std::printf("  (the splash shows at least 2 800 ms)\n");

    if (peerFolder) {
        const peer_kiosk::Outcome peer = peer_kiosk::measure(*peerFolder, runs);
        if (!peer.figures) {
            std::printf("browser kiosk: absent, %s\n", qPrintable(peer.absence));
            return 0;
        }
        std::printf("browser kiosk: start to first frame over %d runs (ms): median %.1f\n", runs, peer.figures->startMs);
        std::printf("kiosk / browser kiosk: %.3f (goal: at most 0.1)\n", median(splash) / peer.figures->startMs);
    }
    return 0;
}
