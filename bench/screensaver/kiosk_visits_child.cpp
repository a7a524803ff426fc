// The whole kiosk's row of bench_screensaver: the app through the engine, offscreen against the
// fake backend, in kiosk time sped up. A visit: the demo shop's video screensaver on the idle home
// screen until three frames are drawn, the touch that ends it, and a customer to the menu and
// back home.
#include "support/bench_environment.h"
#include "support/e2e_backend.h"
#include "support/kiosk_harness.h"
#include "support/ordering_road.h"
#include "visit_figures.h"

#include <QGuiApplication>

#include <cstdio>

namespace {

bool visit(KioskHarness& kiosk)
{
    QQuickItem* video = kiosk.waitFor(QStringLiteral("screensaverVideo"));
    if (!video)
        return false;
    const int before = video->property("framesShown").toInt();
    if (!kiosk.waitUntil([&] { return video->property("framesShown").toInt() >= before + 3; }))
        return false;
    kiosk.tap(video);
    return kiosk.waitUntil([&] { return !kiosk.find(QStringLiteral("screensaverLayer")); })
           && kiosk.tap(QStringLiteral("homeOrderNow")) && kiosk.waitForScreen(QStringLiteral("Menu Screen"))
           && kiosk.tap(QStringLiteral("menuBackButton")) && kiosk.waitForScreen(QStringLiteral("Home Screen"));
}

}  // namespace

int main(int argc, char** argv)
{
    useBenchEnvironment(KIOSK_BIN_DIR_DEFAULT, KIOSK_SOURCE_DIR_DEFAULT);
    E2eBackend::speedUpKioskTime();
    QGuiApplication app(argc, argv);
    E2eBackend backend;
    KioskHarness kiosk;
    if (!openTakeawayMenu(backend, kiosk, QStringLiteral("BENCH-SCREENSAVER-DEVICE"))
        || !kiosk.tap(QStringLiteral("menuBackButton")) || !kiosk.waitForScreen(QStringLiteral("Home Screen"))) {
        std::fprintf(stderr, "the kiosk did not reach its home screen\n");
        return 1;
    }
    VisitFigures figures;
    for (int i = 0; i < VisitFigures::warmUp + VisitFigures::measured; ++i) {
        if (!visit(kiosk)) {
            std::fprintf(stderr, "visit %d did not end back home\n", i + 1);
            return 1;
        }
        // The fake backend runs in this process and keeps every request it answers.
        backend->server().clearJournal();
        figures.visited(i);
    }
    figures.print();
    return 0;
}
