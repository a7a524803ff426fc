#pragma once

#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTestEventLoop>

// What the view tests share: finding a shown item by name and touching the screen as a finger does.
namespace touch_view {

// The first visible item of that name in the item tree.
inline QQuickItem* visibleItem(QQuickItem* under, const QString& name)
{
    if (!under->isVisible())
        return nullptr;
    if (under->objectName() == name)
        return under;
    for (QQuickItem* child : under->childItems()) {
        if (QQuickItem* found = visibleItem(child, name))
            return found;
    }
    return nullptr;
}

// A press and release at a point of the window, then a moment for the handlers to run.
inline void tapAt(QWindow* window, const QPoint& at)
{
    static QPointingDevice* const touchScreen = QTest::createTouchDevice();
    QTest::touchEvent(window, touchScreen).press(0, at);
    QTest::touchEvent(window, touchScreen).release(0, at);
    QTestEventLoop::instance().enterLoopMSecs(30);
}

inline void tapCentre(QWindow* window, const QQuickItem* item)
{
    tapAt(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

}  // namespace touch_view
