// Frame times while a finger flings through the menu's biggest category (cold, while its pictures
// arrive, then warm), and the memory (resident and PSS, with the mappings that hold most of it)
// after every category of the demo shop was shown; with --peer beside the browser kiosk's PSS.
// Offscreen at 1080 x 1920, the app loaded through the engine against the fake backend, which
// runs in this process too.
#include "../support/bench_environment.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"
#include "support/peer_kiosk.h"

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPointingDevice>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kBigCategory = QStringLiteral("Sourdough Pizzas");

struct FrameTimes
{
    QList<double> intervals;  // ms between two frames shown
    QList<double> work;       // ms from the start of a frame's sync to its swap
};

double percentile(QList<double> values, double share)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(share * double(values.size())))];
}

void printFrames(const char* label, const FrameTimes& frames)
{
    std::printf("%-28s frames %4lld  interval median %6.2f ms  p95 %6.2f ms  |  work median %6.2f ms  p95 %6.2f ms\n",
                label, static_cast<long long>(frames.intervals.size()), percentile(frames.intervals, 0.5),
                percentile(frames.intervals, 0.95), percentile(frames.work, 0.5), percentile(frames.work, 0.95));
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

void printMemory(const QMap<QByteArray, double>& pss)
{
    double total = 0;
    QList<std::pair<double, QByteArray>> largest;
    for (auto it = pss.cbegin(); it != pss.cend(); ++it) {
        total += it.value();
        largest.append({it.value(), it.key()});
    }
    std::sort(largest.begin(), largest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::printf("  PSS %.1f MB, resident %.1f MB; the largest mappings:\n", total, residentMb());
    for (qsizetype i = 0; i < std::min<qsizetype>(8, largest.size()); ++i)
        std::printf("    %7.1f MB  %s\n", largest[i].first, largest[i].second.constData());
}

double totalOf(const QMap<QByteArray, double>& pss)
{
    double total = 0;
    for (const double mb : pss)
        total += mb;
    return total;
}

QPointingDevice* finger()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// A quick upward (or downward) swipe over the grid, as a finger flings it.
void fling(QQuickWindow* window, QQuickItem* grid, bool up)
{
    const QPointF centre = grid->mapToScene(QPointF(grid->width() / 2, grid->height() / 2));
    const int from = int(centre.y() + (up ? 350 : -350));
    const int step = up ? -120 : 120;
    const int x = int(centre.x());
    QTest::touchEvent(window, finger()).press(0, {x, from}, window);
    for (int i = 1; i <= 6; ++i) {
        QTest::qWait(8);
        QTest::touchEvent(window, finger()).move(0, {x, from + i * step}, window);
    }
    QTest::touchEvent(window, finger()).release(0, {x, from + 6 * step}, window);
}

// Flings until the grid has reached its end (and back to the top when `back`), recording frames.
FrameTimes flingThrough(KioskHarness& kiosk, QQuickItem* grid, bool down)
{
    QQuickWindow* window = kiosk.window();
    FrameTimes frames;
    QElapsedTimer clock;
    clock.start();
    double lastSwap = -1;
    double syncStart = -1;
    const auto syncing = QObject::connect(window, &QQuickWindow::beforeSynchronizing, window,
                                          [&] { syncStart = double(clock.nsecsElapsed()) / 1e6; }, Qt::DirectConnection);
    const auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (lastSwap >= 0)
            frames.intervals.append(now - lastSwap);
        if (syncStart >= 0)
            frames.work.append(now - syncStart);
        lastSwap = now;
    }, Qt::DirectConnection);
    const char* edge = down ? "atYEnd" : "atYBeginning";
    for (int attempt = 0; attempt < 40 && !grid->property(edge).toBool(); ++attempt) {
        // Only the frames of a fling count: the pause between two flings draws nothing.
        lastSwap = -1;
        syncStart = -1;
        fling(window, grid, down);
        kiosk.waitUntil([&] { return !grid->property("moving").toBool(); }, 5000);
        // The next page of the category may still arrive at the end.
        QTest::qWait(50);
    }
    QObject::disconnect(syncing);
    QObject::disconnect(swapped);
    return frames;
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

}  // namespace

int main(int argc, char** argv)
{
    useBenchEnvironment(KIOSK_BIN_DIR_DEFAULT, KIOSK_SOURCE_DIR_DEFAULT);
    QGuiApplication app(argc, argv);
    // Pictures start cold: the disk cache of this run only.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());

    E2eBackend backend;
    KioskHarness kiosk;
    // In real time (the idle dialog must not come up while the bench flings), takeaway only.
    if (!openTakeawayMenu(backend, kiosk, QStringLiteral("BENCH-MENU-GRID"))) {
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
    const auto* products = qvariant_cast<QAbstractItemModel*>(grid->property("model"));
    kiosk.waitUntil([&] { return products->rowCount() >= 100; });

    std::printf("menu grid, offscreen %dx%d (%s scene graph), \"%s\" with %d cells\n", kiosk.window()->width(),
                kiosk.window()->height(), qPrintable(kiosk.window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                                         ? QStringLiteral("software") : QStringLiteral("hardware")),
                qPrintable(kBigCategory), products->rowCount());
    printFrames("fling down, cold pictures", flingThrough(kiosk, grid, true));
    printFrames("fling up, warm pictures", flingThrough(kiosk, grid, false));
    printFrames("fling down, warm pictures", flingThrough(kiosk, grid, true));

    std::printf("memory after the big category:\n");
    printMemory(pssByMapping());
    for (int row = 0; row < categories.size(); ++row) {
        if (!showCategory(kiosk, sidebar, row, categories[row]))
            std::fprintf(stderr, "bench_menu_grid: could not show \"%s\"\n", qPrintable(categories[row]));
        QTest::qWait(400);
    }
    const QMap<QByteArray, double> after = pssByMapping();
    std::printf("memory after all %lld categories:\n", static_cast<long long>(categories.size()));
    printMemory(after);

    if (const std::optional<QString> peerFolder = peer_kiosk::requested(app.arguments(), QStringLiteral(KIOSK_PEER_BENCH_DIR))) {
        const peer_kiosk::Outcome peer = peer_kiosk::measure(*peerFolder, 5);
        if (!peer.figures) {
            std::printf("browser kiosk: absent, %s\n", qPrintable(peer.absence));
            return 0;
        }
        std::printf("browser kiosk: PSS after scrolling its whole grid, median of 5 runs: %.1f MB\n", peer.figures->pssMb);
        std::printf("kiosk / browser kiosk PSS: %.3f (goal: at most 0.25)\n", totalOf(after) / peer.figures->pssMb);
    }
    return 0;
}
