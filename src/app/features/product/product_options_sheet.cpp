/*
 * Holds the choices for one product and works out prices, summary, button label and cart line from
 * them each time they are asked for, so no derived value is stored. The constructor fills the
 * choices once, from the menu's defaults or from the cart line being edited. A combo keeps its
 * choices in MealDealSelection, everything else in maps keyed by group id or list position.
 * Restored positions are not checked against the menu on the way in; the price and summary methods
 * skip those out of range. The result leaves as a finished line or as the inputs of the meal step.
 */
#include "features/product/product_options_sheet.h"

#include "core/config/kiosk_config.h"
#include "shell/inactivity_service.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace {

QString selectionMessage(const QString& typeLabel)
{
    return QStringLiteral("Please select a ") + typeLabel + QStringLiteral(" option before continuing.");
}

}  // namespace

QString ProductOptionsSheetState::ingredientKey(int groupIndex, int ingredientIndex)
{
    // The separator keeps keys apart: without it, group 1 ingredient 12 and group 11 ingredient 2
    // would both be "112".
    return QString::number(groupIndex) + QLatin1Char('_') + QString::number(ingredientIndex);
}

ProductOptionsSheetState::ProductOptionsSheetState(ProductOptionsSheetInputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    // Single shot, so one start clears the text once and the timer then rests.
    m_snackBarTimer.setSingleShot(true);
    connect(&m_snackBarTimer, &QTimer::timeout, this, [this] {
        m_snackBarText.clear();
        emit snackBarTextChanged();
    });
    connect(KioskConfig::instance(), &KioskConfig::brandColorChanged, this, &ProductOptionsSheetState::brandColorChanged);

    // The idle timer runs while the customer chooses.
    InactivityService::instance()->resume();
    // The product must not be null: it is dereferenced here and in most methods without a check.
    m_customizeMode = m_inputs.product->customization;
    // Without an addon the maps stay empty; the methods that read them return early in that case.
    if (addon()) {
        if (m_inputs.editItem)
            restore(*m_inputs.editItem);
        else
            preselect();
    }
    // Kept outside the addon branch so that an edited product without options, or a combo, keeps
    // its quantity too.
    if (m_inputs.editItem)
        m_quantity = m_inputs.editItem->quantity;
    // A line without stored combo selections is restored as an empty list, not with the defaults,
    // so editing never adds items the customer did not pick.
    if (m_inputs.product->isCombo) {
        m_deal = MealDealSelection(m_inputs.product);
        if (m_inputs.editItem)
            m_deal.restore(m_inputs.editItem->comboSelections.value_or(QList<ComboItemSelection>{}));
        else
            m_deal.preselect();
    }
    noteUnsatisfiableGroups();
}

// A spicy group without levels or a required crust group without options can never be chosen:
// it is left out of the check rather than keeping the customer from ordering the product.
void ProductOptionsSheetState::noteUnsatisfiableGroups() const
{
    // This only logs. The groups are actually let through by missingSelectionMessage(), which
    // tests the same conditions, so both must change together.
    const ProductAddon* options = addon();
    if (!options)
        return;
    for (const SpicyGroup& group : options->spicyGroups) {
        if (group.levels.isEmpty()) {
            qWarning().noquote() << QStringLiteral("[Menu] %1: the spicy group \"%2\" has no levels; it is not required")
                                        .arg(m_inputs.product->name, group.typeLabel);
        }
    }
    for (const CrustGroup& group : options->crustGroups) {
        if (group.mandatory && group.options.isEmpty()) {
            qWarning().noquote() << QStringLiteral("[Menu] %1: the required crust group \"%2\" has no options; it is not required")
                                        .arg(m_inputs.product->name, group.typeLabel);
        }
    }
}

const ProductAddon* ProductOptionsSheetState::addon() const
{
    // Points into the product held by m_inputs and is null when the product has no addon.
    // preselect(), restore() and atMaximum() dereference it unchecked and may only be called when
    // it exists.
    return m_inputs.product->addon ? &*m_inputs.product->addon : nullptr;
}

