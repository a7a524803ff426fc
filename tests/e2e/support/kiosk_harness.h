#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>

namespace engine {
class Engine;
class ViewController;
}

// Runs the app library (data/app.so) through the engine in this process, offscreen, and drives it
// the way a customer does: find items by objectName, tap them, wait, look.
class KioskHarness
{
public:
    explicit KioskHarness(QSize size = {1080, 1920});
    ~KioskHarness();

    // Loads and starts the app; false (with the reason on stderr) when the engine could not.
    bool start(const QStringList& arguments = {});
    engine::Engine* engine() const;
    QQuickWindow* window() const;

    // The first visible item with this objectName, searching the whole item tree; null if none.
    QQuickItem* find(const QString& objectName) const;
    // Waits until the item exists and is visible (and its window has drawn it).
    QQuickItem* waitFor(const QString& objectName, int timeoutMs = 10000) const;
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000) const;

    // A touch at the centre of the item (press and release).
    void tap(QQuickItem* item);
    bool tap(const QString& objectName, int timeoutMs = 10000);
    void longPress(QQuickItem* item, int holdMs);

    QImage grab() const;
    // Writes <name>.png into KIOSK_SCREENSHOT_DIR when it is set.
    void screenshot(const QString& name) const;

private:
    QSize m_size;
    std::unique_ptr<engine::ViewController> m_controller;
};
