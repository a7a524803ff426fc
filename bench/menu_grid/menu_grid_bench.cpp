// Frame times while a finger flings through the menu's biggest category (cold, while its pictures
// arrive, then warm), and the memory (resident and PSS, with the mappings that hold most of it)
// after every category of the shop was shown; with --peer beside the browser kiosk's PSS.
// Measured like the browser kiosk: its menu shows the peer page's own pictures (when the page can
// be made), and the figures are the kiosk process's alone. The parent serves the fake backend and
// runs itself once as that child, which loads the app through the engine offscreen at 1080 x 1920
// with the render loop a shipped kiosk runs, and drives it.
#include "../support/bench_environment.h"
#include "display_refresh.h"
#include "frame_recorder.h"
#include "support/kiosk_harness.h"
#include "support/peer_kiosk.h"

#include "fake_backend.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPointingDevice>
#include <QProcess>
#include <QScreen>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

using Json = nlohmann::ordered_json;

const QString kBigCategory = QStringLiteral("Sourdough Pizzas");
// A finger's path over the glass as a touch screen reports it, about 125 times a second.
constexpr int kTouchReportMs = 8;
constexpr int kFlingSteps = 6;
constexpr int kFlingStepPx = 120;
// The goals of a fling's frames, at the 95th percentile.
constexpr double kIntervalGoalMs = 16.7;
constexpr double kWorkGoalMs = 8;
// The line by which the kiosk reports its PSS after every category to the parent.
constexpr const char* kPssLine = "kiosk PSS after every category:";

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size())))];
}

// A frame stays on a screen for whole refreshes: the frames that stayed for more than one are the
// stutters a customer sees. Paced by the display's stand-in, a frame counts the refreshes it stayed;
// paced by Qt's own sleep, the next frame was late by half a refresh or more.
void printFrames(const char* label, const FrameTimes& frames, double refreshMs, bool paced)
{
    const double workP95 = percentile(frames.work, 0.95);
    std::printf("%-32s frames %4lld", label, static_cast<long long>(frames.intervals.size()));
    if (paced) {
        QList<double> shown;
        for (const int refreshes : frames.refreshes)
            shown.append(refreshes * refreshMs);
        const auto held = std::count_if(frames.refreshes.cbegin(), frames.refreshes.cend(), [](int n) { return n > 1; });
        const double shownP95 = percentile(shown, 0.95);
        std::printf("  shown at %.0f Hz: interval median %6.2f ms  p95 %6.2f ms (goal %.1f: %s)  held over a refresh %3lld"
                    "  |  raw between frames median %6.2f ms  p95 %6.2f ms",
                    1000.0 / refreshMs, percentile(shown, 0.5), shownP95, kIntervalGoalMs,
                    shownP95 <= kIntervalGoalMs ? "met" : "missed", static_cast<long long>(held),
                    percentile(frames.intervals, 0.5), percentile(frames.intervals, 0.95));
    } else {
        const auto held = std::count_if(frames.intervals.cbegin(), frames.intervals.cend(),
                                        [&](double ms) { return ms >= 1.5 * refreshMs; });
        std::printf("  raw interval median %6.2f ms  p95 %6.2f ms  held over a refresh %3lld",
                    percentile(frames.intervals, 0.5), percentile(frames.intervals, 0.95), static_cast<long long>(held));
    }
    std::printf("  |  work median %5.2f ms  p95 %5.2f ms (goal %.0f: %s; UI thread p95 %5.2f ms)\n",
                percentile(frames.work, 0.5), workP95, kWorkGoalMs, workP95 <= kWorkGoalMs ? "met" : "missed",
                percentile(frames.uiWork, 0.95));
    std::fflush(stdout);
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// PSS of this process, in MB, by the mapping's file (anonymous memory as "[anonymous]").
QMap<QByteArray, double> pssByMapping()
{
    QMap<QByteArray, double> pss;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return pss;
    QByteArray mapping;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            mapping = fields.size() >= 6 ? fields.mid(5).join(' ') : QByteArrayLiteral("[anonymous]");
            if (mapping.startsWith("/memfd:"))
                mapping = QByteArrayLiteral("[anonymous]");
        } else if (fields.size() >= 2 && fields[0] == "Pss:") {
            pss[mapping] += fields[1].toDouble() / 1024.0;
        }
    }
    return pss;
}

