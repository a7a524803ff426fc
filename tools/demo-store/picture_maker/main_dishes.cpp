/*
 * Builds each dish from simple shapes laid over one another on the painter that Art holds, so the
 * order of the calls is the stacking order. Words in the dish's name, tested with art.named(),
 * choose the recipe, while art.between(), art.inDisc() and art.vary() spread places, sizes and
 * colours. Pizza, burger and chicken come in two steps: an "Only" function draws the food alone,
 * and a short one puts a plate under it. deal() in small_dishes.cpp calls the "Only" functions to
 * set the same food, scaled down, on a tray.
 */
#include "dishes.h"

#include <QRadialGradient>

// Pizzas, burgers, chicken and wraps.
namespace FoodArt {
namespace {

// The dark spots stay on the slice: for a size of 44 their centres lie within 14.7 of the middle,
// and with half a spot's width that makes about 17 of the slice's radius of 22.
void pepperoni(Art& art, QPointF at)
{
    const qreal size = art.between(34, 44);
    art.ellipse(at, size, size, art.vary(rgb("#B32B22"), 8), 0, QPen(rgb("#8A1E17"), 2));
    for (int i = 0; i < 4; ++i)
        art.ellipse(art.inDisc(at, size / 3), 5, 4, rgb("#7E1B15", 160));
}

// Each lambda draws one piece at a given point, and scatter() calls it for random points in the
// disc. Pieces may overlap, and a later scatter() paints over an earlier one.
void pizzaToppings(Art& art, QPointF centre, qreal radius)
{
    auto scatter = [&](int count, const std::function<void(QPointF)>& one) {
        for (int i = 0; i < count; ++i)
            one(art.inDisc(centre, radius));
    };
    auto basil = [&](QPointF at) {
        const qreal angle = art.between(0, 180);
        art.ellipse(at, 38, 18, art.vary(rgb("#2E8B3D")), angle);
        art.ellipse(at, 30, 2, rgb("#6BBF59", 180), angle);
    };
    auto mozzarella = [&](QPointF at) { art.ellipse(at, 46, 42, rgb("#FFF8E7", 240), art.between(0, 180)); };
    auto ham = [&](QPointF at) { art.box(at, 30, 22, 5, art.vary(rgb("#E9A6A2")), art.between(0, 180)); };
    auto pineapple = [&](QPointF at) {
        art.box(at, 22, 20, 4, art.vary(rgb("#F5D547")), art.between(0, 180), QPen(rgb("#E2B82E"), 2));
    };
    auto pepper = [&](QPointF at) {
        art.painter.setPen(QPen(art.vary(rgb("#2F9E44")), 7, Qt::SolidLine, Qt::RoundCap));
        art.painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, hence the factor 16: this arc spans 110
        // degrees from a random whole-degree start.
        art.painter.drawArc(QRectF(at - QPointF(22, 22), QSizeF(44, 44)), int(art.between(0, 360)) * 16, 110 * 16);
    };
    auto onion = [&](QPointF at) {
        art.painter.setPen(QPen(rgb("#8E3B76", 220), 4, Qt::SolidLine, Qt::RoundCap));
        art.painter.setBrush(Qt::NoBrush);
        art.painter.drawArc(QRectF(at - QPointF(26, 26), QSizeF(52, 52)), int(art.between(0, 360)) * 16, 140 * 16);
    };
    auto olive = [&](QPointF at) { art.ellipse(at, 18, 18, Qt::NoBrush, 0, QPen(rgb("#1E1E1E"), 6)); };
    auto mushroom = [&](QPointF at) {
        const qreal angle = art.between(0, 360);
        art.ellipse(at, 36, 24, rgb("#D8C3A5"), angle, QPen(rgb("#A88B6A"), 2));
        art.box(at + QPointF(0, 8), 10, 18, 3, rgb("#E6D5BC"), angle);
    };
    auto sweetcorn = [&](QPointF at) { art.ellipse(at, 11, 10, art.vary(rgb("#FFD23F"))); };
    auto chicken = [&](QPointF at) {
        const qreal angle = art.between(0, 180);
        art.box(at, 30, 22, 7, art.vary(rgb("#E3B47C")), angle);
        art.box(at, 26, 3, 1, rgb("#8A5A2B", 160), angle + 30);
    };
    auto beef = [&](QPointF at) { art.lump(at, art.between(9, 13), art.vary(rgb("#6B3A24"))); };
    auto jalapeno = [&](QPointF at) {
        art.ellipse(at, 24, 24, rgb("#C9E79B"), 0, QPen(rgb("#3E9B35"), 5));
        art.ellipse(at, 6, 6, rgb("#F3F7D6"));
    };
    auto chilli = [&](QPointF at) { art.box(at, 16, 5, 2, rgb("#D7261E"), art.between(0, 180)); };

    // The first matching word wins, so a name with both "pepperoni" and "hot" gets the plain
    // pepperoni recipe. A name that matches nothing gets mushrooms and basil.
    if (art.named("margherita") || art.named("pizzas")) {
        scatter(9, mozzarella);
        scatter(8, basil);
    } else if (art.named("pepperoni")) {
        scatter(16, [&](QPointF at) { pepperoni(art, at); });
    } else if (art.named("hawaiian")) {
        scatter(14, ham);
        scatter(16, pineapple);
    } else if (art.named("veggie")) {
        scatter(10, pepper);
        scatter(8, onion);
        scatter(10, olive);
        scatter(8, mushroom);
        scatter(22, sweetcorn);
    } else if (art.named("bbq")) {
        scatter(16, chicken);
        scatter(8, onion);
        scatter(8, pepper);
        art.painter.setPen(QPen(rgb("#5A2A14", 210), 5, Qt::SolidLine, Qt::RoundCap));
        art.painter.setBrush(Qt::NoBrush);
        // The zigzag stays inside the topping disc. With a radius of 148 it runs from x -118 to
        // about 121 and swings 74 up and down, so its farthest corner is about 142 from the
        // centre.
        QPainterPath drizzle(centre + QPointF(-radius * 0.8, -radius * 0.5));
        for (int i = 0; i < 7; ++i)
            drizzle.lineTo(centre + QPointF(-radius * 0.8 + i * radius * 0.27, (i % 2 ? 1 : -1) * radius * 0.5));
        art.painter.drawPath(drizzle);
    } else if (art.named("meat")) {
        scatter(9, [&](QPointF at) { pepperoni(art, at); });
        scatter(10, ham);
        scatter(22, beef);
    } else if (art.named("hot")) {
        scatter(11, [&](QPointF at) { pepperoni(art, at); });
        scatter(12, jalapeno);
        scatter(26, chilli);
    } else {
        scatter(10, mushroom);
        scatter(8, basil);
    }
}

// "wings" is tested before "peri", so peri wings get the buffalo red.
QColor chickenColour(Art& art)
{
    if (art.named("buffalo") || art.named("wings"))
        return rgb("#C8431E");
    if (art.named("peri"))
        return rgb("#B5452A");
    return rgb("#D99A45");
}

// The smaller joint goes down first, centred 60 along the angle. That is the very end of the
// 120-long main piece, which then covers half of it. The cosine and sine need radians, while the
// shapes take degrees.
void wing(Art& art, QPointF at, qreal angle, QColor colour)
{
    const QPointF flat(std::cos(qDegreesToRadians(angle)) * 60, std::sin(qDegreesToRadians(angle)) * 60);
    art.ellipse(at + flat, 84, 58, art.vary(colour), angle + 35, QPen(colour.darker(130), 3));
    art.ellipse(at, 120, 66, art.vary(colour), angle, QPen(colour.darker(130), 3));
    art.speckleDisc(at, 26, 10, colour.darker(135), 7);
    art.ellipse(at - QPointF(10, 10), 50, 14, rgb("#FFFFFF", 80), angle);
}

}  // namespace

// Works from the outside in: crust, char marks, sauce, cheese, toppings. The cuts come last
// because they must run across everything else.
void pizzaOnly(Art& art)
{
    const qreal radius = 205;
    // The sauce has a radius of 175 and the 0.86 stop lies at about 176, so the visible rim is
    // almost exactly the part that darkens from the second colour to the third.
    QRadialGradient crust(kCentre, radius);
    crust.setColorAt(0, rgb("#E9B96E"));
    crust.setColorAt(0.86, rgb("#D99A4E"));
    crust.setColorAt(1, rgb("#B8733A"));
    art.ellipse(kCentre, 2 * radius, 2 * radius, crust);
    for (int i = 0; i < 40; ++i) {
        const qreal angle = art.between(0, 2 * M_PI);
        // Between 180 and 200 the char marks fall on the bare rim, which reaches from 175 to 205.
        const qreal distance = art.between(180, 200);
        art.ellipse(kCentre + QPointF(std::cos(angle) * distance, std::sin(angle) * distance), art.between(6, 14),
                    art.between(4, 8), rgb("#6B3A1C", 90), qRadiansToDegrees(angle));
    }
    const QColor sauce = art.named("bbq") ? rgb("#7A3B1E") : rgb("#C63A2B");
    art.ellipse(kCentre, 350, 350, art.vary(sauce, 6));
    for (int i = 0; i < 55; ++i)
        art.ellipse(art.inDisc(kCentre, 150), art.between(36, 70), art.between(30, 56),
                    art.vary(rgb("#F7D774", 235), 8), art.between(0, 180));
    art.speckleDisc(kCentre, 155, 90, rgb("#E8A94A", 150), 8);
    pizzaToppings(art, kCentre, 148);
    // Three full diameters 60 degrees apart make six slices. The pattern repeats every 60 degrees,
    // so a turn of 0 to 60 already covers every position.
    const qreal turn = art.between(0, 60);
    art.painter.setPen(QPen(rgb("#8E5426", 120), 3));
    for (int i = 0; i < 3; ++i) {
        const qreal angle = qDegreesToRadians(turn + i * 60);
        const QPointF reach(std::cos(angle) * radius, std::sin(angle) * radius);
        art.painter.drawLine(kCentre - reach, kCentre + reach);
    }
}

void pizza(Art& art)
{
    plate(art);
    pizzaOnly(art);
}
// Stacks the burger from the bottom up. layer() moves the shared y up by the layer's height and
// hands the drawing lambda the rectangle it has to fill, so the layer() calls must follow the
// order of the real stack. A plain burger takes 46 + 40 + 12 + 18 + 120 = 236, which puts the top
// of its last layer at 440 - 236 = 204.
void burgerOnly(Art& art)
{
    const bool muffin = art.named("muffin");
    const qreal width = muffin ? 250 : 290;
    qreal y = 440;  // the bottom of the next layer up
    auto layer = [&](qreal height, const std::function<void(QRectF)>& draw) {
        y -= height;
        draw(QRectF(kCentre.x() - width / 2, y, width, height));
    };
    auto bun = [&](QRectF r, bool top) {
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0, muffin ? rgb("#F0D29A") : rgb("#F0B060"));
        shade.setColorAt(1, muffin ? rgb("#D9B276") : rgb("#C47A30"));
        art.painter.setPen(Qt::NoPen);
        art.painter.setBrush(shade);
        if (top) {
            // A cubic curve reaches only three quarters of the way to its control points. In the
            // 120-high top layer the dome therefore peaks 22.5 below the layer's upper edge, even
            // though the control points lie 10 above it.
            QPainterPath dome(QPointF(r.left(), r.bottom()));
            dome.cubicTo(r.left(), r.top() - 10, r.right(), r.top() - 10, r.right(), r.bottom());
            dome.closeSubpath();
            art.painter.drawPath(dome);
            if (!muffin) {
                for (int i = 0; i < 26; ++i) {
                    const QPointF at(art.between(r.left() + 40, r.right() - 40),
                                     art.between(r.top() + 25, r.bottom() - 25));
                    art.ellipse(at, 9, 5, rgb("#FFF6DC"), art.between(0, 180));
                }
            } else {
                art.speckle(r.adjusted(30, 40, -30, -10), 60, rgb("#FFFFFF", 200), 5);
            }
        } else {
            art.painter.drawRoundedRect(r, 22, 22);
        }
    };
    auto patty = [&](QRectF r, const char* colour) {
        // The patty sticks out 5 beyond the bun on each side, and a corner radius close to half
        // its height makes the ends nearly round.
        art.box(r.center(), r.width() + 10, r.height(), r.height() / 2.2, art.vary(rgb(colour), 6));
        art.speckle(r.adjusted(10, 6, -10, -6), 70, rgb(colour).darker(140), 5);
    };
    auto cheese = [&](QRectF r) {
        QPainterPath slice(QPointF(r.left() - 6, r.top()));
        slice.lineTo(r.right() + 6, r.top());
        slice.lineTo(r.right() + 6, r.bottom());
        // Walks the lower edge from right to left and adds a pointed drip, 24 wide, every 45 to
        // 75. The tips hang 14 to 30 below the layer and show on the patty because the patty is
        // already drawn.
        for (qreal x = r.right() - 30; x > r.left(); x -= art.between(45, 75)) {
            slice.lineTo(x + 12, r.bottom());
            slice.lineTo(x, r.bottom() + art.between(14, 30));
            slice.lineTo(x - 12, r.bottom());
        }
        slice.lineTo(r.left() - 6, r.bottom());
        slice.closeSubpath();
        art.painter.setPen(Qt::NoPen);
        art.painter.setBrush(rgb("#F5C02E"));
        art.painter.drawPath(slice);
    };
    auto wavy = [&](QRectF r, QColor colour) {
        QPainterPath leaf(QPointF(r.left() - 16, r.center().y()));
        // Each step adds one wave 20 wide. The curve goes only halfway to its control point: in an
        // 18-high layer that point lies 11 to 19 below the middle, so the wave dips 5.5 to 9.5.
        // Bacon uses the same shape in another colour.
        for (qreal x = r.left() - 16; x <= r.right() + 16; x += 20)
            leaf.quadTo(x + 10, r.bottom() + art.between(2, 10), x + 20, r.center().y());
        leaf.lineTo(r.right() + 16, r.top());
        leaf.lineTo(r.left() - 16, r.top());
        leaf.closeSubpath();
        art.painter.setPen(QPen(colour.darker(130), 2));
        art.painter.setBrush(colour);
        art.painter.drawPath(leaf);
    };
    auto flat = [&](QRectF r, const char* colour) { art.box(r.center(), r.width() - 16, r.height(), 6, rgb(colour)); };

