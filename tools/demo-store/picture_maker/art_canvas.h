#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRandomGenerator>
#include <QString>

#include <cmath>
#include <functional>
#include <initializer_list>

// The drawing kit of the pictures: a 600 x 600 canvas with the dish centred on (300, 300), scaled
// to the picture's size at the end, and a seeded random source so that every dish looks different.
namespace FoodArt {

constexpr qreal kCanvas = 600;
inline const QPointF kCentre(300, 300);

struct Art
{
    QPainter& painter;
    QRandomGenerator& random;
    QString name;

    qreal between(qreal low, qreal high) { return low + random.generateDouble() * (high - low); }
    int pick(int count) { return int(random.bounded(count)); }
    bool named(const char* word) const { return name.contains(QLatin1String(word), Qt::CaseInsensitive); }

    QColor vary(QColor colour, int amount = 12)
    {
        const int shift = int(random.bounded(2 * amount + 1)) - amount;
        return colour.lighter(100 + shift);
    }

    // A point in a disc, denser towards the middle as food is heaped.
    QPointF inDisc(QPointF centre, qreal radius)
    {
        const qreal angle = between(0, 2 * M_PI);
        const qreal distance = radius * std::sqrt(random.generateDouble());
        return centre + QPointF(std::cos(angle) * distance, std::sin(angle) * distance);
    }

    void ellipse(QPointF centre, qreal width, qreal height, const QBrush& brush, qreal angle = 0,
                 const QPen& pen = Qt::NoPen)
    {
        turned(centre, angle, brush, pen, [&] { painter.drawEllipse(QPointF(0, 0), width / 2, height / 2); });
    }

    void box(QPointF centre, qreal width, qreal height, qreal radius, const QBrush& brush, qreal angle = 0,
             const QPen& pen = Qt::NoPen)
    {
        turned(centre, angle, brush, pen, [&] {
            painter.drawRoundedRect(QRectF(-width / 2, -height / 2, width, height), radius, radius);
        });
    }

    // One shape drawn about the origin, moved to `centre` and turned by `angle` degrees.
    template <typename Draw>
    void turned(QPointF centre, qreal angle, const QBrush& brush, const QPen& pen, Draw draw)
    {
        painter.save();
        painter.translate(centre);
        painter.rotate(angle);
        painter.setPen(pen);
        painter.setBrush(brush);
        draw();
        painter.restore();
    }

    void polygon(std::initializer_list<QPointF> corners, const QBrush& brush, const QPen& pen = Qt::NoPen)
    {
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.drawPolygon(QPolygonF(QList<QPointF>(corners)));
    }

    // An irregular round lump: nuggets, crumbs, minced meat.
    void lump(QPointF centre, qreal radius, const QBrush& brush, const QPen& pen = Qt::NoPen)
    {
        QPainterPath path;
        const int corners = 9;
        for (int i = 0; i <= corners; ++i) {
            const qreal angle = 2 * M_PI * (i % corners) / corners;
            const qreal r = radius * between(0.78, 1.12);
            const QPointF point = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
            i == 0 ? path.moveTo(point) : path.lineTo(point);
        }
        painter.setPen(pen);
        painter.setBrush(brush);
        painter.drawPath(path);
    }

    void speckle(QRectF area, int count, QColor colour, qreal size)
    {
        for (int i = 0; i < count; ++i) {
            const QPointF point(between(area.left(), area.right()), between(area.top(), area.bottom()));
            ellipse(point, size * between(0.5, 1.2), size * between(0.4, 1.0), vary(colour, 20), between(0, 180));
        }
    }

    void speckleDisc(QPointF centre, qreal radius, int count, QColor colour, qreal size)
    {
        for (int i = 0; i < count; ++i)
            ellipse(inDisc(centre, radius), size * between(0.5, 1.2), size * between(0.4, 1.0), vary(colour, 20),
                    between(0, 180));
    }

    // Draws `draw` around the canvas centre, moved to `at` and scaled, for dishes made of dishes.
    void placed(QPointF at, qreal scale, qreal angle, const std::function<void()>& draw)
    {
        painter.save();
        painter.translate(at);
        painter.rotate(angle);
        painter.scale(scale, scale);
        painter.translate(-kCentre);
        draw();
        painter.restore();
    }
};

QColor rgb(const char* hex, int alpha = 255);

void table(Art& art);
void softShadow(Art& art, QPointF centre, qreal width, qreal height);
void plate(Art& art, qreal radius = 262);
void dipPot(Art& art, QPointF centre, QColor sauce);

}  // namespace FoodArt
