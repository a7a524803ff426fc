#pragma once

#include <QPoint>
#include <QPointF>
#include <QQuickItem>
#include <QString>

#include <algorithm>

// Finding shown items by objectName in a Qt Quick item tree, for the view and end-to-end tests.
namespace item_tree {

// The visible item of that name a finger would reach: later children are drawn on top, so they are
// searched first. Null when none shows.
inline QQuickItem* visibleItem(QQuickItem* under, const QString& name)
{
    if (!under || !under->isVisible())
        return nullptr;
    if (under->objectName() == name)
        return under;
    const QList<QQuickItem*> children = under->childItems();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (QQuickItem* found = visibleItem(*it, name))
            return found;
    }
    return nullptr;
}

// The item's centre in window coordinates, where a finger taps it.
inline QPoint sceneCentre(const QQuickItem* item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Scrolls the list (a Flickable) so that the target inside it stands a third of the way down;
// a target outside the list is left as it is.
inline void scrollIntoView(QQuickItem* list, QQuickItem* target)
{
    if (!list || !list->isAncestorOf(target))
        return;
    auto* content = list->property("contentItem").value<QQuickItem*>();
    const qreal top = target->mapToItem(content, QPointF(0, 0)).y();
    const qreal maxY = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
    list->setProperty("contentY", std::clamp<qreal>(top - list->height() / 3, 0, maxY));
}

}  // namespace item_tree