    layer(46, [&](QRectF r) { bun(r, false); });
    // The muffin test comes first and settles the whole filling, so words such as "chicken" or
    // "bacon" change nothing in a muffin.
    if (muffin) {
        layer(34, [&](QRectF r) { patty(r, "#8A4B2C"); });
        layer(10, cheese);
        layer(22, [&](QRectF r) {
            art.ellipse(r.center(), r.width() + 10, r.height() + 6, rgb("#FFFDF5"));
            art.ellipse(r.center(), 70, r.height(), rgb("#F7B538"));
        });
    } else if (art.named("chicken")) {
        layer(48, [&](QRectF r) { patty(r, "#D9A05B"); });
        layer(14, [&](QRectF r) { flat(r, "#F2ECDA"); });
        layer(18, [&](QRectF r) { wavy(r, rgb("#7BC043")); });
    } else if (art.named("fish")) {
        layer(44, [&](QRectF r) { patty(r, "#E7B96A"); });
        layer(10, [&](QRectF r) { flat(r, "#FAF3E3"); });
        layer(18, [&](QRectF r) { wavy(r, rgb("#8CC152")); });
    } else if (art.named("halloumi")) {
        layer(30, [&](QRectF r) {
            flat(r, "#F3E6BE");
            // On the 290-wide burger this gives six grill marks, from 30 to 230 off the left edge.
            for (qreal x = r.left() + 30; x < r.right() - 20; x += 40)
                art.box(QPointF(x, r.center().y()), 8, r.height() - 6, 3, rgb("#8A5A2B", 200), 20);
        });
        layer(14, [&](QRectF r) { flat(r, "#D94A38"); });
        layer(16, [&](QRectF r) { wavy(r, rgb("#3E7B27")); });
    } else {
        const bool twice = art.named("double");
        layer(40, [&](QRectF r) { patty(r, "#5B3321"); });
        // Unlike the branches above, these words combine. A double bacon burger gets patty,
        // cheese, patty, cheese, bacon and a ring, and its layers add up to 302 instead of 236.
        // "double" and "bacon" bring cheese even when the name doesn't mention it.
        if (art.named("cheese") || twice || art.named("bacon"))
            layer(10, cheese);
        if (twice) {
            layer(40, [&](QRectF r) { patty(r, "#5B3321"); });
            layer(10, cheese);
        }
        // Bacon and its ring replace the red slab and the green leaf rather than adding to them.
        if (art.named("bacon")) {
            layer(14, [&](QRectF r) { wavy(r, rgb("#B34A3C")); });
            layer(22, [&](QRectF r) { art.ellipse(r.center(), r.width() * 0.8, r.height(), Qt::NoBrush, 0, QPen(rgb("#D9A04E"), 9)); });
        } else {
            layer(12, [&](QRectF r) { flat(r, "#E0412F"); });
            layer(18, [&](QRectF r) { wavy(r, rgb("#7BC043")); });
        }
    }
    layer(120, [&](QRectF r) { bun(r, true); });
}

