#pragma once

#include "demo_store.h"

#include <nlohmann/json.hpp>

// The bulk of the demo menu, grown from a few templates so that the menu is large enough to matter
// (paging, pre-cache runs, parse time) while only the hand-made products are written out in full.
// Each template names a category and a hand-made model product; every style crossed with every
// dish becomes a product with the model's options, its own name, price and a picture of the shop.
namespace MenuTemplates {

// Appends the templates' categories and products to the store. Throws std::runtime_error with the
// text to show when a template is misshapen or names a model the shop does not have.
void grow(DemoStore& store, const nlohmann::ordered_json& templates);

}  // namespace MenuTemplates
