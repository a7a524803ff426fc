// The sheet's taps: each changes one choice within the product's limits and tells the view.
#include "features/product/product_options_sheet.h"

#include "core/base/clock.h"

namespace {

constexpr auto kSnackBarDuration = std::chrono::seconds(2);

}  // namespace

void ProductOptionsSheetState::enterCustomizeMode()
{
    if (m_customizeMode)
        return;
    m_customizeMode = true;
    emit selectionChanged();
}

// Tapping the size already selected emits nothing, so the view is not refreshed for an unchanged
// choice.
void ProductOptionsSheetState::selectSize(int index)
{
    const ProductAddon* options = addon();
    if (!options || index < 0 || index >= options->sizes.size() || index == m_selectedSize)
        return;
    m_selectedSize = index;
    emit selectionChanged();
}

// Both positions are checked against the product's lists before use. The choice is stored under
// the group's id, with the level's position as its value, so a new tap replaces the group's
// earlier level.
void ProductOptionsSheetState::selectSpicyLevel(int groupIndex, int levelIndex)
{
    const ProductAddon* options = addon();
    if (!options || groupIndex < 0 || groupIndex >= options->spicyGroups.size())
        return;
    const SpicyGroup& group = options->spicyGroups[groupIndex];
    if (levelIndex < 0 || levelIndex >= group.levels.size())
        return;
    m_selectedSpicyGroups.insert(group.id, levelIndex);
    emit selectionChanged();
}

void ProductOptionsSheetState::tapCrustOption(int groupIndex, int optionIndex)
{
    const ProductAddon* options = addon();
    if (!options || groupIndex < 0 || groupIndex >= options->crustGroups.size())
        return;
    const CrustGroup& group = options->crustGroups[groupIndex];
    if (optionIndex < 0 || optionIndex >= group.options.size())
        return;
    // Works on a copy that is written back whole; a group not yet tapped starts as an empty list.
    // With single select, tapping option 2 while 0 is chosen gives {2}, and tapping 2 again keeps
    // it. With multiple select the tap toggles: {0, 2} becomes {0} after a tap on 2, and then {0,
    // 1} after a tap on 1.
    QList<int> chosen = m_selectedCrustGroups.value(group.id);
    if (!group.multipleSelect)
        chosen = {optionIndex};
    else if (chosen.contains(optionIndex))
        chosen.removeAll(optionIndex);
    else
        chosen.append(optionIndex);
    m_selectedCrustGroups.insert(group.id, chosen);
    emit selectionChanged();
}

void ProductOptionsSheetState::chooseIngredient(int groupIndex, int ingredientIndex, const QString& choice)
{
    const ProductAddon* options = addon();
    if (!options || groupIndex < 0 || groupIndex >= options->customizeGroups.size())
        return;
    if (ingredientIndex < 0 || ingredientIndex >= options->customizeGroups[groupIndex].ingredients.size())
        return;
    // Any other text is refused, so the map holds no choice from here beyond these three.
    if (choice != regularChoice && choice != extraChoice && choice != removeChoice)
        return;
    const QString key = ingredientKey(groupIndex, ingredientIndex);
    // A missing entry counts as regular, so choosing regular for an untouched ingredient stores
    // and emits nothing.
    if (m_ingredientOptions.value(key, regularChoice) == choice)
        return;
    m_ingredientOptions.insert(key, choice);
    emit selectionChanged();
}

void ProductOptionsSheetState::increaseExtra(int index)
{
    const ProductAddon* options = addon();
    if (!options || index < 0 || index >= options->extraIngredients.size())
        return;
    // The limit is tested before the count goes up, so a refused tap leaves the count alone and
    // tells the customer why.
    if (atMaximum(index)) {
        showSnackBar(QStringLiteral("Maximum quantity reached for ") + options->extraIngredients[index].name);
        return;
    }
    m_extraQty.insert(index, m_extraQty.value(index, 0) + 1);
    emit selectionChanged();
}

void ProductOptionsSheetState::decreaseExtra(int index)
{
    const ProductAddon* options = addon();
    if (!options || index < 0 || index >= options->extraIngredients.size())
        return;
    const int count = m_extraQty.value(index, 0);
    if (count <= 0)
        return;
    // Going from 1 to 0 keeps an entry with the value 0, which reads the same as a missing entry
    // because lookups here default to 0.
    m_extraQty.insert(index, count - 1);
    emit selectionChanged();
}

void ProductOptionsSheetState::increaseQuantity()
{
    if (!canIncreaseQuantity())
        return;
    ++m_quantity;
    emit selectionChanged();
}

void ProductOptionsSheetState::decreaseQuantity()
{
    // The quantity stops at 1; this button cannot empty the line.
    if (m_quantity <= 1)
        return;
    --m_quantity;
    emit selectionChanged();
}

void ProductOptionsSheetState::showSnackBar(const QString& text)
{
    m_snackBarText = text;
    // Starting a running timer begins its period again, so a second message shown before the first
    // expires still gets its full time.
    m_snackBarTimer.start(Clock::realMs(kSnackBarDuration));
    emit snackBarTextChanged();
}
