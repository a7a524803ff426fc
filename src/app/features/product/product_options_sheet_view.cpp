// What the sheet view reads: the header, the tiles and rows of each section, and the choices in
// the shape the view binds to (groups and ingredients by their position in the product's lists).
#include "features/product/product_options_sheet.h"

#include "core/config/kiosk_config.h"
#include "core/backend/kiosk_api.h"

namespace {

// An amount of zero or less gives an empty string, so a choice without a surcharge shows no price;
// a positive one gets a leading plus sign.
QString priceStep(double amount)
{
    return amount > 0 ? QStringLiteral("+") + KioskConfig::priceText(amount) : QString();
}

}  // namespace

QString ProductOptionsSheetState::title() const
{
    return isMeal() ? m_inputs.product->name + QStringLiteral(" - Meal") : m_inputs.product->name;
}

QString ProductOptionsSheetState::description() const
{
    return m_inputs.product->description;
}

QString ProductOptionsSheetState::priceText() const
{
    return KioskConfig::priceText(basePrice());
}

// Empty means that no struck-out price is shown: for a meal, for a product without one, and for a
// value of zero or less.
QString ProductOptionsSheetState::strikePriceText() const
{
    const std::optional<double>& strike = m_inputs.product->strikePrice;
    if (isMeal() || !strike || *strike <= 0)
        return {};
    return KioskConfig::priceText(*strike);
}

QString ProductOptionsSheetState::imageUrl() const
{
    return KioskApi::resolveMediaUrl(m_inputs.product->image.value_or(QString()));
}

// True when the product has options to list, or when it is a combo with at least one group; a
// combo flag alone with no groups does not count.
bool ProductOptionsSheetState::tall() const
{
    const MenuProduct& product = *m_inputs.product;
    return addon() || (product.isCombo && !product.comboGroups.isEmpty());
}

// Tiles keep the order of the product's sizes, because a tile's position is the index selectSize()
// expects. The surcharge depends on whether the sheet is for a meal, so the same size can show a
// different price there.
QVariantList ProductOptionsSheetState::sizeTiles() const
{
    QVariantList tiles;
    if (!addon())
        return tiles;
    for (const ProductSize& size : addon()->sizes) {
        tiles.append(QVariantMap{{QStringLiteral("name"), size.name},
                                 {QStringLiteral("priceText"), priceStep(size.getEffectivePrice(isMeal()))},
                                 {QStringLiteral("image"), size.image.value_or(QString())}});
    }
    return tiles;
}

// Groups and levels keep the product's order; their positions are the two indexes
// selectSpicyLevel() takes, so no entry may be skipped or sorted here.
QVariantList ProductOptionsSheetState::spicyGroups() const
{
    QVariantList groups;
    if (!addon())
        return groups;
    for (const SpicyGroup& group : addon()->spicyGroups) {
        QVariantList levels;
        for (const SpicyLevel& level : group.levels) {
            levels.append(QVariantMap{{QStringLiteral("name"), level.name},
                                      {QStringLiteral("image"), level.image.value_or(QString())}});
        }
        groups.append(QVariantMap{{QStringLiteral("title"), group.typeLabel}, {QStringLiteral("levels"), levels}});
    }
    return groups;
}

QVariantList ProductOptionsSheetState::crustGroups() const
{
    QVariantList groups;
    if (!addon())
        return groups;
    for (const CrustGroup& group : addon()->crustGroups) {
        QVariantList options;
        for (const CrustOption& option : group.options) {
            options.append(QVariantMap{{QStringLiteral("name"), option.name},
                                       {QStringLiteral("priceText"), priceStep(option.extraPrice)},
                                       {QStringLiteral("image"), option.image.value_or(QString())}});
        }
        // A mandatory group is marked in its title alone: a label of "Crust" is shown as "Crust
        // (Required)".
        const QString title = group.mandatory ? group.typeLabel + QStringLiteral(" (Required)") : group.typeLabel;
        groups.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("options"), options}});
    }
    return groups;
}

