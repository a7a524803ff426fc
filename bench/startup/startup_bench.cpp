// Time from the launch of a program to its first frame, over several fresh processes, offscreen:
// the kiosk's splash screen (and its home screen) against the fake backend with a stored session,
// beside a bare Qt Quick window measured in the same run, and with --peer the browser kiosk of the
// peer bench. Each is measured as the browser is: from the moment the parent starts the child
// (process creation included) to the child's first frame, both read on the machine's monotonic
// clock. The parent serves the backend; the children are programs of their own (kiosk_child.cpp,
// bare_window_child.cpp), so neither loads the bench's libraries.
#include "fake_backend.h"
#include "first_frame_report.h"
#include "support/peer_kiosk.h"
#include "support/session_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

using Json = nlohmann::ordered_json;

// The children are built beside this program.
QString childProgram(const char* name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(name));
}

// The session of the kiosk run by that program, sealed as the kiosk seals it, through its own store.
bool storeSession(const QString& program, const Json& session)
{
    QProcess tool;
    tool.start(QStringLiteral(KIOSK_SESSION_TOOL), {QStringLiteral("write"), kioskSessionFolder(program)});
    tool.write(QByteArray::fromStdString(Json{{"session", session}}.dump()));
    tool.closeWriteChannel();
    return tool.waitForFinished(30000) && tool.exitCode() == 0;
}

// The kiosk child of another build folder given by --against=<its bin folder>, measured in turn
// with this one, so two builds of the kiosk compare under the same load.
std::optional<QString> otherKiosk(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String("--against=")))
            return QDir(argument.mid(10)).filePath(QStringLiteral("bench_startup_kiosk"));
    }
    return std::nullopt;
}

struct Sample {
    double splash = 0;
    double home = 0;
    double libraries = 0;
};

std::optional<Sample> runOnce(const QProcessEnvironment& env, const QString& program)
{
    QProcess child;
    child.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double launched = first_frame_report::monotonicMs();
    child.start(program, QStringList());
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
            sample.splash = fields[1].toDouble() - launched;
        if (fields[0] == "home")
            sample.home = fields[1].toDouble() - launched;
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

    const QString kiosk = childProgram("bench_startup_kiosk");
    const QString bareWindow = childProgram("bench_startup_bare");
    const std::optional<QString> other = otherKiosk(arguments);
    const Json session = {{"data", data}, {"device_id", "BENCH-DEVICE"}};
    QList<double> splash;
    QList<double> homeScreen;
    QList<double> libraries;
    QList<double> bare;
    QList<double> bareLibraries;
    QList<double> otherSplash;
    // The kiosk and the bare window take turns, so both see the same load.
    for (int i = 0; i < runs; ++i) {
        // Each run starts from the session an enrolment leaves, as a kiosk starting in the morning.
        if (!storeSession(kiosk, session) || (other && !storeSession(*other, session))) {
            std::fprintf(stderr, "the session could not be stored\n");
            return 1;
        }
        const std::optional<Sample> sample = runOnce(env, kiosk);
        const std::optional<Sample> bareSample = runOnce(env, bareWindow);
        const std::optional<Sample> otherSample = other ? runOnce(env, *other) : std::optional<Sample>(Sample{});
        if (!sample || !bareSample || !otherSample)
            return 1;
        splash << sample->splash;
        homeScreen << sample->home;
        libraries << sample->libraries;
        bare << bareSample->splash;
        bareLibraries << bareSample->libraries;
        otherSplash << otherSample->splash;
    }
    printFigures("kiosk: launch to the splash's first frame", splash);
    printFigures("bare Qt Quick window: launch to first frame", bare);
    std::printf("kiosk / bare Qt Quick window: %.2f (goal: at most 2)\n", median(splash) / median(bare));
    printFigures("kiosk: libraries mapped at the first frame", libraries, "count");
    printFigures("bare Qt Quick window: libraries mapped then", bareLibraries, "count");
    printFigures("kiosk: launch to the home screen", homeScreen);
    std::printf("  (the splash shows at least 2 800 ms)\n");
    if (other) {
        printFigures("kiosk of the other build: launch to the splash", otherSplash);
        std::printf("this kiosk / the other build's: %.3f\n", median(splash) / median(otherSplash));
    }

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
