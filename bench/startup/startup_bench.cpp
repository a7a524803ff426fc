// Time from process start to the splash screen's first frame and to the home screen, offscreen,
// against the fake backend with a stored session, over several fresh processes: the parent serves
// the backend and runs itself once per sample as a child that starts the engine with data/app.so
// exactly as the host does and reports both moments.
#include "fake_backend.h"
#include "item_tree.h"
#include "support/session_folder.h"

#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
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

int runChild(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    engine::EngineProject project;
    project.appLibraryPath = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("data/app.so")).toStdString();
    engine::ViewController controller(1080, 1920, project);
    if (!controller.engine())
        return 1;
    controller.engine()->setNextFrameCallback([] { std::printf("splash %.1f\n", msSinceProcessStart()); });
    auto* window = static_cast<QQuickWindow*>(controller.view()->qtWindow());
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
};

std::optional<Sample> runOnce(const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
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
        if (fields.size() == 2 && fields[0] == "splash")
            sample.splash = fields[1].toDouble();
        if (fields.size() == 2 && fields[0] == "home")
            sample.home = fields[1].toDouble();
    }
    return sample;
}

void printFigures(const char* what, QList<double> values)
{
    std::sort(values.begin(), values.end());
    std::printf("%s over %d runs (ms): min %.1f  median %.1f  max %.1f\n", what, int(values.size()), values.first(),
                values[values.size() / 2], values.last());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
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
    for (int i = 0; i < runs; ++i) {
        // Each run starts from the session an enrolment leaves, as a kiosk starting in the morning.
        if (!storeSession({{"data", data}, {"device_id", "BENCH-DEVICE"}})) {
            std::fprintf(stderr, "the session could not be stored\n");
            return 1;
        }
        const std::optional<Sample> sample = runOnce(env);
        if (!sample)
            return 1;
        splash << sample->splash;
        homeScreen << sample->home;
    }
    printFigures("process start to the splash's first frame", splash);
    printFigures("process start to the home screen (the splash shows at least 2 800 ms)", homeScreen);
    return 0;
}
