/*
 * Turns backend item objects into shared product records. A page's array enters through
 * parseMenuProducts, which calls fromApiJson for each element; that function calls itself for
 * suggestions and, through parseComboGroups, for meal-deal entries, so one item can yield a whole
 * tree of products. A MenuDataError thrown at any depth of that tree is caught at the top-level
 * element and costs that element alone. isAvailableNow works on the finished record and takes the
 * time from its caller.
 */
#include "ordering/menu_product.h"

#include <QDebug>

#include <algorithm>

namespace {

std::optional<int> idOf(const Json& item)
{
    const Json* value = item_fields::valueAt(item, "id");
    if (!value)
        return std::nullopt;
    bool ok = false;
    // Text that is no whole number, or one too large for int, gives no id instead of an error, so
    // the product still loads: "42" gives 42, "42a" gives none.
    const int id = item_fields::textOf(*value).toInt(&ok);
    return ok ? std::optional<int>(id) : std::nullopt;
}

// Meal-deal entries switched off in the back office carry a status other than true or 1.
bool isListed(const Json& entry)
{
    // An entry without a status counts as listed.
    const Json* status = item_fields::valueAt(entry, "status");
    return !status || item_fields::isTrueOrOne(*status);
}

ComboGroupItem comboItemFrom(const Json& entry)
{
    // An entry names its product by "item_id"; its own "id" is the entry's row in the deal.
    Json product = entry;
    // fromApiJson reads "id", so the copy's row number has to be replaced first: {"id": 7,
    // "item_id": 42} becomes product 42. Without "item_id" the id is set to null, so the row
    // number never passes for a product id.
    product["id"] = entry.contains("item_id") ? entry["item_id"] : Json();
    return {MenuProduct::fromApiJson(product), item_fields::trueOnly(entry, "has_customization")};
}

QList<ComboGroup> parseComboGroups(const Json& item)
{
    QList<ComboGroup> groups;
    const Json* entries = item_fields::objectArray(item, "groups");
    if (!entries)
        return groups;
    for (const Json& group : *entries) {
        QList<ComboGroupItem> items;
        if (const Json* groupItems = item_fields::objectArray(group, "items")) {
            for (const Json& entry : *groupItems) {
                if (isListed(entry))
                    items.append(comboItemFrom(entry));
            }
        }
        // Dropped groups leave no gap, and cart selections index this shortened list: if the
        // second of three groups has no listed entry, the third gets index 1.
        if (items.isEmpty())
            continue;
        groups.append({item_fields::text(group, "name"), item_fields::integer(group, "min_items", 0),
                       item_fields::integer(group, "max_items", 1), items});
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
    product->name = item_fields::text(item, "name");
    product->description = item_fields::text(item, "description");
    const double price = item_fields::real(item, "price");
    const double strike = item_fields::real(item, "strike_price");
    product->price = price;
    // The lower price is charged and the higher one is kept as the strike price, whichever key
    // held it: 8 and 10 give the same result as 10 and 8. A strike price of zero or less leaves
    // the price as read and no strike price set.
    if (strike > 0) {
        product->price = std::min(price, strike);
        product->strikePrice = std::max(price, strike);
    }
    product->mealPrice = item_fields::real(item, "meal_price");
    product->mealTakeawayPrice = item_fields::real(item, "meal_takeaway_price");
    product->image = item_fields::image(item);
    product->categoryId = item_fields::text(item, "category_id");
    product->addon = ProductAddon::fromItemJson(item);
    for (const MenuProductPtr& suggestion : item_fields::list(item, "suggestions", fromApiJson)) {
        if (suggestion->price > 0)
            product->suggestions.append(suggestion);
    }
    // The flags differ in what a missing key means: isCombo and availableTimeEnabled need an
    // explicit one, while withoutMeal and customization stay true until an explicit zero.
    const Json* isCombo = item_fields::valueAt(item, "is_combo");
    product->isCombo = isCombo && item_fields::isOne(*isCombo);
    const Json* withoutMeal = item_fields::valueAt(item, "without_meal");
    product->withoutMeal = !(withoutMeal && item_fields::isZero(*withoutMeal));
    product->comboGroups = parseComboGroups(item);
    const Json* customization = item_fields::valueAt(item, "customization");
    product->customization = !(customization && item_fields::isZero(*customization));
    const Json* timeEnabled = item_fields::valueAt(item, "available_time_enabled");
    product->availableTimeEnabled = timeEnabled && item_fields::isOne(*timeEnabled);
    if (const Json* slotsValue = item_fields::valueAt(item, "timing_slots"))
        product->timingSlots = parseTimingSlots(*slotsValue);
    return product;
}

bool MenuProduct::isAvailableNow(const QDateTime& localNow) const
{
    // With the switch on but no slots, the product is offered at all times.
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
            // No product exists after a throw, so the id for the log comes from the raw item.
            const QString id = item.is_object() ? item_fields::text(item, "id") : QString();
            qWarning().noquote() << "[Menu] Skipped item" << (id.isEmpty() ? QStringLiteral("?") : id)
                                 << "-" << e.what();
        }
    }
    return products;
}
