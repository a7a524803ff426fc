/*
 * Loads the kiosk's app library through the engine inside the test process and drives its window
 * with synthetic touches. The constructor redirects the kiosk's folders through environment
 * variables, so it has to run before start(), which creates the engine, registers the scripted
 * printers and shows the window. The waits go through waitUntil(), which runs the event loop on
 * the calling thread, so the app makes progress while a test waits. Sessions are written and read
 * by a helper program. runEachCaseInItsOwnProcess() restarts the test program once per case, so no
 * app state passes from one case to the next.
 */
#include "kiosk_harness.h"

#include "core/base/json_reader.h"
#include "item_tree.h"
#include "printer_plugin.h"
#include "session_folder.h"

#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointingDevice>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>
#include <QtQml/qqml.h>

#include <cstdio>

namespace {

QString appLibraryPath()
{
    const QString binDir = qEnvironmentVariable("KIOSK_BIN_DIR");
    return QDir(binDir).filePath(QStringLiteral("data/app.so"));
}

// Created on first use and shared by all touches, so a press and its release come from the same
// device.
QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

QString sessionTool()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kiosk_session_tool"));
}

// Runs the session tool with a JSON request on its input; its output, or none when it failed.
std::optional<QByteArray> runSessionTool(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess tool;
    tool.start(sessionTool(), arguments);
    tool.write(input);
    // Closing the channel gives the tool its end of input. Without it, a tool that reads to the
    // end would wait until the 30 s limit.
    tool.closeWriteChannel();
    // A tool that could not be started also ends up here, because waitForFinished() then returns
    // false. The exit code means something only after a normal exit, so the exit status is checked
    // before it.
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning().noquote() << "[e2e] kiosk_session_tool failed:" << tool.readAllStandardError();
        return std::nullopt;
    }
    return tool.readAllStandardOutput();
}

}  // namespace

// m_printers is taken from m_ownedPrinters, so the initialisers depend on the order in which the
// header declares the two. The raw pointer is what the harness uses after start() has given the
// ownership away.
KioskHarness::KioskHarness(QSize size)
    : m_size(size)
    , m_ownedPrinters(std::make_unique<FakePrinterSystem>())
    , m_printers(m_ownedPrinters.get())
    , m_printTimeLimit(printTimeLimit)
    , m_listTimeLimit(listTimeLimit)
{
    // The kiosk's own views raise no QML warning: one that comes fails the test. The engine's
    // warnings name the QML file they come from (or an unknown one).
    QTest::failOnWarning(QRegularExpression(QStringLiteral(R"(^(qrc:|file:|<Unknown File>)|\.qml(:\d+)*: )")));
    // Nor does Qt's own object model warn of what the views do (a connection to nothing, a tap
    // handler ending its press outside the window).
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^QObject::")));
    m_printers->printers = {{"Receipt Printer", "USB001", false}};
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    // The documents folder (the screensaver's video cache) is the run's own, too.
    QDir().mkpath(m_home.filePath(QStringLiteral("config")));
    // On Linux, QStandardPaths finds the documents folder by reading this file under
    // XDG_CONFIG_HOME, so the folder has to exist before the file is opened.
    QFile userDirs(m_home.filePath(QStringLiteral("config/user-dirs.dirs")));
    if (userDirs.open(QIODevice::WriteOnly))
        userDirs.write("XDG_DOCUMENTS_DIR=\"" + m_home.filePath(QStringLiteral("documents")).toUtf8() + "\"\n");
    // A test's own value is kept, for instance when it wants to find the same folder again; an
    // empty value counts as unset.
    if (qEnvironmentVariableIsEmpty("PUBLIC"))
        qputenv("PUBLIC", m_home.filePath(QStringLiteral("public")).toUtf8());
}

// Defined here and not in the header, where ViewController is only declared: the unique_ptr needs
// the complete type to delete it.
KioskHarness::~KioskHarness() = default;

