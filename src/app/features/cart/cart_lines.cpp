/*
 * Turns one cart line into the map of ready-made texts that the cart page lists, taking picture,
 * chip and price from the line and its product.
 */
#include "features/cart/cart_lines.h"

#include "core/backend/kiosk_api.h"
#include "core/base/money.h"

namespace cart_lines {

QString imageUrl(const MenuProduct& product)
{
    return product.image ? KioskApi::resolveMediaUrl(*product.image) : QString();
}

QString chip(const MenuProduct& product)
{
    // The combo test comes first, so a combo that also has options shows "Combo"; a combo without
    // groups can still show "Customize".
    if (product.isCombo && !product.comboGroups.isEmpty())
        return QStringLiteral("Combo");
    if (product.addon && product.addon->hasAnyCustomizations())
        return QStringLiteral("Customize");
    return {};
}

QVariantMap row(const CartItem& line, const QString& currencySymbol)
{
    return {
        {QStringLiteral("name"), line.displayName()},
        {QStringLiteral("summary"), line.addonSummary},
        {QStringLiteral("chip"), chip(*line.product)},
        {QStringLiteral("imageUrl"), imageUrl(*line.product)},
        {QStringLiteral("quantity"), line.quantity},
        {QStringLiteral("price"), money::text(currencySymbol, line.total())},
    };
}

}  // namespace cart_lines
