#pragma once

#include "ordering/cart_item.h"

#include <QString>
#include <QVariantMap>

// How a cart line reads on the cart page.
namespace cart_lines {

// The product picture's address: a full address as it is, a relative path on the backend's media
// base; empty for the plate placeholder.
QString imageUrl(const MenuProduct& product);
// "Combo" for a meal deal with groups, "Customize" for a product with options, else empty (no chip).
QString chip(const MenuProduct& product);
// name, summary, chip, imageUrl, quantity and price (the line's amount with the currency symbol).
QVariantMap row(const CartItem& line, const QString& currencySymbol);

}  // namespace cart_lines
