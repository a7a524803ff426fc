#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The inactivity dialog's countdown ring: a light grey circle, and over it an arc in the brand
// colour for the remaining share, always ending at 12 o'clock, so the ring loses its leading part
// clockwise from 12 o'clock as the seconds pass.
class CountdownRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double fraction READ fraction WRITE setFraction NOTIFY fractionChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    static constexpr double strokeWidth = 10;
    static constexpr double inset = 8;
    static inline const QColor trackColor = QColor(0xE5, 0xE7, 0xEB);

    explicit CountdownRing(QQuickItem* parent = nullptr);

    double fraction() const { return m_fraction; }
    void setFraction(double fraction);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // Whether a ring of the old fraction must be painted again (a NaN on either side counts as a
    // change).
    static bool shouldRepaint(double oldFraction, double newFraction);

    void paint(QPainter* painter) override;

signals:
    void fractionChanged();
    void colorChanged();

private:
    double m_fraction = 1.0;
    QColor m_color = Qt::black;
};
