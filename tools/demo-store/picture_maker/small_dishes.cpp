/*
 * Draws sides, drinks, desserts and the meal-deal trays, choosing each recipe by the first word
 * that matches the name and falling back to a default. friesCarton() and glass() are shared parts:
 * side() and deal() use the carton, while drink(), dessert() and deal() use the glass. As nothing
 * is erased, each function must draw from back to front. deal() also borrows the plateless pizza,
 * burger and chicken from main_dishes.cpp, and those read the deal's own name to choose their
 * recipe.
 */
#include "dishes.h"

#include <QLinearGradient>

// Sides, drinks, desserts and the meal-deal trays.
namespace FoodArt {

// The sticks come first so that the carton hides their lower ends. A stick centred at 200 still
// reaches down to about 282 when tilted by 14 degrees, below the carton's edge at 270, so none
// seems to float.
void friesCarton(Art& art, QColor stick)
{
    for (int i = 0; i < 24; ++i) {
        const QPointF at(art.between(215, 385), art.between(200, 260));
        art.box(at, 20, 170, 4, art.vary(stick), art.between(-14, 14), QPen(stick.darker(125), 1));
    }
    art.polygon({{200, 270}, {400, 270}, {370, 460}, {230, 460}}, rgb("#D62828"));
    art.box(QPointF(300, 360), 150, 26, 4, rgb("#FFFFFF"));
    art.box(QPointF(300, 360), 30, 26, 4, rgb("#F6BD16"));
}

// The liquid keeps about 4 inside the glass walls, so a strip of clear glass shows around it. With
// cream the drink gets a mound on top, and without it ice and bubbles.
void glass(Art& art, QColor liquid, bool cream)
{
    const QRectF rim(200, 130, 200, 40);
    softShadow(art, QPointF(300, 480), 200, 60);
    art.polygon({{200, 150}, {225, 480}, {375, 480}, {400, 150}}, rgb("#FFFFFF", 40), QPen(rgb("#FFFFFF", 170), 4));
    // Both points have the same y, so the shade runs only from left to right, which makes the
    // glass look round.
    QLinearGradient fill(QPointF(210, 0), QPointF(390, 0));
    fill.setColorAt(0, liquid.lighter(120));
    fill.setColorAt(0.5, liquid);
    fill.setColorAt(1, liquid.darker(125));
    art.polygon({{207, 200}, {228, 470}, {372, 470}, {393, 200}}, fill);
    if (cream) {
        // The sine lifts the middle blobs into a mound: the first sits at y 175, the fifth at
        // about 145 and the last back near 177.
        for (int i = 0; i < 9; ++i)
            art.ellipse(QPointF(215 + i * 21, 175 - std::sin(i * 0.4) * 30), 64, 56, rgb("#FFFDF7"));
        art.ellipse(QPointF(300, 118), 42, 42, rgb("#C8102E"));
    } else {
        for (int i = 0; i < 5; ++i)
            art.box(QPointF(art.between(240, 360), art.between(220, 320)), 50, 46, 10, rgb("#FFFFFF", 90),
                    art.between(0, 90), QPen(rgb("#FFFFFF", 140), 2));
        art.speckle(QRectF(235, 330, 130, 120), 40, rgb("#FFFFFF", 120), 6);
    }
    art.box(QPointF(350, 130), 16, 260, 6, rgb("#E63946"), 14);
    art.box(QPointF(350, 130), 16, 20, 2, rgb("#FFFFFF"), 14);
    // The rim is drawn after the straw so that its line passes in front of it.
    art.ellipse(rim.center(), rim.width(), rim.height(), Qt::NoBrush, 0, QPen(rgb("#FFFFFF", 190), 3));
    art.box(QPointF(222, 300), 10, 230, 5, rgb("#FFFFFF", 110), -4);
}

void side(Art& art)
{
    plate(art);
    // The order matters for names with two of these words: garlic bread with mozzarella is drawn
    // as bread, not as cheese sticks.
    if (art.named("onion")) {
        for (int i = 0; i < 8; ++i) {
            const QPointF at = art.inDisc(kCentre, 110);
            // Without a brush the ring's middle stays open and the rings below show through.
            art.ellipse(at, 150, 120, Qt::NoBrush, art.between(0, 180), QPen(art.vary(rgb("#D9A04E")), 26));
            art.ellipse(at, 150, 120, Qt::NoBrush, art.between(0, 180), QPen(rgb("#F2D08A", 160), 6, Qt::DotLine));
        }
    } else if (art.named("garlic")) {
        for (int i = 0; i < 4; ++i) {
            const QPointF at(200 + i * 65, 300 + (i % 2) * 30);
            art.box(at, 110, 230, 26, rgb("#B8742F"), -18);
            art.box(at, 90, 210, 22, rgb("#EFCB83"), -18);
            art.speckleDisc(at, 60, 14, rgb("#FFF3C4"), 26);
            art.speckleDisc(at, 70, 30, rgb("#3E8E41"), 5);
        }
    } else if (art.named("slaw")) {
        art.ellipse(kCentre, 380, 380, rgb("#FFFFFF"), 0, QPen(rgb("#DDDDDD"), 4));
        for (int i = 0; i < 420; ++i) {
            // pick(4) must match the number of colours here. The shreds are 40 long and centred
            // within 160, so they end inside the bowl's radius of 190.
            const QColor colours[] = {rgb("#F8F4E3"), rgb("#F28C28"), rgb("#7B3F8C"), rgb("#EDE6C8")};
            art.box(art.inDisc(kCentre, 160), 40, 5, 2, colours[art.pick(4)], art.between(0, 180));
        }
    } else if (art.named("mozzarella")) {
        for (int i = 0; i < 5; ++i) {
            const QPointF at(190 + i * 45, 300 + art.between(-20, 20));
            art.box(at, 52, 200, 24, art.vary(rgb("#E2A24A")), 12, QPen(rgb("#B97A2A"), 2));
            art.speckleDisc(at, 40, 20, rgb("#F5C77A"), 6);
        }
        art.box(QPointF(410, 250), 60, 24, 10, rgb("#FFF8E1"), 20);
        dipPot(art, QPointF(420, 420), rgb("#C0392B"));
    } else {
        friesCarton(art, art.named("sweet") ? rgb("#E07B39") : rgb("#F2C14E"));
        dipPot(art, QPointF(445, 440), rgb("#C0392B"));
    }
}

void drink(Art& art)
{
    plate(art, 230);
    if (art.named("lemonade")) {
        glass(art, rgb("#F7EFB0", 230), false);
        art.ellipse(QPointF(215, 150), 90, 90, rgb("#F4D03F"), 0, QPen(rgb("#FFF9C4"), 6));
    } else if (art.named("milkshake")) {
        // A milkshake is brown or pink by a random pick, not by its flavour in the name.
        glass(art, art.pick(2) ? rgb("#8B5A3C") : rgb("#F4A6B8"), true);
    } else {
        glass(art, rgb("#3B1F14", 240), false);
    }
}

void dessert(Art& art)
{
    plate(art);
    if (art.named("sundae")) {
        glass(art, rgb("#C68642", 200), true);
        // This area lies wholly within the liquid, so the sauce specks stay in the glass.
        art.speckle(QRectF(240, 250, 120, 180), 30, rgb("#A0632B"), 18);
    } else if (art.named("cheesecake")) {
        art.polygon({{170, 400}, {440, 330}, {430, 230}, {190, 290}}, rgb("#F6E7C1"));
        art.box(QPointF(305, 380), 280, 34, 6, rgb("#C98B4A"), -15);
        art.speckleDisc(QPointF(310, 262), 80, 30, rgb("#8E1B3A"), 22);
        art.speckleDisc(QPointF(310, 262), 90, 12, rgb("#4B2C6B"), 16);
    } else {
        for (int i = 0; i < 3; ++i) {
            // The blocks step up to the right, from (240, 330) to (340, 250), each overlapping the
            // one before.
            const QPointF at(240 + i * 50, 330 - i * 40);
            art.box(at, 150, 130, 12, art.vary(rgb("#4A2A1A"), 6), art.between(-12, 12), QPen(rgb("#2E190F"), 3));
            art.speckleDisc(at, 50, 12, rgb("#6E4630"), 10);
        }
        art.painter.setPen(QPen(rgb("#2B1509", 230), 8, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 4; ++i)
            art.painter.drawLine(QPointF(200 + i * 40, 220), QPointF(240 + i * 40, 390));
        art.lump(QPointF(410, 420), 52, rgb("#FFF8E7"), QPen(rgb("#EDE3CC"), 3));
    }
}
void deal(Art& art)
{
    softShadow(art, kCentre, 540, 440);
    art.box(kCentre, 520, 420, 30, rgb("#C0392B"), 0, QPen(rgb("#8E2A20"), 6));
    art.box(kCentre, 470, 370, 16, rgb("#FFFDF7"));
    for (qreal x = 80; x < 520; x += 28)
        art.box(QPointF(x, 300), 6, 370, 2, rgb("#F3D3CF"));
    // The main dish goes on the left, because every tray also gets fries and a dark drink on the
    // right. The tray takes the place of a plate.
    if (art.named("pizza")) {
        art.placed(QPointF(230, 290), 0.55, 0, [&] { pizzaOnly(art); });
    } else if (art.named("wings") || art.named("munch")) {
        art.placed(QPointF(225, 300), 0.6, 0, [&] { chickenOnly(art); });
    } else {
        art.placed(QPointF(200, 320), 0.58, 0, [&] { burgerOnly(art); });
        // The second burger is smaller, higher up and drawn over the first. Both come out as the
        // same kind, since they read the same name.
        if (art.named("two"))
            art.placed(QPointF(300, 210), 0.5, 0, [&] { burgerOnly(art); });
    }
    art.placed(QPointF(420, 230), 0.5, 0, [&] { friesCarton(art, rgb("#F2C14E")); });
    art.placed(QPointF(430, 390), 0.48, 0, [&] { glass(art, rgb("#3B1F14", 240), false); });
}

}  // namespace FoodArt
