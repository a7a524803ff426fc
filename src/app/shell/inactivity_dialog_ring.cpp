/*
 * Paints the countdown ring from a fraction and a colour. Each setter stores a changed value,
 * signals it and requests an update, which later leads to paint; there the full track goes first
 * and the arc over it.
 */
#include "shell/inactivity_dialog_ring.h"

#include <QPainter>

#include <cmath>

CountdownRing::CountdownRing(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

bool CountdownRing::shouldRepaint(double oldFraction, double newFraction)
{
    return std::isnan(oldFraction) || std::isnan(newFraction) || oldFraction != newFraction;
}

void CountdownRing::setFraction(double fraction)
{
    if (!shouldRepaint(m_fraction, fraction))
        return;
    m_fraction = fraction;
    emit fractionChanged();
    update();
}

void CountdownRing::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void CountdownRing::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2, height() / 2);
    // The inset of 8 covers half the stroke of 10, so the outline keeps 3 units from the left and
    // right edges.
    const double radius = width() / 2 - inset;
    const QRectF square(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(trackColor, strokeWidth));
    painter->drawEllipse(square);

    // Written as a negation so that NaN also stops here.
    if (!(m_fraction > 0))
        return;
    // Clockwise from 3 o'clock in the text's terms; QPainter counts degrees anticlockwise.
    const double startDegrees = (1 - m_fraction) * 360.0 - 90.0;
    const double sweepDegrees = m_fraction * 360.0;
    QPen arcPen(m_color, strokeWidth);
    arcPen.setCapStyle(Qt::RoundCap);
    painter->setPen(arcPen);
    // At 0.25 the arc starts at 180 (9 o'clock) and sweeps 90 up to 12 o'clock; drawArc takes
    // sixteenths of a degree, so it gets -2880 and -1440.
    painter->drawArc(square, int(std::lround(-startDegrees * 16)), int(std::lround(-sweepDegrees * 16)));
}
