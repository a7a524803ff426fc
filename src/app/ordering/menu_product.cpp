#include "ordering/menu_product.h"

#include <QDebug>

#include <algorithm>

using namespace item_fields;

namespace {

std::optional<int> idOf(const Json& item)
{
    const Json* value = valueAt(item, "id");
    if (!value)
        return std::nullopt;
    bool ok = false;
    const int id = textOf(*value).toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

// Meal-deal entries switched off in the back office carry a status other than true or 1.
bool isListed(const Json& entry)
{
    const Json* status = valueAt(entry, "status");
    return !status || isTrueOrOne(*status);
}

ComboGroupItem comboItemFrom(const Json& entry)
{
    // An entry names its product by "item_id"; its own "id" is the entry's row in the deal.
    Json product = entry;
    product["id"] = entry.contains("item_id") ? entry["item_id"] : Json();
    return {MenuProduct::fromApiJson(product), trueOnly(entry, "has_customization")};
}

QList<ComboGroup> parseComboGroups(const Json& item)
{
    QList<ComboGroup> groups;
    const Json* entries = objectArray(item, "groups");
    if (!entries)
        return groups;
    for (const Json& group : *entries) {
        QList<ComboGroupItem> items;
        if (const Json* groupItems = objectArray(group, "items")) {
            for (const Json& entry : *groupItems) {
                if (isListed(entry))
                    items.append(comboItemFrom(entry));
            }
        }
        if (items.isEmpty())
            continue;
        groups.append({text(group, "name"), integer(group, "min_items", 0),
                       integer(group, "max_items", 1), items});
    }
    return groups;
}

}  // namespace

MenuProductPtr MenuProduct::fromApiJson(const Json& item)
{
    if (!item.is_object())
        throw MenuDataError(std::string("item is ") + item.type_name() + ", expected an object");

    auto product = std::make_shared<MenuProduct>();
    product->id = idOf(item);
    product->name = text(item, "name");
    product->description = text(item, "description");
    const double price = real(item, "price");
    const double strike = real(item, "strike_price");
    product->price = price;
    if (strike > 0) {
        product->price = std::min(price, strike);
        product->strikePrice = std::max(price, strike);
    }
    product->mealPrice = real(item, "meal_price");
    product->mealTakeawayPrice = real(item, "meal_takeaway_price");
    product->image = item_fields::image(item);
    product->categoryId = text(item, "category_id");
    product->addon = ProductAddon::fromItemJson(item);
    for (const MenuProductPtr& suggestion : list(item, "suggestions", fromApiJson)) {
        if (suggestion->price > 0)
            product->suggestions.append(suggestion);
    }
    const Json* isCombo = valueAt(item, "is_combo");
    product->isCombo = isCombo && isOne(*isCombo);
    const Json* withoutMeal = valueAt(item, "without_meal");
    product->withoutMeal = !(withoutMeal && isZero(*withoutMeal));
    product->comboGroups = parseComboGroups(item);
    const Json* customization = valueAt(item, "customization");
    product->customization = !(customization && isZero(*customization));
    const Json* timeEnabled = valueAt(item, "available_time_enabled");
    product->availableTimeEnabled = timeEnabled && isOne(*timeEnabled);
    if (const Json* slotsValue = valueAt(item, "timing_slots"))
        product->timingSlots = parseTimingSlots(*slotsValue);
    return product;
}

bool MenuProduct::isAvailableNow(const QDateTime& localNow) const
{
    if (!availableTimeEnabled || timingSlots.isEmpty())
        return true;
    return slotsAllow(timingSlots, localNow);
}

QList<MenuProductPtr> parseMenuProducts(const Json& items)
{
    QList<MenuProductPtr> products;
    if (!items.is_array()) {
        if (!items.is_null())
            qWarning().noquote() << "[Menu] Item list is" << items.type_name() << "- no products read";
        return products;
    }
    for (const Json& item : items) {
        try {
            products.append(MenuProduct::fromApiJson(item));
        } catch (const MenuDataError& e) {
            const QString id = item.is_object() ? text(item, "id") : QString();
            qWarning().noquote() << "[Menu] Skipped item" << (id.isEmpty() ? QStringLiteral("?") : id)
                                 << "-" << e.what();
        }
    }
    return products;
}
