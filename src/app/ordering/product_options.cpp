#include "ordering/product_options.h"

#include "core/base/item_fields.h"

using namespace item_fields;

namespace {

ProductSize sizeFrom(const Json& o)
{
    return {text(o, "name"), real(o, "price"), real(o, "meal_price"), image(o)};
}

SpicyLevel spicyLevelFrom(const Json& o)
{
    return {text(o, "name"), image(o), trueOnly(o, "is_default")};
}

SpicyGroup spicyGroupFrom(const Json& o)
{
    return {integer(o, "id", 0), text(o, "type_label", QStringLiteral("Spicy Level")),
            list(o, "options", spicyLevelFrom)};
}

CrustOption crustOptionFrom(const Json& o)
{
    return {text(o, "name"), trueOnly(o, "is_default"), real(o, "extra_price"), image(o)};
}

CrustGroup crustGroupFrom(const Json& o)
{
    return {integer(o, "id", 0), text(o, "type_label", QStringLiteral("Crust")),
            trueOnly(o, "mandatory"), trueOnly(o, "multiple_select"),
            list(o, "options", crustOptionFrom)};
}

CustomizeIngredientItem ingredientFrom(const Json& o)
{
    return {text(o, "name"), real(o, "takeaway_price")};
}

CustomizeGroup customizeGroupFrom(const Json& o)
{
    return {text(o, "type_name", QStringLiteral("Customize")), list(o, "ingredients", ingredientFrom)};
}

ExtraIngredient extraIngredientFrom(const Json& o)
{
    const double takeaway = real(o, "takeaway_price");
    const double extra = real(o, "extra_price");
    return {text(o, "name"), takeaway > 0 ? takeaway : extra, integer(o, "max_qty", 0)};
}

ChooseOption chooseOptionFrom(const Json& o)
{
    return {text(o, "name"), real(o, "price"), trueOnly(o, "is_default")};
}

ChooseGroup chooseGroupFrom(const Json& o)
{
    return {text(o, "name"), text(o, "selection_type", QStringLiteral("single")),
            integer(o, "min_choices", 0), integer(o, "max_choices", 1),
            list(o, "options", chooseOptionFrom)};
}

// Sides and drinks come from several back-office forms that name their picture differently; the
// first key with text decides, even when the text is blank.
std::optional<QString> mealExtraImage(const Json& o)
{
    for (const char* key : {"image", "photo", "image_url", "img", "thumbnail"}) {
        const Json* value = valueAt(o, key);
        if (!value || !value->is_string())
            continue;
        const QString path = textOf(*value).trimmed();
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

SideItem sideFrom(const Json& o)
{
    return {text(o, "name"), real(o, "price"), mealExtraImage(o)};
}

DrinkItem drinkFrom(const Json& o)
{
    return {text(o, "name"), real(o, "price"), mealExtraImage(o)};
}

}  // namespace

std::optional<ProductAddon> ProductAddon::fromItemJson(const Json& item)
{
    ProductAddon addon;
    addon.sizes = list(item, "sizes", sizeFrom);
    addon.spicyGroups = list(item, "kiosk_spicy_groups", spicyGroupFrom);
    addon.crustGroups = list(item, "kiosk_crust_groups", crustGroupFrom);
    addon.customizeGroups = list(item, "customize_groups", customizeGroupFrom);
    addon.extraIngredients = list(item, "additional_ingredients", extraIngredientFrom);
    addon.chooseGroups = list(item, "choose_groups", chooseGroupFrom);
    if (const Json* sides = object(item, "sides")) {
        addon.sides = list(*sides, "items", sideFrom);
        addon.sidesMinQty = integer(*sides, "min_qty", addon.sidesMinQty);
        addon.sidesMaxQty = integer(*sides, "max_qty", addon.sidesMaxQty);
    }
    if (const Json* drinks = object(item, "drinks")) {
        addon.drinks = list(*drinks, "items", drinkFrom);
        addon.drinksMinQty = integer(*drinks, "min_qty", addon.drinksMinQty);
        addon.drinksMaxQty = integer(*drinks, "max_qty", addon.drinksMaxQty);
    }
    if (!addon.hasAnyCustomizations())
        return std::nullopt;
    return addon;
}

bool ProductAddon::hasRequiredSelections() const
{
    return !sizes.isEmpty() || !spicyGroups.isEmpty() || !crustGroups.isEmpty()
           || !chooseGroups.isEmpty();
}

bool ProductAddon::hasTrueCustomizations() const
{
    return !sizes.isEmpty() || !spicyGroups.isEmpty() || !crustGroups.isEmpty()
           || !customizeGroups.isEmpty() || !extraIngredients.isEmpty();
}

bool ProductAddon::hasAnyCustomizations() const
{
    return hasTrueCustomizations() || !chooseGroups.isEmpty() || hasSidesOrDrinks();
}

bool ProductAddon::hasSidesOrDrinks() const
{
    return !sides.isEmpty() || !drinks.isEmpty();
}
