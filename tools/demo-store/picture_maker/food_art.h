#pragma once

#include <QImage>
#include <QString>

// Flat illustrations of the demo shop's dishes: a table, a plate and the food on it. Each picture is
// drawn from the dish's kind and name, with a seed that makes every dish look different.
namespace FoodArt {

enum class Kind { Pizza, Burger, Chicken, Deal, Wrap, Side, Dessert, Drink };

Kind kindFromName(const QString& kind);  // "pizza", "burger", ... as the categories name them
QImage dish(Kind kind, const QString& name, quint32 seed, int size);
QImage logo(int size);
QImage homeBackground();  // 1080 x 1920, for the home screen in portrait

}  // namespace FoodArt
