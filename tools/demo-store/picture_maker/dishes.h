#pragma once

#include "art_canvas.h"

// Each dish drawn on its table; the "Only" forms draw the food alone, for meal-deal trays.
namespace FoodArt {

void pizzaOnly(Art& art);
void burgerOnly(Art& art);
void chickenOnly(Art& art);
void friesCarton(Art& art, QColor stick);
void glass(Art& art, QColor liquid, bool cream);

void pizza(Art& art);
void burger(Art& art);
void chicken(Art& art);
void wrap(Art& art);
void side(Art& art);
void drink(Art& art);
void dessert(Art& art);
void deal(Art& art);

}  // namespace FoodArt