void ProductOptionsSheetState::preselect()
{
    const ProductAddon& options = *addon();
    m_selectedSize = 0;
    for (const SpicyGroup& group : options.spicyGroups) {
        // The loop stops at the first default, so defaults at positions 1 and 3 give 1. Without a
        // default, -1 is stored, which missingSelectionMessage() reads as not chosen yet.
        int chosen = -1;
        for (int i = 0; i < group.levels.size() && chosen < 0; ++i) {
            if (group.levels[i].isDefault)
                chosen = i;
        }
        m_selectedSpicyGroups.insert(group.id, chosen);
    }
    for (const CrustGroup& group : options.crustGroups) {
        // Unlike a spicy group, a crust group may start with several options: each default is
        // taken, in menu order. An empty list makes a mandatory group count as missing.
        QList<int> chosen;
        for (int i = 0; i < group.options.size(); ++i) {
            if (group.options[i].isDefault)
                chosen.append(i);
        }
        m_selectedCrustGroups.insert(group.id, chosen);
    }
    // Each ingredient gets an explicit entry, so the cart line records "regular" as well as the
    // changes.
    for (int g = 0; g < options.customizeGroups.size(); ++g) {
        for (int i = 0; i < options.customizeGroups[g].ingredients.size(); ++i)
            m_ingredientOptions.insert(ingredientKey(g, i), regularChoice);
    }
    for (int i = 0; i < options.extraIngredients.size(); ++i)
        m_extraQty.insert(i, 0);
    // Choose groups are keyed by their position in the list, not by an id as spicy and crust
    // groups are.
    for (int g = 0; g < options.chooseGroups.size(); ++g) {
        QList<int> chosen;
        for (int i = 0; i < options.chooseGroups[g].options.size(); ++i) {
            if (options.chooseGroups[g].options[i].isDefault)
                chosen.append(i);
        }
        m_chooseSelections.insert(g, chosen);
    }
}

// Fills the same maps as preselect(), but from the line and without falling back to menu defaults.
// A spicy group the line does not mention therefore reads as -1 and has to be chosen again before
// adding.
void ProductOptionsSheetState::restore(const CartItem& line)
{
    const ProductAddon& options = *addon();
    m_selectedSize = line.selectedSize.value_or(0);
    m_selectedSpicyGroups = line.selectedSpicyGroups.value_or(IndexMap{});
    m_selectedCrustGroups = line.selectedCrustGroups.value_or(IndexListMap{});
    const IngredientChoices lineChoices = line.ingredientOptions.value_or(IngredientChoices{});
    // Walks the product's ingredients rather than the line's entries: a key the product no longer
    // has is dropped, and an ingredient the line does not know starts as regular.
    for (int g = 0; g < options.customizeGroups.size(); ++g) {
        for (int i = 0; i < options.customizeGroups[g].ingredients.size(); ++i) {
            const QString key = ingredientKey(g, i);
            m_ingredientOptions.insert(key, lineChoices.value(key, regularChoice));
        }
    }
    // Extras follow the same rule: positions outside the product's list are dropped and unknown
    // ones start at 0.
    const IndexMap lineExtras = line.extraQty.value_or(IndexMap{});
    for (int i = 0; i < options.extraIngredients.size(); ++i)
        m_extraQty.insert(i, lineExtras.value(i, 0));
    if (line.chooseSelections) {
        for (const auto& [group, indexes] : *line.chooseSelections) {
            // Keeps the first occurrence of each index and the order: [2, 0, 2] becomes [2, 0].
            QList<int> unique;
            for (int index : indexes) {
                if (!unique.contains(index))
                    unique.append(index);
            }
            m_chooseSelections.insert(group, unique);
        }
    }
}

bool ProductOptionsSheetState::isMeal() const
{
    // Either flag is enough to rule a meal out: the product's own or the one the opener passed.
    return !m_inputs.product->withoutMeal && !m_inputs.noMeal;
}