bool KioskHarness::start(const QStringList& arguments)
{
    engine::EngineProject project;
    project.appLibraryPath = appLibraryPath().toStdString();
    for (const QString& argument : arguments)
        project.entrypointArguments.push_back(argument.toStdString());
    m_controller = std::make_unique<engine::ViewController>(m_size.width(), m_size.height(), project);
    if (!m_controller->engine() || !m_controller->view())
        return false;
    // Registered before the window is shown. The move leaves m_ownedPrinters empty, so start() can
    // be called once per harness, and the two limits are handed over here, so changing them later
    // has no effect.
    PrinterPlugin::Register(m_controller->engine()->registrarForPlugin(printerChannelName), std::move(m_ownedPrinters),
                            m_printTimeLimit, m_listTimeLimit);
    m_controller->view()->showNormal();
    return QTest::qWaitForWindowExposed(window());
}

engine::Engine* KioskHarness::engine() const
{
    return m_controller ? m_controller->engine() : nullptr;
}

FakePrinterSystem& KioskHarness::printers()
{
    return *m_printers;
}

void KioskHarness::setPrinterTimeLimits(std::chrono::milliseconds print, std::chrono::milliseconds list)
{
    m_printTimeLimit = print;
    m_listTimeLimit = list;
}

QQuickWindow* KioskHarness::window() const
{
    if (!m_controller || !m_controller->view())
        return nullptr;
    return static_cast<QQuickWindow*>(m_controller->view()->qtWindow());
}

QQuickItem* KioskHarness::find(const QString& objectName) const
{
    QQuickWindow* w = window();
    return w ? item_tree::visibleItem(w->contentItem(), objectName) : nullptr;
}

QQuickItem* KioskHarness::waitFor(const QString& objectName, int timeoutMs) const
{
    // Holds the result of the latest search, so a timeout returns null and not an item that has
    // since gone.
    QQuickItem* found = nullptr;
    waitUntil([&] {
        found = find(objectName);
        return found != nullptr;
    }, timeoutMs);
    return found;
}

bool KioskHarness::waitUntil(const std::function<bool()>& condition, int timeoutMs) const
{
    // The condition is tested before the deadline, so one that already holds returns without
    // running any event, and a timeout of 0 still gets one test.
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() returns at once when nothing is pending; the short sleep keeps the loop
        // from taking a whole core from the app's other threads.
        QTest::qSleep(2);
    }
    return true;
}