void burger(Art& art)
{
    plate(art);
    art.placed(kCentre + QPointF(0, 10), 1.3, 0, [&] {
        // The shadow is drawn inside placed() so that it is moved and scaled together with the
        // burger whose foot it lies under.
        softShadow(art, QPointF(300, 430), 330, 60);
        burgerOnly(art);
    });
}
// Chooses the arrangement by name, and a name without a known word gets the ring of wings. The dip
// pots come after the pieces, so they cover what lies beneath them.
void chickenOnly(Art& art)
{
    const QColor colour = chickenColour(art);
    if (art.named("nugget") || art.named("popcorn")) {
        const bool small = art.named("popcorn");
        for (int i = 0; i < (small ? 34 : 9); ++i) {
            // The heap is centred a little to the left to leave room for the pot at the lower
            // right.
            const QPointF at = art.inDisc(kCentre + QPointF(-30, 10), small ? 150 : 120);
            art.lump(at, small ? art.between(16, 24) : art.between(32, 42), art.vary(colour), QPen(colour.darker(125), 2));
            art.speckleDisc(at, small ? 12 : 26, small ? 4 : 10, colour.lighter(125), 5);
        }
        dipPot(art, QPointF(420, 400), small ? rgb("#F2EBDC") : rgb("#C0392B"));
    } else if (art.named("strip")) {
        for (int i = 0; i < 5; ++i) {
            // The strips are 62 wide but only 40 apart, so each one partly covers the one before.
            const QPointF at(210 + i * 40, 290 + art.between(-30, 30));
            art.box(at, 62, 190, 28, art.vary(colour), art.between(-25, 25), QPen(colour.darker(130), 2));
            art.speckleDisc(at, 50, 25, colour.lighter(130), 6);
        }
        dipPot(art, QPointF(420, 420), rgb("#F4E3B5"));
    } else if (art.named("half")) {
        art.ellipse(QPointF(280, 290), 280, 200, art.vary(colour), -15, QPen(colour.darker(140), 3));
        art.ellipse(QPointF(390, 370), 150, 90, art.vary(colour), 35, QPen(colour.darker(140), 3));
        art.painter.setPen(QPen(rgb("#4A1F0E", 170), 8, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 5; ++i)
            art.painter.drawLine(QPointF(190 + i * 40, 240), QPointF(220 + i * 40, 330));
        art.ellipse(QPointF(180, 410), 90, 60, rgb("#F7E04B"), 20, QPen(rgb("#D4B106"), 3));
        art.ellipse(QPointF(200, 180), 50, 24, rgb("#3E8E41"), -30);
    } else {
        for (int i = 0; i < 6; ++i) {
            // Six wings stand 60 degrees apart on a circle of radius 135, each up to 8 degrees
            // off. Adding 100 turns a wing roughly along the circle instead of outwards: the one
            // at 0 degrees, right of the centre, points almost straight down. The middle stays
            // free for the pot.
            const qreal angle = i * 60.0 + art.between(-8, 8);
            const QPointF at = kCentre + QPointF(std::cos(qDegreesToRadians(angle)) * 135,
                                                 std::sin(qDegreesToRadians(angle)) * 135);
            wing(art, at, angle + 100, colour);
        }
        dipPot(art, kCentre, rgb("#F1EEE4"));
        for (int i = 0; i < 3; ++i)
            art.box(QPointF(300 + i * 16, 300), 14, 90, 6, rgb("#9CCB5B"), 20);
    }
}

void chicken(Art& art)
{
    plate(art);
    chickenOnly(art);
}
void wrap(Art& art)
{
    plate(art);
    const bool falafel = art.named("falafel");
    const QColor meat = art.named("lamb") ? rgb("#8B4A2B") : rgb("#C98B4A");
    // The halves lie at (230, 250) and (370, 350), turned by 210 and 30 degrees, so their cut ends
    // face away from each other. Both use the same local coordinates, and restore() must undo the
    // move and turn before the next half starts.
    for (int half = 0; half < 2; ++half) {
        const QPointF at(300 + (half ? 70 : -70), 300 + (half ? 50 : -50));
        const qreal angle = half ? 30 : 210;
        art.painter.save();
        art.painter.translate(at);
        art.painter.rotate(angle);
        art.box(QPointF(-40, 0), 260, 140, 60, rgb("#EED7A1"), 0, QPen(rgb("#C9A66B"), 3));
        for (int i = 0; i < 18; ++i)
            art.ellipse(QPointF(art.between(-150, 60), art.between(-55, 55)), art.between(8, 18), art.between(5, 10),
                        rgb("#B07A3C", 130), art.between(0, 180));
        // The roll spans -170 to 90 in local x, so this ellipse sits on its right end and becomes
        // the cut face that carries the filling.
        art.ellipse(QPointF(90, 0), 80, 140, rgb("#F4E3BD"), 0, QPen(rgb("#E2C48A"), 6));
        art.ellipse(QPointF(90, -20), 50, 40, rgb("#6DBE45"));
        art.ellipse(QPointF(90, 25), 46, 36, rgb("#E0412F"));
        for (int i = 0; i < 6; ++i) {
            // These ranges keep the centre of every bit inside the 80 by 140 cut face, even in the
            // corner case of 22 across and 40 down.
            const QPointF bit(90 + art.between(-22, 22), art.between(-40, 40));
            falafel ? art.lump(bit, 13, rgb("#8A5A2B")) : art.box(bit, 30, 10, 4, art.vary(meat), art.between(0, 180));
        }
        art.painter.restore();
    }
    dipPot(art, QPointF(440, 160), art.named("lamb") ? rgb("#C0392B") : rgb("#F4EFE6"));
}

}  // namespace FoodArt
