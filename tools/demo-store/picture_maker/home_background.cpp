/*
 * Builds the picture from back to front: planks, then food with its shadows, then translucent
 * layers of light and dark over both. Positions are image pixels, while complete dishes keep their
 * 600 x 600 canvas and are moved, turned and scaled into place by serve(). One random source runs
 * through the planks and the food, so a change in an early step also alters the random details of
 * later ones.
 */
#include "dishes.h"
#include "food_art.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <iterator>

// The home screen's portrait background: a dark walnut table lit from above, the shop's food around
// the edges, and the middle left calm and dark for the logo, the welcome lines and "Order Now".
namespace FoodArt {
namespace {

// A fixed seed makes the picture repeatable. Another value changes grain, knots and garnish
// angles, but not the positions set in food().
constexpr quint32 kSeed = 1080;

// An elliptical shadow that fades out at its rim, for things resting on the table.
void dropShadow(Art& art, QPointF centre, qreal width, qreal height, int strength = 170)
{
    // A radial gradient is circular, so it is defined on a circle of radius 1 and the painter
    // stretches it to the ellipse. At the default strength the alpha falls from 170 to 113 at 60
    // percent of the way out, then to 0 at the rim.
    QRadialGradient shade(QPointF(0, 0), 1);
    shade.setColorAt(0, rgb("#000000", strength));
    shade.setColorAt(0.6, rgb("#000000", strength * 2 / 3));
    shade.setColorAt(1, rgb("#000000", 0));
    art.painter.save();
    art.painter.translate(centre);
    art.painter.scale(width / 2, height / 2);
    art.painter.setPen(Qt::NoPen);
    art.painter.setBrush(shade);
    art.painter.drawEllipse(QPointF(0, 0), 1, 1);
    art.painter.restore();
}

// Draws wavy lines from top to bottom of the area, at random gaps that average `step`. The step
// must be above zero, or the loop would not advance.
void grain(Art& art, QRectF area, QColor wood, qreal step)
{
    QPainter& p = art.painter;
    p.save();
    // Intersecting keeps a clip the caller has already set. pizzaBoard() relies on this to hold
    // the grain inside its round face.
    p.setClipRect(area, Qt::IntersectClip);
    p.setBrush(Qt::NoBrush);
    // The lines sway by up to 8 pixels, so they start and end 8 pixels outside the area to leave
    // no bare strip at its sides.
    for (qreal x = area.left() - 8; x < area.right() + 8; x += art.between(step / 2, step * 1.5)) {
        // pick(3) is zero one time in three, so about two thirds of the lines are darker than the
        // wood and the rest lighter.
        QColor line = art.pick(3) ? wood.darker(int(art.between(115, 150))) : wood.lighter(int(art.between(112, 130)));
        line.setAlpha(int(art.between(40, 110)));
        p.setPen(QPen(line, art.between(0.8, 2.6)));
        const qreal wave = art.between(2, 8);
        const qreal phase = art.between(0, 2 * M_PI);
        const qreal stretch = art.between(140, 360);
        QPainterPath path(QPointF(x + std::sin(area.top() / stretch + phase) * wave, area.top()));
        // The extra 24 pixels carry the last point past the bottom edge, and the clip trims what
        // sticks out.
        for (qreal y = area.top(); y <= area.bottom() + 24; y += 24)
            path.lineTo(x + std::sin(y / stretch + phase) * wave, y);
        p.drawPath(path);
    }
    p.restore();
}

// Draws six unfilled rings, from 64 x 158 down to 19 x 48, so the grain shows between them. The
// outer rings are darker, and a small filled core is painted last.
void knot(Art& art, QPointF at, QColor wood)
{
    for (int ring = 6; ring >= 1; --ring) {
        QColor edge = wood.darker(130 + ring * 8);
        edge.setAlpha(120);
        art.ellipse(at, 10 + ring * 9, 26 + ring * 22, Qt::NoBrush, art.between(-4, 4), QPen(edge, 2));
    }
    art.ellipse(at, 14, 24, wood.darker(190));
}

void walnutTable(Art& art, QSizeF size)
{
    // Five edges make four planks, 196, 282, 296 and 306 pixels wide on the 1080-pixel picture.
    // The last edge follows the given width, which must be more than 774.
    const qreal seams[] = {0, 196, 478, 774, size.width()};
    for (int i = 0; i + 1 < int(std::size(seams)); ++i) {
        const QRectF plank(seams[i], 0, seams[i + 1] - seams[i], size.height());
        const QColor wood = art.vary(rgb("#4E2F1C"), 8);
        QLinearGradient tone(plank.topLeft(), plank.topRight());
        tone.setColorAt(0, wood.darker(118));
        tone.setColorAt(0.5, wood);
        tone.setColorAt(1, wood.darker(112));
        art.painter.fillRect(plank, tone);
        grain(art, plank, wood, 5);
        art.painter.save();
        art.painter.setClipRect(plank);
        // The margin of 50 leaves room for the widest ring, which reaches about 32 pixels to each
        // side. The height must be at least 600 for the vertical range to hold.
        knot(art, QPointF(art.between(plank.left() + 50, plank.right() - 50), art.between(300, size.height() - 300)), wood);
        art.painter.restore();
        art.painter.setPen(QPen(rgb("#140A05"), 6));
        art.painter.drawLine(QPointF(plank.right(), 0), QPointF(plank.right(), size.height()));
        art.painter.setPen(QPen(rgb("#7A5238", 90), 2));
        art.painter.drawLine(QPointF(plank.right() + 4, 0), QPointF(plank.right() + 4, size.height()));
    }
}

// A round oak peel with its handle pointing along `angle`.
void pizzaBoard(Art& art, QPointF at, qreal radius, qreal angle)
{
    dropShadow(art, at + QPointF(24, 34), radius * 2.3, radius * 2.3);
    const QColor oak = rgb("#B07A43");
    // The handle is drawn before the face and starts 20 pixels inside its rim, so the disc covers
    // the joint.
    art.turned(at, angle, oak.darker(112), QPen(oak.darker(140), 3), [&] {
        art.painter.drawRoundedRect(QRectF(radius - 20, -44, 260, 88), 40, 40);
        art.painter.setBrush(oak.darker(160));
        art.painter.drawEllipse(QPointF(radius + 200, 0), 14, 14);
    });
    QRadialGradient face(at - QPointF(radius / 3, radius / 3), radius * 1.6);
    face.setColorAt(0, oak.lighter(112));
    face.setColorAt(1, oak.darker(125));
    art.ellipse(at, 2 * radius, 2 * radius, face, 0, QPen(oak.darker(150), 4));
    art.painter.save();
    QPainterPath round;
    round.addEllipse(at, radius, radius);
    // The grain fills a square, so this clip cuts it to the disc.
    art.painter.setClipPath(round);
    grain(art, QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius), oak, 12);
    art.painter.restore();
}

// A red-and-white gingham napkin in the shop's colour.
void napkin(Art& art, QPointF at, qreal side, qreal angle)
{
    dropShadow(art, at + QPointF(10, 16), side * 1.35, side * 1.35, 110);
    art.turned(at, angle, rgb("#F6F1E7"), Qt::NoPen, [&] {
        const QRectF cloth(-side / 2, -side / 2, side, side);
        art.painter.drawRect(cloth);
        const qreal check = side / 12;
        // Every second one of the 12 checks gets a stripe in both directions. A single stripe
        // covers about 59 percent and a crossing about 83 percent, which gives the three tones of
        // the weave.
        for (int i = 0; i < 12; i += 2) {
            art.painter.fillRect(QRectF(cloth.left() + i * check, cloth.top(), check, side), rgb("#D7263D", 150));
            art.painter.fillRect(QRectF(cloth.left(), cloth.top() + i * check, side, check), rgb("#D7263D", 150));
        }
    });
}

void basilLeaf(Art& art, QPointF at)
{
    const qreal size = art.between(0.9, 1.4);
    const QColor green = art.vary(rgb("#2E7D32"), 15);
    // turned() restores the painter afterwards, so the scaling and the vein's pen do not affect
    // later shapes. The vein starts 8 units before the leaf does and so forms a short stalk.
    art.turned(at, art.between(0, 360), green, QPen(green.darker(140), 1.5), [&] {
        art.painter.scale(size, size);
        QPainterPath leaf(QPointF(-32, 0));
        leaf.cubicTo(-14, -22, 18, -18, 34, 0);
        leaf.cubicTo(18, 16, -14, 20, -32, 0);
        art.painter.drawPath(leaf);
        art.painter.setPen(QPen(rgb("#81C784", 170), 1.5));
        art.painter.drawLine(QPointF(-40, 1), QPointF(28, 0));
    });
}

void cherryTomato(Art& art, QPointF at)
{
    // Shadow, skin and highlight all follow from this radius and keep their proportions. The green
    // star has a fixed size.
    const qreal r = art.between(20, 27);
    dropShadow(art, at + QPointF(6, 9), r * 2.6, r * 2.6, 150);
    QRadialGradient skin(at - QPointF(r / 3, r / 3), r * 1.4);
    skin.setColorAt(0, rgb("#F25C4B"));
    skin.setColorAt(1, rgb("#A3160E"));
    art.ellipse(at, 2 * r, 2 * r, skin);
    art.ellipse(at - QPointF(r / 2.5, r / 2.5), r / 1.6, r / 3, rgb("#FFFFFF", 120), -40);
    // Each narrow ellipse passes through the centre and shows on both sides, so five of them at
    // 36-degree steps make ten points.
    for (int i = 0; i < 5; ++i)
        art.ellipse(at, 22, 5, rgb("#3E7B27"), i * 36.0);
}

void chilli(Art& art, QPointF at)
{
    const qreal angle = art.between(0, 360);
    // The pod and its stalk need different pens, so both are set inside the drawing function and
    // turned() gets none.
    art.turned(at, angle, Qt::NoBrush, Qt::NoPen, [&] {
        QPainterPath pod(QPointF(-50, 0));
        pod.cubicTo(-30, -16, 30, -14, 56, 10);
        pod.cubicTo(24, 8, -20, 14, -50, 0);
        art.painter.setPen(QPen(rgb("#7F0F0F"), 2));
        art.painter.setBrush(rgb("#C8201A"));
        art.painter.drawPath(pod);
        art.painter.setPen(QPen(rgb("#3E7B27"), 7, Qt::SolidLine, Qt::RoundCap));
        art.painter.drawLine(QPointF(-50, 0), QPointF(-66, -8));
    });
}

// Flour and sea salt, the way a pizza board leaves the table.
void dust(Art& art, QPointF centre, qreal radius, int count)
{
    for (int i = 0; i < count; ++i)
        art.ellipse(art.inDisc(centre, radius), art.between(1.5, 4), art.between(1.5, 3.5),
                    rgb("#F5EEDC", int(art.between(40, 140))));
}

// Draws one of the dishes (each named for its toppings) at a spot on the table.
void serve(Art& art, const char* name, QPointF at, qreal scale, qreal angle, void (*draw)(Art&))
{
    // The new Art refers to the same painter and random source and differs only in its name. A
    // lambda passed as `draw` must capture nothing, because the parameter is a plain function
    // pointer.
    Art dish{art.painter, art.random, QString::fromLatin1(name)};
    art.placed(at, scale, angle, [&] { draw(dish); });
}

// A slate serving board with a sheet of greaseproof paper, for the burger.
void slate(Art& art, QPointF at, QSizeF size, qreal angle)
{
    dropShadow(art, at + QPointF(18, 28), size.width() * 1.2, size.height() * 1.25);
    art.box(at, size.width(), size.height(), 18, rgb("#2B2F33"), angle, QPen(rgb("#1A1D20"), 3));
    // speckle() takes no angle, so the painter is turned by hand to match the board. The 10-pixel
    // inset keeps the specks off the edge.
    art.painter.save();
    art.painter.translate(at);
    art.painter.rotate(angle);
    art.speckle(QRectF(-size.width() / 2 + 10, -size.height() / 2 + 10, size.width() - 20, size.height() - 20), 500,
                rgb("#4A5259", 80), 4);
    art.painter.restore();
    // The paper is turned 8 degrees further than the board. With the board at -8, it lies straight
    // in the picture.
    art.box(at + QPointF(-10, 10), size.width() * 0.62, size.height() * 0.7, 2, rgb("#EADCB9", 235), angle + 8);
}

// The order of the calls is the stacking order: whatever comes later covers what is already there.
// Dishes are centred near the picture's borders, so parts of them are cut off.
void food(Art& art)
{
    // The dust goes down before the board, which hides the part beneath it.
    dust(art, QPointF(200, 380), 360, 500);
    pizzaBoard(art, QPointF(110, 250), 300, 222);
    serve(art, "Pepperoni", QPointF(110, 250), 1.3, 12, pizzaOnly);

    slate(art, QPointF(960, 330), QSizeF(470, 420), -8);
    dropShadow(art, QPointF(968, 470), 400, 90);
    serve(art, "Double Smash Burger", QPointF(960, 300), 1.15, -6, burgerOnly);

    // Plate and wings are painted in one call, so they are scaled and turned together.
    serve(art, "Buffalo Wings", QPointF(40, 1040), 0.98, 20, [](Art& wings) {
        plate(wings);
        chickenOnly(wings);
    });

    napkin(art, QPointF(1010, 990), 400, 14);
    serve(art, "Fries", QPointF(990, 950), 1.05, -10, [](Art& fries) { friesCarton(fries, rgb("#F2C14E")); });
    serve(art, "Cola", QPointF(990, 660), 0.55, 6, [](Art& cola) { glass(cola, rgb("#3B1F14", 240), false); });

    dropShadow(art, QPointF(40, 1870), 700, 700);
    serve(art, "Meat Feast", QPointF(20, 1850), 1.25, 30, pizzaOnly);
    serve(art, "Onion Rings", QPointF(1050, 1830), 0.9, 0, [](Art& rings) {
        plate(rings);
        side(rings);
    });

    // The garnish comes after the dishes and lies over them where they meet. The spots are fixed,
    // and only details such as angle or size vary.
    for (const QPointF at : {QPointF(380, 430), QPointF(300, 560), QPointF(90, 640), QPointF(320, 900),
                             QPointF(390, 1110), QPointF(760, 600), QPointF(700, 1140)})
        basilLeaf(art, at);
    for (const QPointF at : {QPointF(420, 480), QPointF(462, 505), QPointF(440, 535), QPointF(330, 1150),
                             QPointF(850, 1150), QPointF(700, 540)})
        cherryTomato(art, at);
    for (const QPointF at : {QPointF(700, 440), QPointF(340, 760), QPointF(780, 1090)})
        chilli(art, at);
}

// Dims the food, warms the middle as a lamp over the table would, and darkens the rim.
void light(Art& art, QSizeF size)
{
    // Each layer is blended over the finished table and food, so this must run after both. The
    // first one covers a third of what is below with near-black.
    QPainter& p = art.painter;
    p.fillRect(QRectF(QPointF(0, 0), size), rgb("#0B0604", 85));

    // On the 1080 x 1920 picture the lamp is centred at about (540, 806) with a radius of 1056.
    // Its glow is down to an alpha of about 26 at the nearest points of the side edges.
    QRadialGradient lamp(QPointF(size.width() / 2, size.height() * 0.42), size.height() * 0.55);
    lamp.setColorAt(0, rgb("#FFB060", 60));
    lamp.setColorAt(0.5, rgb("#FF9A40", 26));
    lamp.setColorAt(1, rgb("#FF9A40", 0));
    p.fillRect(QRectF(QPointF(0, 0), size), lamp);

    // A calm, darker band behind the logo and behind the welcome lines.
    QLinearGradient calm(QPointF(0, 0), QPointF(size.width(), 0));
    // The band runs the full height. It is strongest from x = 324 to 756 and fades to nothing at
    // both sides.
    calm.setColorAt(0, rgb("#000000", 0));
    calm.setColorAt(0.3, rgb("#000000", 50));
    calm.setColorAt(0.7, rgb("#000000", 50));
    calm.setColorAt(1, rgb("#000000", 0));
    p.fillRect(QRectF(0, 0, size.width(), size.height()), calm);

    p.save();
    p.translate(size.width() / 2, size.height() / 2);
    // Narrowing the x axis to about 0.76 turns the circular gradient into an upright oval. The
    // corners then get the full alpha of 200, while the middle of each side gets only about 39.
    p.scale(size.width() / size.height() * 1.35, 1);
    QRadialGradient rim(QPointF(0, 0), size.height() * 0.62);
    rim.setColorAt(0, rgb("#000000", 0));
    rim.setColorAt(0.55, rgb("#000000", 20));
    rim.setColorAt(1, rgb("#000000", 200));
    // The rectangle is given in the narrowed coordinates, so it is made larger than the picture to
    // reach every edge.
    p.fillRect(QRectF(-size.height(), -size.height(), 2 * size.height(), 2 * size.height()), rim);
    p.restore();
}

}  // namespace

QImage homeBackground()
{
    const QSize canvas(1080, 1920);
    QImage image(canvas, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(kSeed);
    // The name stays empty because serve() gives each dish its own.
    Art art{painter, random, QString()};
    // The planks cover the whole image, whose pixels are undefined until then.
    walnutTable(art, canvas);
    food(art);
    light(art, canvas);
    return image;
}

}  // namespace FoodArt