bool KioskHarness::waitForFrame(int timeoutMs) const
{
    QQuickWindow* w = window();
    if (!w)
        return false;
    bool drawn = false;
    // With the window as context, the lambda runs on the window's thread even if the render loop
    // emits the signal from another one. The connection has to be cut before returning, after a
    // timeout too, because the lambda writes to a local variable.
    const QMetaObject::Connection connection = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&drawn] { drawn = true; });
    // A still scene draws no frame by itself, so one is requested; otherwise the wait would run
    // out on a screen where nothing moves.
    w->update();
    const bool ok = waitUntil([&drawn] { return drawn; }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

bool KioskHarness::waitUntilStill(const QString& objectName, int timeoutMs) const
{
    const auto sceneRect = [&]() -> std::optional<QRectF> {
        QQuickItem* item = find(objectName);
        return item ? std::optional(item->mapRectToScene(item->boundingRect())) : std::nullopt;
    };
    // Three frames alike: an animation started just before the first may not have moved by the second.
    QDeadlineTimer deadline(timeoutMs);
    std::optional<QRectF> before = sceneRect();
    int alike = 0;
    while (!deadline.hasExpired()) {
        // Each frame gets only the time that is left, so the whole wait stays within timeoutMs.
        if (!waitForFrame(int(deadline.remainingTime())))
            return false;
        const std::optional<QRectF> now = sceneRect();
        // Two missing items compare equal as empty optionals, so the item must also be there to
        // count. Readings A, B, B, B give counts 0, 1, 2, and the third B ends the wait; any move
        // starts the count again.
        alike = now && now == before ? alike + 1 : 0;
        if (alike == 2)
            return true;
        before = now;
    }
    return false;
}

void KioskHarness::tap(QQuickItem* item)
{
    // The point is worked out before the press, and the item is not used after it, as the app may
    // move or destroy the item in response.
    const QPoint centre = item_tree::sceneCentre(item);
    // The finger lifts as soon as it is down: a frame drawn in between could take a loaded machine
    // past the long-press time, and the tap would be lost.
    QTest::touchEvent(window(), touchScreen(), false).press(0, centre, window()).commit(false);
    // This sequence commits itself when the statement ends and then runs the pending events. The
    // press above turned that off and was committed by hand with event processing disabled.
    QTest::touchEvent(window(), touchScreen()).release(0, centre, window());
    QCoreApplication::processEvents();
}

void KioskHarness::doubleTap(QQuickItem* item)
{
    const QPoint centre = item_tree::sceneCentre(item);
    // None of the four commits runs the event loop; the app gets to react only after the loop.
    // Both touches use the centre found at the start, wherever the item would be by then.
    for (int touch = 0; touch < 2; ++touch) {
        QTest::touchEvent(window(), touchScreen(), false).press(0, centre, window()).commit(false);
        QTest::touchEvent(window(), touchScreen(), false).release(0, centre, window()).commit(false);
    }
    QCoreApplication::processEvents();
}

bool KioskHarness::tap(const QString& objectName, int timeoutMs)
{
    // Each of the two waits may use the full timeoutMs, so a failing tap can take twice that: up
    // to 60 s with the default.
    if (!waitFor(objectName, timeoutMs) || !waitForFrame(timeoutMs))
        return false;
    // Found again: the frame may have replaced the item (a list's rows rebuilt).
    QQuickItem* item = find(objectName);
    if (!item)
        return false;
    tap(item);
    return true;
}

void KioskHarness::longPress(QQuickItem* item, int holdMs)
{
    const QPoint centre = item_tree::sceneCentre(item);
    QTest::touchEvent(window(), touchScreen()).press(0, centre, window());
    QDeadlineTimer hold(holdMs);
    // Events keep running while the finger is down, so the app's long-press timer can fire; a
    // plain sleep would hold it back until the release.
    while (!hold.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::touchEvent(window(), touchScreen()).release(0, centre, window());
    QCoreApplication::processEvents();
}

QImage KioskHarness::grab() const
{
    QQuickWindow* w = window();
    return w ? w->grabWindow() : QImage();
}

bool KioskHarness::picturesLoading(QQuickItem* under)
{
    // A hidden item ends the search for its whole subtree, so a picture that nobody can see does
    // not hold up a screenshot.
    if (!under->isVisible())
        return false;
    // The type is matched by its class name, so this program needs no header of the app's.
    if (under->inherits("NetworkImage") && under->property("status").toInt() == kNetworkImageLoading)
        return true;
    const QList<QQuickItem*> children = under->childItems();
    return std::any_of(children.cbegin(), children.cend(), &KioskHarness::picturesLoading);
}

void KioskHarness::screenshot(const QString& name) const
{
    const QString dir = qEnvironmentVariable("KIOSK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    // Pictures still on their way would draw as blank boxes.
    waitUntil([this] { return !picturesLoading(window()->contentItem()); }, 5000);
    QImage image = grab();
    QDeadlineTimer settling(3000);
    // Ends at the first grab equal to the one before. Under an endless animation no new round
    // begins after 3 s, and the latest grab is saved as it is.
    while (!settling.hasExpired() && waitForFrame()) {
        const QImage next = grab();
        if (next == image)
            break;
        image = next;
    }
    if (!image.save(QDir(dir).filePath(name + QStringLiteral(".png"))))
        qWarning().noquote() << "[e2e] could not write screenshot" << name;
}

QObject* KioskHarness::singleton(const QString& typeName) const
{
    auto* view = qobject_cast<QQuickView*>(window());
    const int typeId = qmlTypeId("Kiosk", 1, 0, typeName.toUtf8().constData());
    if (!view || typeId < 0)
        return nullptr;
    // Asks the engine behind the kiosk's own view, so a test gets the same instance the screens
    // use. Qt creates the singleton if nothing has used it yet.
    return view->engine()->singletonInstance<QObject*>(typeId);
}

QString KioskHarness::currentScreenName() const
{
    QObject* navigator = singleton(QStringLiteral("Navigator"));
    // Empty when there is no navigator, just as routeDepth() gives 0, so both can be polled while
    // the app is still coming up.
    return navigator ? navigator->property("currentScreenName").toString() : QString();
}

int KioskHarness::routeDepth() const
{
    QObject* navigator = singleton(QStringLiteral("Navigator"));
    return navigator ? navigator->property("depth").toInt() : 0;
}

bool KioskHarness::waitForScreen(const QString& routeName, int timeoutMs) const
{
    // The name alone is not enough: a route that is still fading or sliding would take a tap in
    // the wrong place. A route without a slideOffset property reads as 0.0 and so counts as having
    // arrived.
    return waitUntil([&] {
        const QQuickItem* route = find(QStringLiteral("route:") + routeName);
        return currentScreenName() == routeName && route && route->opacity() >= 1.0
               && route->property("slideOffset").toDouble() == 0.0;
    }, timeoutMs);
}

QString KioskHarness::sessionFolder()
{
    return kioskSessionFolder(QCoreApplication::applicationFilePath());
}

bool KioskHarness::storeSession(const std::optional<Json>& session, const std::optional<Json>& pendingCrash)
{
    // Both keys are always sent, with null for a missing value, so the tool is told about both
    // records on each write.
    const Json request = {{"session", session.value_or(Json())}, {"pending_crash", pendingCrash.value_or(Json())}};
    return runSessionTool({QStringLiteral("write"), sessionFolder()}, QByteArray::fromStdString(request.dump()))
        .has_value();
}

KioskHarness::Json KioskHarness::storedState()
{
    const std::optional<QByteArray> output = runSessionTool({QStringLiteral("read"), sessionFolder()});
    // A failed tool gives a bare null, which differs from an empty store: there the result is an
    // object whose two entries are null.
    if (!output)
        return Json();
    return json_reader::parseOrDiscarded(std::string_view(output->constData(), size_t(output->size())));
}

int runEachCaseInItsOwnProcess(QObject* testObject, int argc, char** argv)
{
    // The child processes started below come through here, as each gets one case as its argument.
    // This is what stops the program from starting itself without end; the listing run with
    // -datatags takes this path too.
    if (argc > 1)
        return QTest::qExec(testObject, argc, argv);

    // Each row of a data-driven function is a case of its own too: a request that one row's kiosk
    // still has in flight must not reach the next row's. Qt Test lists them as "Class function"
    // or "Class function tag".
    QProcess lister;
    lister.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-datatags")});
    if (!lister.waitForFinished(-1) || lister.exitStatus() != QProcess::NormalExit || lister.exitCode() != 0) {
        std::fprintf(stderr, "[e2e] the test cases could not be listed\n");
        return 1;
    }
    const QString prefix = QString::fromLatin1(testObject->metaObject()->className()) + u' ';
    int failed = 0;
    for (const QString& line : QString::fromUtf8(lister.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(prefix))
            continue;
        // For a class TestShop, the line "TestShop pays by card" becomes "pays by card" and then
        // "pays:by card", the function:tag form that Qt Test takes. Only the first space is
        // replaced, since a tag may contain spaces itself, and the case is passed as a single
        // argument.
        QString testCase = line.mid(prefix.size());
        if (const qsizetype space = testCase.indexOf(u' '); space >= 0)
            testCase[space] = u':';
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {testCase});
        // A child that crashes or cannot be started counts as one failure, and the remaining cases
        // still run.
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::fprintf(stderr, "[e2e] %s failed\n", qPrintable(testCase));
            ++failed;
        }
    }
    return failed;
}

bool KioskHarness::showsText(QQuickItem* item, const QString& text)
{
    if (!item || !item->isVisible())
        return false;
    // The match is exact, not a part of the text. An item without a text property reads as an
    // empty string, so looking for empty text succeeds at the first such visible item.
    if (item->property("text").toString() == text)
        return true;
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [&](QQuickItem* child) { return showsText(child, text); });
}
