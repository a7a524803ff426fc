#include "kiosk_harness.h"

#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointingDevice>
#include <QTest>

namespace {

QQuickItem* findIn(QQuickItem* item, const QString& objectName)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == objectName)
        return item;
    // Later children are drawn on top; a name found there is the one a finger would reach.
    const QList<QQuickItem*> children = item->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (QQuickItem* found = findIn(*it, objectName))
            return found;
    }
    return nullptr;
}

QString appLibraryPath()
{
    const QString binDir = qEnvironmentVariable("KIOSK_BIN_DIR");
    return QDir(binDir).filePath(QStringLiteral("data/app.so"));
}

QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

}  // namespace

KioskHarness::KioskHarness(QSize size)
    : m_size(size)
{
}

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
    m_controller->view()->showNormal();
    return QTest::qWaitForWindowExposed(window());
}

engine::Engine* KioskHarness::engine() const
{
    return m_controller ? m_controller->engine() : nullptr;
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
    return w ? findIn(w->contentItem(), objectName) : nullptr;
}

QQuickItem* KioskHarness::waitFor(const QString& objectName, int timeoutMs) const
{
    QQuickItem* found = nullptr;
    waitUntil([&] {
        found = find(objectName);
        return found != nullptr;
    }, timeoutMs);
    return found;
}

bool KioskHarness::waitUntil(const std::function<bool()>& condition, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(2);
    }
    return true;
}

void KioskHarness::tap(QQuickItem* item)
{
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::touchEvent(window(), touchScreen()).press(0, centre, window());
    QTest::touchEvent(window(), touchScreen()).release(0, centre, window());
    QCoreApplication::processEvents();
}

bool KioskHarness::tap(const QString& objectName, int timeoutMs)
{
    QQuickItem* item = waitFor(objectName, timeoutMs);
    if (!item)
        return false;
    tap(item);
    return true;
}

void KioskHarness::longPress(QQuickItem* item, int holdMs)
{
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::touchEvent(window(), touchScreen()).press(0, centre, window());
    QDeadlineTimer hold(holdMs);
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

void KioskHarness::screenshot(const QString& name) const
{
    const QString dir = qEnvironmentVariable("KIOSK_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QImage image = grab();
    if (!image.save(QDir(dir).filePath(name + QStringLiteral(".png"))))
        qWarning().noquote() << "[e2e] could not write screenshot" << name;
}