// The price of one unit before options. A meal price of 0 or less counts as not set, so the next
// one is tried: with a price of 5, a takeaway meal price of 0 and a meal price of 8, a meal costs
// 8 and the same product opened with noMeal costs 5.
double ProductOptionsSheetState::basePrice() const
{
    const MenuProduct& product = *m_inputs.product;
    if (product.isCombo || product.withoutMeal || m_inputs.noMeal)
        return product.price;
    if (product.mealTakeawayPrice > 0)
        return product.mealTakeawayPrice;
    if (product.mealPrice > 0)
        return product.mealPrice;
    return product.price;
}

// The options' price for one unit; the callers multiply by the quantity. A size at 1.00, a crust
// at 2.00, one ingredient set to extra at 0.50 and two of an extra at 0.75 give 5.00. Spicy levels
// add nothing.
double ProductOptionsSheetState::addonsTotal() const
{
    const ProductAddon* options = addon();
    if (!options)
        return 0;
    double sum = 0;
    // The size price depends on whether the line is a meal, so it has to use the same isMeal()
    // that goes into the line.
    if (m_selectedSize >= 0 && m_selectedSize < options->sizes.size())
        sum += options->sizes[m_selectedSize].getEffectivePrice(isMeal());
    for (const CrustGroup& group : options->crustGroups) {
        for (int index : m_selectedCrustGroups.value(group.id)) {
            if (index >= 0 && index < group.options.size())
                sum += group.options[index].extraPrice;
        }
    }
    for (int g = 0; g < options->customizeGroups.size(); ++g) {
        const QList<CustomizeIngredientItem>& ingredients = options->customizeGroups[g].ingredients;
        for (int i = 0; i < ingredients.size(); ++i) {
            // Only "extra" costs something; "remove" gives nothing back.
            if (m_ingredientOptions.value(ingredientKey(g, i)) == extraChoice)
                sum += ingredients[i].price;
        }
    }
    for (int i = 0; i < options->extraIngredients.size(); ++i)
        sum += options->extraIngredients[i].price * m_extraQty.value(i, 0);
    return sum;
}

// The price of the sides and drinks already on the edited line, for one unit. This sheet does not
// change them, so they are read from the edited line itself and are 0 for a new one.
double ProductOptionsSheetState::sidesDrinksExtra() const
{
    const ProductAddon* options = addon();
    if (!options || !m_inputs.editItem)
        return 0;
    // Generic over the item list so that one loop serves sides and drinks. The map goes from
    // position to count: {1: 2} with a price of 1.50 at position 1 gives 3.00.
    const auto priced = [](const std::optional<IndexMap>& counts, const auto& items) {
        double sum = 0;
        for (const auto& [index, count] : counts.value_or(IndexMap{})) {
            if (index >= 0 && index < items.size())
                sum += items[index].price * count;
        }
        return sum;
    };
    return priced(m_inputs.editItem->selectedSides, options->sides)
           + priced(m_inputs.editItem->selectedDrinks, options->drinks);
}

// What goes into the cart line and the meal step. Sides and drinks are left out here;
// displayTotal() adds them for the customer.
double ProductOptionsSheetState::total() const
{
    if (m_inputs.product->isCombo)
        return (m_inputs.product->price + m_deal.extra()) * m_quantity;
    return (basePrice() + addonsTotal()) * m_quantity;
}

double ProductOptionsSheetState::displayTotal() const
{
    if (m_inputs.product->isCombo)
        return total();
    // With a base of 8, options of 1.50, sides of 3 and a quantity of 2 this shows 25, while
    // total() is 19.
    return (basePrice() + addonsTotal() + sidesDrinksExtra()) * m_quantity;
}

