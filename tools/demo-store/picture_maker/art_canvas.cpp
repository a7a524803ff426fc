/*
 * Paints what surrounds a dish in the 600 x 600 canvas: the table surface, a plate with its
 * shadow, and a pot of sauce. The functions draw through the painter in Art, and table() and
 * plate() take their choices from its random source. An extra or missing random call therefore
 * changes whatever is painted later for the same seed. table() fills the whole canvas, so it has
 * to come before anything that lies on it.
 */
#include "art_canvas.h"

#include <QRadialGradient>

namespace FoodArt {

QColor rgb(const char* hex, int alpha)
{
    QColor colour = QColor::fromString(QLatin1String(hex));
    colour.setAlpha(alpha);
    return colour;
}

void table(Art& art)
{
    QPainter& p = art.painter;
    switch (art.pick(4)) {
    case 0: {  // oak planks
        const QColor wood = art.vary(rgb("#B9844F"), 10);
        p.fillRect(QRectF(0, 0, kCanvas, kCanvas), wood);
        // The height y also serves as the phase of the sine, so neighbouring grain lines do not
        // bend in step.
        for (qreal y = 0; y < kCanvas; y += 3) {
            QColor grain = art.vary(wood, 18);
            grain.setAlpha(90);
            p.setPen(QPen(grain, art.between(1, 3)));
            QPainterPath path(QPointF(0, y));
            const qreal wave = art.between(1, 4);
            for (qreal x = 0; x <= kCanvas; x += 40)
                path.lineTo(x, y + std::sin(x / 90 + y) * wave);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }
        p.setPen(QPen(wood.darker(150), 3));
        for (qreal y = art.between(40, 140); y < kCanvas; y += 150)
            p.drawLine(QPointF(0, y), QPointF(kCanvas, y));
        break;
    }
    case 1: {  // slate
        p.fillRect(QRectF(0, 0, kCanvas, kCanvas), art.vary(rgb("#3F474E"), 8));
        art.speckle(QRectF(0, 0, kCanvas, kCanvas), 2500, rgb("#5A636B", 90), 5);
        art.speckle(QRectF(0, 0, kCanvas, kCanvas), 1200, rgb("#2A3036", 90), 4);
        break;
    }
    case 2: {  // linen
        const QColor linen = art.vary(rgb("#EFE6D6"), 4);
        p.fillRect(QRectF(0, 0, kCanvas, kCanvas), linen);
        for (qreal i = 0; i < kCanvas; i += 3) {
            p.setPen(QPen(art.vary(linen.darker(112), 6), 1));
            p.drawLine(QPointF(0, i), QPointF(kCanvas, i + art.between(-1, 1)));
            p.setPen(QPen(art.vary(linen.darker(106), 6), 1));
            p.drawLine(QPointF(i, 0), QPointF(i + art.between(-1, 1), kCanvas));
        }
        break;
    }
    default: {  // terracotta tiles
        p.fillRect(QRectF(0, 0, kCanvas, kCanvas), rgb("#E6D3BD"));
        // Each 150-unit cell holds a 144-unit tile inset by 3, which leaves 6-unit joints of the
        // background colour and gives 4 x 4 tiles.
        for (qreal x = 0; x < kCanvas; x += 150) {
            for (qreal y = 0; y < kCanvas; y += 150) {
                p.fillRect(QRectF(x + 3, y + 3, 144, 144), art.vary(rgb("#C8714A"), 8));
                art.speckle(QRectF(x + 3, y + 3, 144, 144), 120, rgb("#A9583A", 110), 4);
            }
        }
        break;
    }
    }
}

void softShadow(Art& art, QPointF centre, qreal width, qreal height)
{
    // Ten faint ellipses shrink by 4 units each. One layer covers about 3.5 percent at the rim,
    // and all ten together about 30 percent in the middle, which makes the edge soft.
    for (int i = 0; i < 10; ++i)
        art.ellipse(centre + QPointF(10, 16), width - i * 4, height - i * 4, rgb("#000000", 9));
}

void plate(Art& art, qreal radius)
{
    softShadow(art, kCentre, 2 * radius + 20, 2 * radius + 20);
    const QColor colours[] = {rgb("#FFFFFF"), rgb("#F7F1E6"), rgb("#EAF1F6")};
    const QColor body = colours[art.pick(3)];
    QRadialGradient rim(kCentre - QPointF(80, 80), radius * 1.6);
    rim.setColorAt(0, body);
    rim.setColorAt(1, body.darker(118));
    art.ellipse(kCentre, 2 * radius, 2 * radius, rim, 0, QPen(body.darker(125), 2));
    // The well's gradient starts at the lower right, opposite to the rim's, so the middle looks
    // hollow. Its width of 1.56 * radius is 78 percent of the plate's.
    QRadialGradient well(kCentre + QPointF(40, 40), radius);
    well.setColorAt(0, body);
    well.setColorAt(1, body.darker(108));
    art.ellipse(kCentre, 1.56 * radius, 1.56 * radius, well, 0, QPen(body.darker(115), 2));
}

void dipPot(Art& art, QPointF centre, QColor sauce)
{
    art.ellipse(centre + QPointF(4, 6), 96, 96, rgb("#000000", 40));
    art.ellipse(centre, 92, 92, rgb("#FAFAFA"), 0, QPen(rgb("#D0D0D0"), 2));
    QRadialGradient gloss(centre - QPointF(12, 12), 44);
    gloss.setColorAt(0, sauce.lighter(130));
    gloss.setColorAt(1, sauce);
    art.ellipse(centre, 72, 72, gloss);
}

}  // namespace FoodArt