double totalOf(const QMap<QByteArray, double>& pss)
{
    double total = 0;
    for (const double mb : pss)
        total += mb;
    return total;
}

void printMemory(const QMap<QByteArray, double>& pss)
{
    QList<std::pair<double, QByteArray>> largest;
    for (auto it = pss.cbegin(); it != pss.cend(); ++it)
        largest.append({it.value(), it.key()});
    std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  PSS %.1f MB, resident %.1f MB; the largest mappings:\n", totalOf(pss), residentMb());
    for (qsizetype i = 0; i < std::min<qsizetype>(8, largest.size()); ++i)
        std::printf("    %7.1f MB  %s\n", largest[i].first, largest[i].second.constData());
    std::fflush(stdout);
}

// Runs the kiosk's own event loop, as it runs on a kiosk, until the condition holds or the time is up.
bool runUntil(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

QPointingDevice* finger()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A quick upward (or downward) swipe over the grid, its moves reported while the kiosk's event
// loop runs, then let go.
void fling(QQuickWindow* window, QQuickItem* grid, bool up)
{
    const QPointF centre = grid->mapToScene(QPointF(grid->width() / 2, grid->height() / 2));
    const int from = int(centre.y() + (up ? 350 : -350));
    const int step = up ? -kFlingStepPx : kFlingStepPx;
    const int x = int(centre.x());
    QTest::touchEvent(window, finger()).press(0, {x, from}, window);
    int moved = 0;
    QEventLoop loop;
    QTimer reports;
    reports.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reports, &QTimer::timeout, &loop, [&] {
        if (++moved <= kFlingSteps) {
            QTest::touchEvent(window, finger()).move(0, {x, from + moved * step}, window);
            return;
        }
        QTest::touchEvent(window, finger()).release(0, {x, from + kFlingSteps * step}, window);
        loop.quit();
    });
    reports.start(kTouchReportMs);
    loop.exec();
}

// Flings until the grid has reached its end (or its start), recording the frames of the flings.
FrameTimes flingThrough(KioskHarness& kiosk, QQuickItem* grid, bool down)
{
    FrameRecorder recorder(kiosk.window());
    const char* edge = down ? "atYEnd" : "atYBeginning";
    // Laid out as it stands, so the edge it is at is known.
    kiosk.waitForFrame();
    for (int attempt = 0; attempt < 40 && !grid->property(edge).toBool(); ++attempt) {
        // Only the frames of a fling count: the pause between two flings draws nothing.
        recorder.startRun();
        fling(kiosk.window(), grid, down);
        runUntil([&] { return !grid->property("moving").toBool(); }, 5000);
        // The next page of the category may still arrive at the end.
        runUntil([] { return false; }, 50);
    }
    return recorder.frames();
}

QStringList categoryNames(QQuickItem* sidebar)
{
    auto* model = qvariant_cast<QAbstractItemModel*>(sidebar->property("model"));
    QStringList names;
    const int nameRole = model ? model->roleNames().key("name") : -1;
    for (int row = 0; model && row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data(nameRole).toString());
    return names;
}

bool showCategory(KioskHarness& kiosk, QQuickItem* sidebar, int row, const QString& name)
{
    QMetaObject::invokeMethod(sidebar, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 2));
    if (!kiosk.tap(QStringLiteral("category:") + name, 5000))
        return false;
    return kiosk.waitUntil([&] {
        QQuickItem* title = kiosk.find(QStringLiteral("menuCategoryTitle"));
        return title && title->property("text").toString() == name;
    });
}

int rowsOf(QQuickItem* grid)
{
    const auto* products = qvariant_cast<QAbstractItemModel*>(grid->property("model"));
    return products ? products->rowCount() : 0;
}

// The big category in the grid, at its start or at its end. While the menu cache refreshes (every
// minute) the grid may show another page than the category's: it is shown again then.
bool showBigCategory(KioskHarness& kiosk, QQuickItem* sidebar, QQuickItem* grid, int row, bool atEnd)
{
    if (rowsOf(grid) < 100) {
        if (!showCategory(kiosk, sidebar, row, kBigCategory) || !kiosk.waitUntil([&] { return rowsOf(grid) >= 100; }))
            return false;
        if (atEnd)
            QMetaObject::invokeMethod(grid, "positionViewAtEnd");
    }
    return true;
}

