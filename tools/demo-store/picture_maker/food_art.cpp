/*
 * Draws a square picture of a dish and the shop's round logo, both laid out in 600 x 600 units and
 * scaled to the requested size. For a dish, the table is painted first and the kind then selects
 * the function that paints the food over it, with the same painter, random source and name.
 */
#include "food_art.h"

#include "dishes.h"

#include <QFontDatabase>
#include <QHash>

namespace FoodArt {

Kind kindFromName(const QString& kind)
{
    static const QHash<QString, Kind> kinds = {
        {"pizza", Kind::Pizza}, {"burger", Kind::Burger}, {"chicken", Kind::Chicken}, {"deal", Kind::Deal},
        {"wrap", Kind::Wrap},   {"side", Kind::Side},     {"dessert", Kind::Dessert}, {"drink", Kind::Drink},
    };
    // The lookup is case-sensitive, and an unknown or empty kind becomes a side.
    return kinds.value(kind, Kind::Side);
}

QImage dish(Kind kind, const QString& name, quint32 seed, int size)
{
    // A new image has undefined pixels. No fill is needed here because table() covers the whole
    // canvas.
    QImage image(size, size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kCanvas, size / kCanvas);
    // The generator is made anew from the seed, so a repeated seed gives the same table. The food
    // continues the sequence where table() stopped.
    QRandomGenerator random(seed);
    Art art{painter, random, name};
    table(art);
    switch (kind) {
    case Kind::Pizza: pizza(art); break;
    case Kind::Burger: burger(art); break;
    case Kind::Chicken: chicken(art); break;
    case Kind::Deal: deal(art); break;
    case Kind::Wrap: wrap(art); break;
    case Kind::Side: side(art); break;
    case Kind::Dessert: dessert(art); break;
    case Kind::Drink: drink(art); break;
    }
    return image;
}

QImage logo(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The logo leaves its corners unpainted, so they must be cleared to transparent first.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kCanvas, size / kCanvas);
    const QColor brand = rgb("#D7263D");

    painter.setPen(Qt::NoPen);
    painter.setBrush(brand);
    painter.drawEllipse(kCentre, 290, 290);
    painter.setPen(QPen(rgb("#FFFFFF"), 10));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(kCentre, 262, 262);

    // A pizza slice standing on its tip.
    QPainterPath slice(QPointF(300, 330));
    slice.lineTo(200, 120);
    // With its control point at y = 80, the curve peaks at y = 100, level with the top of the
    // crust drawn below.
    slice.quadTo(300, 80, 400, 120);
    slice.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(rgb("#F6C343"));
    painter.drawPath(slice);
    painter.setBrush(rgb("#F0A33A"));
    painter.drawRoundedRect(QRectF(196, 100, 208, 30), 15, 15);
    painter.setBrush(rgb("#B32B22"));
    for (const QPointF& at : {QPointF(270, 170), QPointF(330, 200), QPointF(295, 255)})
        painter.drawEllipse(at, 20, 20);

    const int family = QFontDatabase::addApplicationFont(KIOSK_FONT_DIR "/Montserrat_800ExtraBold.ttf");
    // If the font file cannot be loaded, the family list is empty and the generic name is used
    // instead.
    QFont font(QFontDatabase::applicationFontFamilies(family).value(0, "Sans Serif"));
    font.setPixelSize(70);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    painter.setFont(font);
    painter.setPen(rgb("#FFFFFF"));
    painter.drawText(QRectF(0, 350, kCanvas, 90), Qt::AlignCenter, "TAVRELLO");
    font.setPixelSize(34);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    // The painter holds its own copy of the font, so the changed size and spacing must be set
    // again.
    painter.setFont(font);
    painter.drawText(QRectF(0, 430, kCanvas, 50), Qt::AlignCenter, "DEMO KITCHEN");
    return image;
}

}  // namespace FoodArt
