/*
 * Reads the option lists of a menu item from the backend's JSON into the ProductAddon records.
 * ProductAddon::fromItemJson is the entry point: it passes one small reader per record type to
 * item_fields::list, and the group readers do the same for their nested options. The result is
 * returned only if at least one list has an entry, which the hasAnyCustomizations test decides.
 * The readers keep no state, and the order of the lists is worth preserving because cart lines
 * refer to entries by index.
 */
#include "ordering/product_options.h"

#include "core/base/item_fields.h"

namespace {

// The values are matched to the fields of ProductSize by position, as in the other readers here.
// Swapping two fields of the same type in the struct, such as price and mealPrice, would still
// compile and mix them up.
ProductSize sizeFrom(const Json& o)
{
    return {item_fields::text(o, "name"), item_fields::real(o, "price"), item_fields::real(o, "meal_price"), item_fields::image(o)};
}

SpicyLevel spicyLevelFrom(const Json& o)
{
    return {item_fields::text(o, "name"), item_fields::image(o), item_fields::trueOnly(o, "is_default")};
}

SpicyGroup spicyGroupFrom(const Json& o)
{
    return {item_fields::integer(o, "id", 0), item_fields::text(o, "type_label", QStringLiteral("Spicy Level")),
            item_fields::list(o, "options", spicyLevelFrom)};
}

CrustOption crustOptionFrom(const Json& o)
{
    return {item_fields::text(o, "name"), item_fields::trueOnly(o, "is_default"), item_fields::real(o, "extra_price"), item_fields::image(o)};
}

CrustGroup crustGroupFrom(const Json& o)
{
    return {item_fields::integer(o, "id", 0), item_fields::text(o, "type_label", QStringLiteral("Crust")),
            item_fields::trueOnly(o, "mandatory"), item_fields::trueOnly(o, "multiple_select"),
            item_fields::list(o, "options", crustOptionFrom)};
}

CustomizeIngredientItem ingredientFrom(const Json& o)
{
    return {item_fields::text(o, "name"), item_fields::real(o, "takeaway_price")};
}

CustomizeGroup customizeGroupFrom(const Json& o)
{
    return {item_fields::text(o, "type_name", QStringLiteral("Customize")), item_fields::list(o, "ingredients", ingredientFrom)};
}

ExtraIngredient extraIngredientFrom(const Json& o)
{
    // The takeaway price counts when it is above 0, else the extra price does: 0.8 and 1.5 give
    // 0.8, while 0 and 1.5 give 1.5.
    const double takeaway = item_fields::real(o, "takeaway_price");
    const double extra = item_fields::real(o, "extra_price");
    return {item_fields::text(o, "name"), takeaway > 0 ? takeaway : extra, item_fields::integer(o, "max_qty", 0)};
}

ChooseOption chooseOptionFrom(const Json& o)
{
    return {item_fields::text(o, "name"), item_fields::real(o, "price"), item_fields::trueOnly(o, "is_default")};
}

ChooseGroup chooseGroupFrom(const Json& o)
{
    // The fallbacks describe a group with one optional choice: "single", at least 0, at most 1.
    return {item_fields::text(o, "name"), item_fields::text(o, "selection_type", QStringLiteral("single")),
            item_fields::integer(o, "min_choices", 0), item_fields::integer(o, "max_choices", 1),
            item_fields::list(o, "options", chooseOptionFrom)};
}

// Sides and drinks come from several back-office forms that name their picture differently; the
// first key with text decides, even when the text is blank.
std::optional<QString> mealExtraImage(const Json& o)
{
    for (const char* key : {"image", "photo", "image_url", "img", "thumbnail"}) {
        const Json* value = item_fields::valueAt(o, key);
        // A value that is not text does not end the search: with "image" 5 and "photo" "a.png" the
        // result is "a.png". With "image" " " it is none, and "photo" is not looked at.
        if (!value || !value->is_string())
            continue;
        const QString path = item_fields::textOf(*value).trimmed();
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }
    return std::nullopt;
}

SideItem sideFrom(const Json& o)
{
    return {item_fields::text(o, "name"), item_fields::real(o, "price"), mealExtraImage(o)};
}

DrinkItem drinkFrom(const Json& o)
{
    return {item_fields::text(o, "name"), item_fields::real(o, "price"), mealExtraImage(o)};
}

}  // namespace

// Starts from an addon with the defaults of the struct and fills in what the item holds.
std::optional<ProductAddon> ProductAddon::fromItemJson(const Json& item)
{
    ProductAddon addon;
    addon.sizes = item_fields::list(item, "sizes", sizeFrom);
    addon.spicyGroups = item_fields::list(item, "kiosk_spicy_groups", spicyGroupFrom);
    addon.crustGroups = item_fields::list(item, "kiosk_crust_groups", crustGroupFrom);
    addon.customizeGroups = item_fields::list(item, "customize_groups", customizeGroupFrom);
    addon.extraIngredients = item_fields::list(item, "additional_ingredients", extraIngredientFrom);
    addon.chooseGroups = item_fields::list(item, "choose_groups", chooseGroupFrom);
    // Sides are nested one level deeper, with their quantity limits beside the list. Each limit is
    // passed as its own fallback, so the defaults 1 and 2 are stated once, in the struct; drinks
    // work alike with 1 and 3.
    if (const Json* sides = item_fields::object(item, "sides")) {
        addon.sides = item_fields::list(*sides, "items", sideFrom);
        addon.sidesMinQty = item_fields::integer(*sides, "min_qty", addon.sidesMinQty);
        addon.sidesMaxQty = item_fields::integer(*sides, "max_qty", addon.sidesMaxQty);
    }
    if (const Json* drinks = item_fields::object(item, "drinks")) {
        addon.drinks = item_fields::list(*drinks, "items", drinkFrom);
        addon.drinksMinQty = item_fields::integer(*drinks, "min_qty", addon.drinksMinQty);
        addon.drinksMaxQty = item_fields::integer(*drinks, "max_qty", addon.drinksMaxQty);
    }
    // Quantity limits do not count here: an item whose "sides" holds limits but no entries still
    // gives none.
    if (!addon.hasAnyCustomizations())
        return std::nullopt;
    return addon;
}

// Looks at which lists are filled, not at the rules inside them: a crust group counts even when
// its mandatory flag is false.
bool ProductAddon::hasRequiredSelections() const
{
    return !sizes.isEmpty() || !spicyGroups.isEmpty() || !crustGroups.isEmpty()
           || !chooseGroups.isEmpty();
}

// Choose groups, sides and drinks are left out here; hasAnyCustomizations adds them.
bool ProductAddon::hasTrueCustomizations() const
{
    return !sizes.isEmpty() || !spicyGroups.isEmpty() || !crustGroups.isEmpty()
           || !customizeGroups.isEmpty() || !extraIngredients.isEmpty();
}

// Has to cover all eight lists. A list added to the struct but not to this test would be lost for
// items that have nothing else, because fromItemJson would return none.
bool ProductAddon::hasAnyCustomizations() const
{
    return hasTrueCustomizations() || !chooseGroups.isEmpty() || hasSidesOrDrinks();
}

bool ProductAddon::hasSidesOrDrinks() const
{
    return !sides.isEmpty() || !drinks.isEmpty();
}
