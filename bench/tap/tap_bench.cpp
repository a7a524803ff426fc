// Time from a tap to the first frame that shows what it opens, for the taps of an order: home to
// the menu, a product to its options sheet, the cart bar to the cart, "Pay Now" to the allergy
// question; and the share of a core the kiosk takes while it waits at home with its 5 s poll.
// Each sample is a fresh process (the parent runs itself as a child per sample), so every tap is
// the first of its kind, as for the first customer of the day. Offscreen at 1080 x 1920, the app
// loaded through the engine against the fake backend, in kiosk time at its own pace.
#include "../support/bench_environment.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

const int kSettleSeconds = 10;
const int kIdleSeconds = 15;

struct Tap
{
    const char* label;
    const char* button;
    const char* opens;
};

const Tap kTaps[] = {
    {"home -> menu", "homeOrderNow", "menuScreen"},
    {"product -> options sheet", "product:Margherita", "productOptionsSheet"},
    {"cart bar -> cart", "menuCartBar", "cartScreen"},
    {"\"Pay Now\" -> allergy question", "cartPayNow", "allergiesSheet"},
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Taps the button once it is drawn, and gives the milliseconds until the window has shown a frame
// in which the item it opens is there.
std::optional<double> timedTap(KioskHarness& kiosk, const Tap& tap)
{
    const QString button = QString::fromLatin1(tap.button);
    const QString opens = QString::fromLatin1(tap.opens);
    if (!kiosk.waitFor(button, 20000) || !kiosk.waitForFrame())
        return std::nullopt;
    QQuickItem* item = kiosk.find(button);
    QQuickWindow* window = kiosk.window();
    QElapsedTimer clock;
    bool inScene = false;
    std::optional<double> drawn;
    // The scene is read while it is handed to the renderer, when the UI thread stands still.
    const auto syncing = QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] {
        if (!inScene)
            inScene = kiosk.find(opens) != nullptr;
    }, Qt::DirectConnection);
    const auto swapped = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (inScene && !drawn)
            drawn = double(clock.nsecsElapsed()) / 1e6;
    }, Qt::DirectConnection);
    clock.start();
    kiosk.tap(item);
    kiosk.waitUntil([&] { return drawn.has_value(); }, 20000);
    QObject::disconnect(syncing);
    QObject::disconnect(swapped);
    return drawn;
}

int runChild(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Pictures start cold: the disk cache of this run only.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    E2eBackend backend;
    KioskHarness kiosk;
    // Takeaway only, so "Order Now" opens the menu; staff PINs, as every shop has them, come with
    // each configuration the poll reads.
    backend->editConfig([](E2eBackend::Json& config) {
        config["kiosk"]["order_types"]["dine_in"]["enabled"] = false;
        config["kiosk"]["order_types"]["delivery"]["enabled"] = false;
        config["kiosk"]["admin_pin"] = "4821";
        config["kiosk"]["staff_pin"] = "1357";
    });
    if (!startAtHome(backend, kiosk, QStringLiteral("BENCH-TAP"))) {
        std::fprintf(stderr, "bench_tap: the kiosk did not reach its home screen\n");
        return 1;
    }

    // The event loop alone, as the kiosk waits for its next customer, once what follows the start
    // has settled (the media check, the menus and pictures fetched ahead).
    const auto waitIdle = [](int seconds) {
        QEventLoop waiting;
        QTimer::singleShot(seconds * 1000, &waiting, &QEventLoop::quit);
        waiting.exec();
    };
    waitIdle(kSettleSeconds);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    waitIdle(kIdleSeconds);
    std::printf("idle %.3f\n", 100.0 * (cpuSeconds() - cpuBefore) / (double(idle.nsecsElapsed()) / 1e9));

    const auto measured = [&](const Tap& tap) {
        const std::optional<double> ms = timedTap(kiosk, tap);
        if (ms)
            std::printf("tap %s %.1f\n", tap.button, *ms);
        return ms.has_value();
    };
    if (!measured(kTaps[0]) || !kiosk.waitForScreen(QStringLiteral("Menu Screen"), 20000))
        return 1;
    const int depth = kiosk.routeDepth();
    if (!measured(kTaps[1]) || !sheetShown(kiosk, QStringLiteral("productOptionsSheet"))
        || !tapThen(kiosk, QStringLiteral("optionsPrimary"), [&] { return !kiosk.find(QStringLiteral("productOptionsSheet")); })
        || !skipSuggestions(kiosk, depth))
        return 1;
    // "Pay Now" waits for the cart's availability re-check.
    const qsizetype checks = backend->requestsTo(QStringLiteral("menu/check-availability")).size();
    if (!measured(kTaps[2])
        || !kiosk.waitUntil([&] { return backend->requestsTo(QStringLiteral("menu/check-availability")).size() > checks; }, 20000))
        return 1;
    if (!measured(kTaps[3]))
        return 1;
    std::fflush(stdout);
    return 0;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? -1 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    useBenchEnvironment(KIOSK_BIN_DIR_DEFAULT, KIOSK_SOURCE_DIR_DEFAULT);
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = std::max(1, app.arguments().value(1).toInt() > 0 ? app.arguments().value(1).toInt() : 5);
    QMap<QByteArray, QList<double>> taps;
    QList<double> idle;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        if (!child.waitForFinished(300000) || child.exitCode() != 0) {
            child.kill();
            std::fprintf(stderr, "bench_tap: run %d failed\n", i + 1);
            return 1;
        }
        for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3 && fields[0] == "tap")
                taps[fields[1]].append(fields[2].toDouble());
            if (fields.size() == 2 && fields[0] == "idle")
                idle.append(fields[1].toDouble());
        }
    }
    std::printf("tap to the first frame of what it opens, first of its kind in a fresh kiosk, median of %d runs:\n", runs);
    for (const Tap& tap : kTaps)
        std::printf("  %-32s %7.1f ms\n", tap.label, median(taps.value(tap.button)));
    std::printf("CPU while idle at home for %d s with the 5 s poll, median of %d runs: %.2f %% of a core (goal: at most 0.5 %%)\n",
                kIdleSeconds, runs, median(idle));
    return 0;
}