// Joins the names of the choices in a fixed order: size, spicy levels, crusts, ingredients,
// extras. For example "Large, Hot, Onion (Regular), Cheese x 2".
QString ProductOptionsSheetState::buildAddonSummary() const
{
    const ProductAddon* options = addon();
    if (!options)
        return {};
    QStringList parts;
    if (m_selectedSize >= 0 && m_selectedSize < options->sizes.size())
        parts.append(options->sizes[m_selectedSize].name);
    for (const SpicyGroup& group : options->spicyGroups) {
        const int chosen = m_selectedSpicyGroups.value(group.id, -1);
        if (chosen >= 0 && chosen < group.levels.size())
            parts.append(group.levels[chosen].name);
    }
    for (const CrustGroup& group : options->crustGroups) {
        for (int index : m_selectedCrustGroups.value(group.id)) {
            if (index >= 0 && index < group.options.size())
                parts.append(group.options[index].name);
        }
    }
    for (int g = 0; g < options->customizeGroups.size(); ++g) {
        const QList<CustomizeIngredientItem>& ingredients = options->customizeGroups[g].ingredients;
        for (int i = 0; i < ingredients.size(); ++i) {
            const QString choice = m_ingredientOptions.value(ingredientKey(g, i));
            // Ingredients left as they are get listed too; a choice that is neither remove nor
            // extra, even an absent one, is marked as regular.
            const QString mark = choice == removeChoice  ? QStringLiteral(" (Remove)")
                                 : choice == extraChoice ? QStringLiteral(" (Extra)")
                                                    : QStringLiteral(" (Regular)");
            parts.append(ingredients[i].name + mark);
        }
    }
    for (int i = 0; i < options->extraIngredients.size(); ++i) {
        const int count = m_extraQty.value(i, 0);
        if (count == 1)
            parts.append(options->extraIngredients[i].name);
        else if (count > 1)
            parts.append(options->extraIngredients[i].name + QStringLiteral(" x ") + QString::number(count));
    }
    return parts.join(QStringLiteral(", "));
}

// Spicy groups are checked before crust groups and the first gap ends the search, so the customer
// sees one message at a time. A spicy group is required whenever it has levels; a crust group only
// when it is marked mandatory.
QString ProductOptionsSheetState::missingSelectionMessage() const
{
    const ProductAddon* options = addon();
    if (!options)
        return {};
    for (const SpicyGroup& group : options->spicyGroups) {
        if (!group.levels.isEmpty() && m_selectedSpicyGroups.value(group.id, -1) < 0)
            return selectionMessage(group.typeLabel);
    }
    for (const CrustGroup& group : options->crustGroups) {
        if (group.mandatory && !group.options.isEmpty() && m_selectedCrustGroups.value(group.id).isEmpty())
            return selectionMessage(group.typeLabel);
    }
    return {};
}

bool ProductOptionsSheetState::validateSpicyCrustSelection()
{
    // An empty message is the sign that nothing is missing, so a message must never be empty for a
    // real gap.
    const QString message = missingSelectionMessage();
    if (message.isEmpty())
        return true;
    showProductSelectionError(message);
    return false;
}

bool ProductOptionsSheetState::isEditingMealLine() const
{
    // Either sign is enough, so a line with meal selections counts as a meal line even when its
    // flag is false.
    return m_inputs.editItem && (m_inputs.editItem->isMeal || m_inputs.editItem->hasMealSelections());
}

// Looks only at what this sheet offers. Choose groups, sides and drinks belong to the meal step
// and are ignored, and a customize group without ingredients counts as nothing. A combo without
// groups is judged by its addon like any other product.
bool ProductOptionsSheetState::hasNothingToChoose() const
{
    if (m_inputs.product->isCombo && !m_inputs.product->comboGroups.isEmpty())
        return false;
    const ProductAddon* options = addon();
    if (!options)
        return true;
    const bool hasIngredients = std::any_of(options->customizeGroups.begin(), options->customizeGroups.end(),
                                            [](const CustomizeGroup& group) { return !group.ingredients.isEmpty(); });
    return options->sizes.isEmpty() && options->spicyGroups.isEmpty() && options->crustGroups.isEmpty() && !hasIngredients
           && options->extraIngredients.isEmpty();
}

// Decides whether the primary button leads on to the meal step. noMeal suppresses the step except
// for an edited meal line, which gets it even when the menu offers no choices, sides or drinks any
// more. A product without an addon never has the step.
bool ProductOptionsSheetState::mealStepFollows() const
{
    const ProductAddon* options = addon();
    if (!options || (m_inputs.noMeal && !isEditingMealLine()))
        return false;
    const bool hasChoices = std::any_of(options->chooseGroups.begin(), options->chooseGroups.end(),
                                        [](const ChooseGroup& group) { return !group.options.isEmpty(); });
    return hasChoices || options->hasSidesOrDrinks() || isEditingMealLine();
}

