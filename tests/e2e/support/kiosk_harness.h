#pragma once

#include "fake_printer_system.h"

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace engine {
class Engine;
class ViewController;
}

// Runs the app library (data/app.so) through the engine in this process, offscreen, and drives it
// the way a customer does: find items by objectName, tap them, wait, look.
//
// The kiosk keeps its files in a folder of the harness (the session under PUBLIC unless the test
// set PUBLIC itself, the autostart entry under XDG_CONFIG_HOME), never in the user's own folders.
// It prints through the host's printer plug-in on a scripted machine, never on a real printer.
// Any QML warning while the harness lives fails the running test.
class KioskHarness
{
public:
    using Json = nlohmann::ordered_json;

    explicit KioskHarness(QSize size = {1080, 1920});
    ~KioskHarness();

    // Loads and starts the app; false (with the reason on stderr) when the engine could not.
    bool start(const QStringList& arguments = {});
    engine::Engine* engine() const;
    QQuickWindow* window() const;

    // The machine's printers: one USB receipt printer, "Receipt Printer", unless the test changes
    // them (before start(), or while nothing prints); its jobs are what the kiosk printed.
    FakePrinterSystem& printers();
    // The host's limits for a print and for a list of printers (its own by default), before start().
    void setPrinterTimeLimits(std::chrono::milliseconds print, std::chrono::milliseconds list);

    // How long a wait lasts unless told: a loaded 2-core machine took more than ten seconds to draw
    // the home screen.
    static constexpr int kWaitMs = 30000;

    // The first visible item with this objectName, searching the whole item tree; null if none.
    QQuickItem* find(const QString& objectName) const;
    // Waits until the item exists and is visible (and its window has drawn it).
    QQuickItem* waitFor(const QString& objectName, int timeoutMs = kWaitMs) const;
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = kWaitMs) const;

    // Waits until the window has drawn a frame after everything pending: what it shows then is
    // where a finger finds it (lists laid out, new items placed).
    bool waitForFrame(int timeoutMs = kWaitMs) const;
    // Waits until the named item shows and stands still: the same place and size in three frames
    // in a row (laid out, no animation moving it).
    bool waitUntilStill(const QString& objectName, int timeoutMs = kWaitMs) const;
    // A touch at the centre of the item (press and release), at once.
    void tap(QQuickItem* item);
    // Two touches at the centre of the item, the second before the app has run again: a double tap
    // faster than the screen the first one opens can show, however slowly a loaded machine draws it.
    void doubleTap(QQuickItem* item);
    // A touch on the named item as a customer makes it: once it shows and the window has drawn it
    // where it stands.
    bool tap(const QString& objectName, int timeoutMs = kWaitMs);
    void longPress(QQuickItem* item, int holdMs);

    QImage grab() const;
    // Writes <name>.png into KIOSK_SCREENSHOT_DIR when it is set, once the screen has settled: two
    // frames in a row alike (animations and pictures done), or after a few seconds of motion.
    void screenshot(const QString& name) const;

    // A QML singleton of the app's module ("Navigator", "InactivityService", ...); null before start.
    QObject* singleton(const QString& typeName) const;
    // The navigator's name of the top route.
    QString currentScreenName() const;
    // The number of routes on the navigator's stack.
    int routeDepth() const;
    // Waits until the named route is the top one and has faded or slid in completely.
    bool waitForScreen(const QString& routeName, int timeoutMs = kWaitMs) const;

    // Whether the item, or any visible item inside it, shows exactly this text.
    static bool showsText(QQuickItem* item, const QString& text);

    // The kiosk's session folder: the app runs in this process, so the folder is this program's.
    static QString sessionFolder();
    // Stores a session and a pending crash record as the kiosk stores them (sealed, through its own
    // store in a helper program), before start(); none leaves that file absent.
    static bool storeSession(const std::optional<Json>& session, const std::optional<Json>& pendingCrash = std::nullopt);
    // What the kiosk has stored: {"session": map or null, "pending_crash": map or null}.
    static Json storedState();

private:
    // NetworkImage's status while its picture is fetched or decoded.
    static constexpr int kNetworkImageLoading = 1;
    // Whether a shown picture under the item is still loading.
    static bool picturesLoading(QQuickItem* under);

    QSize m_size;
    QTemporaryDir m_home;
    // The printer plug-in owns the machine once the app started; m_printers stays valid as long
    // as the engine does.
    std::unique_ptr<FakePrinterSystem> m_ownedPrinters;
    FakePrinterSystem* m_printers;
    std::chrono::milliseconds m_printTimeLimit;
    std::chrono::milliseconds m_listTimeLimit;
    std::unique_ptr<engine::ViewController> m_controller;
};

// Runs every test function of the object, and every row of a data-driven one, in a fresh process
// of this program (the app's services live for the whole process), or the functions named on the
// command line in this one.
int runEachCaseInItsOwnProcess(QObject* testObject, int argc, char** argv);

#define KIOSK_E2E_MAIN(TestClass)                                       \
    int main(int argc, char** argv)                                     \
    {                                                                   \
        QGuiApplication app(argc, argv);                                \
        TestClass test;                                                 \
        return runEachCaseInItsOwnProcess(&test, argc, argv);           \
    }
