#pragma once

#include "shell/navigator.h"

#include <optional>

#include <qcoro/qcorotask.h>

// The question a product with a meal option asks before its options sheet: "Make a Meal" or
// "Continue without a Meal".
namespace meal_question {

Navigator::Route route();

// True after "Make a Meal", false after "Continue without a Meal", none when the sheet was closed
// another way (a tap outside, a swipe down, a replacement of the route stack).
QCoro::Task<std::optional<bool>> ask();

}  // namespace meal_question