QString ProductOptionsSheetState::primaryButtonLabel() const
{
    const bool editing = m_inputs.editItem.has_value();
    // Combos are answered first because their button adds the deal directly, whatever
    // mealStepFollows() would say.
    if (m_inputs.product->isCombo)
        return editing ? QStringLiteral("Update Cart") : QStringLiteral("Add to Cart");
    if (mealStepFollows())
        return QStringLiteral("Next");
    if (editing)
        return QStringLiteral("Update Cart");
    return m_inputs.noMeal ? QStringLiteral("Add to Cart") : QStringLiteral("Add to cart");
}

// total() covers the whole quantity, so dividing gives the unit price: (8 + 1.50) * 2 / 2 = 9.50.
// m_quantity must therefore stay at 1 or more. Choose selections, sides and drinks are set to
// empty maps because a line built here has not been through the meal step.
CartItem ProductOptionsSheetState::buildLine() const
{
    return {.product = m_inputs.product,
            .quantity = m_quantity,
            .addonSummary = buildAddonSummary(),
            .unitPrice = total() / m_quantity,
            .selectedSize = m_selectedSize,
            .selectedSpicyGroups = m_selectedSpicyGroups,
            .selectedCrustGroups = m_selectedCrustGroups,
            .ingredientOptions = m_ingredientOptions,
            .extraQty = m_extraQty,
            .chooseSelections = IndexListMap{},
            .selectedSides = IndexMap{},
            .selectedDrinks = IndexMap{},
            .isMeal = isMeal()};
}

// Hands over the choices made so far, including the choose selections that buildLine() leaves
// empty. basePrice is for one unit while sheetTotal covers the quantity, and maxQuantity is the
// room still left, not the group's full maximum.
MealStepInputs ProductOptionsSheetState::mealStepInputs() const
{
    return {.product = m_inputs.product,
            .editItem = m_inputs.editItem,
            .basePrice = basePrice(),
            .optionsSummary = buildAddonSummary(),
            .sheetTotal = total(),
            .quantity = m_quantity,
            .selectedSize = m_selectedSize,
            .selectedSpicyGroups = m_selectedSpicyGroups,
            .selectedCrustGroups = m_selectedCrustGroups,
            .ingredientOptions = m_ingredientOptions,
            .extraQty = m_extraQty,
            .chooseSelections = m_chooseSelections,
            .isMeal = isMeal(),
            .maxQuantity = quantityRoom()};
}

bool ProductOptionsSheetState::atMaximum(int extraIndex) const
{
    const ExtraIngredient& extra = addon()->extraIngredients[extraIndex];
    // A maxQty below 1 means no limit; with 3, the maximum is reached at a count of 3.
    return extra.maxQty >= 1 && m_extraQty.value(extraIndex, 0) >= extra.maxQty;
}

bool ProductOptionsSheetState::showCustomizeButton() const
{
    const ProductAddon* options = addon();
    // Sizes and crusts alone do not bring up the button, and it disappears once customize mode is
    // on.
    return !m_customizeMode && options
           && (!options->spicyGroups.isEmpty() || !options->customizeGroups.isEmpty()
               || !options->extraIngredients.isEmpty());
}

// A maximum that is absent or below 1 means no limit. Otherwise the other items of the group are
// taken off: a maximum of 4 with 3 others leaves 1, so canIncreaseQuantity() is false at a
// quantity of 1.
std::optional<int> ProductOptionsSheetState::quantityRoom() const
{
    if (!m_inputs.maxQuantity || *m_inputs.maxQuantity < 1)
        return std::nullopt;
    return *m_inputs.maxQuantity - m_inputs.alreadySelected.value_or(0);
}

bool ProductOptionsSheetState::canIncreaseQuantity() const
{
    const std::optional<int> room = quantityRoom();
    return !room || m_quantity < *room;
}

QString ProductOptionsSheetState::totalText() const
{
    // Uses displayTotal(), so an edited meal line shows its sides and drinks in the price.
    return KioskConfig::priceText(displayTotal());
}

QColor ProductOptionsSheetState::brandColor() const
{
    return KioskConfig::brandColor();
}
