#pragma once

#include <QJSValue>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Wraps a screen's logo and publishes where it is and what its long press does, so that the offline
// overlay can put its staff-entry target exactly over it. The logo is the reporter's child and keeps
// its own touch handling. Reports come after the first frame and every 100 ms during the first
// 1.5 s, and once more after each change; a reporter on a route under the top one stays silent.
class LogoTouchReporter : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // A function, or undefined for none (the overlay then opens the staff PIN entry).
    Q_PROPERTY(QJSValue longPressAction READ longPressAction WRITE setLongPressAction NOTIFY longPressActionChanged)

public:
    explicit LogoTouchReporter(QQuickItem* parent = nullptr);
    ~LogoTouchReporter() override;

    QJSValue longPressAction() const { return m_longPressAction; }
    void setLongPressAction(const QJSValue& action);

    // Publishes the logo's place now, when it may.
    void report();

signals:
    void longPressActionChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void reportAfterNextFrame();
    bool onTopRoute() const;

    QJSValue m_longPressAction;
    QTimer m_timer;
    qint64 m_startedAt = 0;  // kiosk monotonic ms
    bool m_frameReportPending = false;
};