// The kiosk: started from the stored enrolment in the file `sessionFile`, through "Order Now" to
// the menu; it flings, shows every category and reports its figures.
int runChild(int argc, char** argv, const QString& sessionFile)
{
    QGuiApplication app(argc, argv);
    KioskHarness kiosk;
    QFile session(sessionFile);
    if (!session.open(QIODevice::ReadOnly)
        || !KioskHarness::storeSession(Json::parse(session.readAll().toStdString(), nullptr, false)) || !kiosk.start()
        || !kiosk.waitForScreen(QStringLiteral("Home Screen")) || !kiosk.tap(QStringLiteral("homeOrderNow"))
        || !kiosk.waitForScreen(QStringLiteral("Menu Screen"))) {
        std::fprintf(stderr, "bench_menu_grid: the menu did not open\n");
        return 1;
    }
    QQuickItem* sidebar = kiosk.waitFor(QStringLiteral("menuCategorySidebar"));
    QQuickItem* grid = kiosk.waitFor(QStringLiteral("menuProductGrid"));
    const QStringList categories = categoryNames(sidebar);
    const int big = int(categories.indexOf(kBigCategory));
    if (!sidebar || !grid || big < 0 || !showCategory(kiosk, sidebar, big, kBigCategory)) {
        std::fprintf(stderr, "bench_menu_grid: \"%s\" is not on the menu\n", qPrintable(kBigCategory));
        return 1;
    }
    kiosk.waitUntil([&] { return rowsOf(grid) >= 100; });

    QQuickWindow* window = kiosk.window();
    const double refreshMs = 1000.0 / window->screen()->refreshRate();
    display_refresh::setPeriodMs(refreshMs);
    std::printf("menu grid, offscreen %dx%d at %.0f Hz (%s scene graph, %s render loop), \"%s\" with %d cells\n",
                window->width(), window->height(), window->screen()->refreshRate(),
                window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "hardware",
                qEnvironmentVariable("QSG_RENDER_LOOP", QStringLiteral("default")).toUtf8().constData(),
                qPrintable(kBigCategory), rowsOf(grid));
    const auto flung = [&](const char* label, bool down, bool paced) {
        if (!showBigCategory(kiosk, sidebar, grid, big, !down)) {
            std::fprintf(stderr, "bench_menu_grid: \"%s\" could not be shown again\n", qPrintable(kBigCategory));
            return false;
        }
        display_refresh::setPaced(paced);
        printFrames(label, flingThrough(kiosk, grid, down), refreshMs, paced);
        return true;
    };
    // The first three paced by a display's refresh, as the kiosk's screen paces them; the last by
    // the offscreen loop's own sleep, for comparison.
    if (!flung("fling down, cold pictures", true, true) || !flung("fling up, warm pictures", false, true)
        || !flung("fling down, warm pictures", true, true)
        || !flung("fling up, warm, Qt's own pacing", false, false))
        return 1;

    std::printf("memory after the big category:\n");
    printMemory(pssByMapping());
    for (int row = 0; row < categories.size(); ++row) {
        if (!showCategory(kiosk, sidebar, row, categories[row]))
            std::fprintf(stderr, "bench_menu_grid: could not show \"%s\"\n", qPrintable(categories[row]));
        runUntil([] { return false; }, 400);
    }
    const QMap<QByteArray, double> after = pssByMapping();
    std::printf("memory after all %lld categories:\n", static_cast<long long>(categories.size()));
    printMemory(after);
    std::printf("%s %.1f MB\n", kPssLine, totalOf(after));
    return 0;
}