QVariantList ProductOptionsSheetState::customizeGroups() const
{
    QVariantList groups;
    if (!addon())
        return groups;
    for (const CustomizeGroup& group : addon()->customizeGroups) {
        QVariantList ingredients;
        for (const CustomizeIngredientItem& ingredient : group.ingredients) {
            // An ingredient whose extra portion costs nothing gets an empty label rather than a
            // zero price.
            const QString extraLabel = ingredient.price > 0 ? QStringLiteral("Extra ") + KioskConfig::priceText(ingredient.price) : QString();
            ingredients.append(QVariantMap{{QStringLiteral("name"), ingredient.name},
                                           {QStringLiteral("extraLabel"), extraLabel}});
        }
        groups.append(QVariantMap{{QStringLiteral("title"), group.typeName},
                                  {QStringLiteral("ingredients"), ingredients}});
    }
    return groups;
}

QVariantList ProductOptionsSheetState::extraIngredients() const
{
    QVariantList rows;
    if (!addon())
        return rows;
    for (const ExtraIngredient& extra : addon()->extraIngredients) {
        // The price is shown as it is, even when zero; unlike sizes and crusts, extras do not go
        // through priceStep().
        rows.append(QVariantMap{{QStringLiteral("name"), extra.name}, {QStringLiteral("priceText"), KioskConfig::priceText(extra.price)}});
    }
    return rows;
}

QVariantList ProductOptionsSheetState::spicySelection() const
{
    QVariantList chosen;
    if (!addon())
        return chosen;
    // Choices are stored by group id but the view reads them by position, so each group adds
    // exactly one entry, with -1 for no choice. Three groups where only the second has level 2
    // chosen give [-1, 2, -1].
    for (const SpicyGroup& group : addon()->spicyGroups)
        chosen.append(m_selectedSpicyGroups.value(group.id, -1));
    return chosen;
}

// One list of chosen positions per crust group, in the product's order; a group without a choice
// contributes an empty list, which keeps later groups at their own index.
QVariantList ProductOptionsSheetState::crustSelection() const
{
    QVariantList chosen;
    if (!addon())
        return chosen;
    for (const CrustGroup& group : addon()->crustGroups) {
        QVariantList indexes;
        for (int index : m_selectedCrustGroups.value(group.id))
            indexes.append(index);
        // The explicit QVariant keeps the inner list as one element. Appending the QVariantList
        // itself would pick the overload that joins lists, so [0, 2] and [] would become [0, 2]
        // instead of [[0, 2], []].
        chosen.append(QVariant(indexes));
    }
    return chosen;
}

// Ingredient choices are stored flat under a key built from both positions; this turns them back
// into one list per group, with regular for every ingredient the customer has not touched.
QVariantList ProductOptionsSheetState::ingredientChoices() const
{
    QVariantList groups;
    if (!addon())
        return groups;
    const QList<CustomizeGroup>& customize = addon()->customizeGroups;
    for (int g = 0; g < customize.size(); ++g) {
        QVariantList choices;
        for (int i = 0; i < customize[g].ingredients.size(); ++i) {
            choices.append(m_ingredientOptions.value(ingredientKey(g, i), regularChoice));
        }
        // Wrapped for the same reason as in crustSelection(): one element per group, not one per
        // ingredient.
        groups.append(QVariant(choices));
    }
    return groups;
}

QVariantList ProductOptionsSheetState::extraQuantities() const
{
    QVariantList quantities;
    if (!addon())
        return quantities;
    // Walks the product's list rather than the map, so extras never tapped appear as 0 and each
    // count lines up with its row.
    for (int i = 0; i < addon()->extraIngredients.size(); ++i)
        quantities.append(m_extraQty.value(i, 0));
    return quantities;
}

QVariantList ProductOptionsSheetState::extraAtMaximum() const
{
    QVariantList flags;
    if (!addon())
        return flags;
    // Uses the same atMaximum() test as increaseExtra(), so a row flagged here is one whose
    // increase would be refused with the snack bar.
    for (int i = 0; i < addon()->extraIngredients.size(); ++i)
        flags.append(atMaximum(i));
    return flags;
}