// The demo shop with the peer page's pictures in its products, in menu order, so the kiosk decodes
// and keeps what the browser does; the demo shop's own pictures when the page cannot be made.
DemoStore storeLikeThePeer(const QString& peerBenchFolder, const QTemporaryDir& folder)
{
    DemoStore store = DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store"));
    const std::optional<QString> pictures = peer_kiosk::pagePictures(peerBenchFolder);
    if (!pictures) {
        std::printf("(the peer's page could not be made: the demo shop's own pictures)\n");
        return store;
    }
    const QString ownPictures = store.picturesFolder();
    store.folder = folder.path();
    const QDir served(store.picturesFolder());
    const auto copyFolder = [&](const QString& from, const QString& into) {
        served.mkpath(into);
        for (const QString& name : QDir(from).entryList(QDir::Files))
            QFile::copy(QDir(from).filePath(name), served.filePath(into + u'/' + name));
    };
    for (const QString& sub : QDir(ownPictures).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyFolder(QDir(ownPictures).filePath(sub), sub);
    copyFolder(*pictures, QStringLiteral("peer"));
    const QStringList names = QDir(*pictures).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    int next = 0;
    for (Json& product : store.products)
        product["image"] = ("storage/peer/" + names[next++ % names.size()]).toStdString();
    return store;
}

}  // namespace

int main(int argc, char** argv)
{
    useBenchEnvironment(KIOSK_BIN_DIR_DEFAULT, KIOSK_SOURCE_DIR_DEFAULT);
    // The render loop a shipped kiosk runs: Qt 6.4 renders on a thread of its own, paced by the
    // display, for Direct3D 11 on Windows and for OpenGL where the platform can. Offscreen there is
    // no graphics API, so Qt draws with its software scene graph, whose default loop is the basic
    // one: animations stepped by a free-running 16 ms timer and each frame drawn 5 ms after it is
    // asked for, a pace no kiosk's screen shows.
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "threaded");
    if (argc > 2 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const std::optional<QString> peerFolder = peer_kiosk::requested(app.arguments(), QStringLiteral(KIOSK_PEER_BENCH_DIR));
    QTemporaryDir shop;
    FakeBackend backend(storeLikeThePeer(peerFolder.value_or(QStringLiteral(KIOSK_PEER_BENCH_DIR)), shop));
    // Takeaway only, so "Order Now" opens the menu.
    backend.editConfig([](Json& config) {
        config["kiosk"]["order_types"]["dine_in"]["enabled"] = false;
        config["kiosk"]["order_types"]["delivery"]["enabled"] = false;
    });
    if (!backend.listen()) {
        std::fprintf(stderr, "bench_menu_grid: the fake backend could not listen\n");
        return 1;
    }
    Json data = {{"token", backend.activate(QStringLiteral("BENCH-MENU-GRID")).toStdString()}};
    data.update(backend.config());
    QFile session(shop.filePath(QStringLiteral("session.json")));
    if (!session.open(QIODevice::WriteOnly)
        || session.write(QByteArray::fromStdString(Json{{"data", data}, {"device_id", "BENCH-MENU-GRID"}}.dump())) < 0) {
        std::fprintf(stderr, "bench_menu_grid: the session could not be written\n");
        return 1;
    }
    session.close();

    // Pictures start cold: the disk cache of this run only. In real time, so the idle dialog does
    // not come up while the bench flings.
    QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    env.insert(QStringLiteral("KIOSK_BACKEND_URL"), backend.origin().toString());
    env.insert(QStringLiteral("KIOSK_TIME_SCALE"), QStringLiteral("1"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray output;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, &app, [&] {
        const QByteArray chunk = child.readAllStandardOutput();
        output += chunk;
        std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
        std::fflush(stdout);
    });
    QEventLoop loop;
    QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), session.fileName()});
    // The fake backend answers on this event loop while the kiosk runs.
    loop.exec();
    if (child.state() != QProcess::NotRunning || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return 1;
    }

    if (peerFolder) {
        double kioskPss = -1;
        for (const QByteArray& line : output.split('\n')) {
            if (line.startsWith(kPssLine))
                kioskPss = line.mid(qsizetype(std::strlen(kPssLine))).trimmed().split(' ').value(0).toDouble();
        }
        const peer_kiosk::Outcome peer = peer_kiosk::measure(*peerFolder, 5);
        if (!peer.figures) {
            std::printf("browser kiosk: absent, %s\n", qPrintable(peer.absence));
            return 0;
        }
        std::printf("browser kiosk: PSS after scrolling its whole grid, median of 5 runs: %.1f MB\n", peer.figures->pssMb);
        std::printf("kiosk / browser kiosk PSS: %.3f (goal: at most 0.25)\n", kioskPss / peer.figures->pssMb);
    }
    return 0;
}
