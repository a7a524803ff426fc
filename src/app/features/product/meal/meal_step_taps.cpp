// The meal step's taps: the rows and steppers of options, sides and drinks, and the quantity.
#include "features/product/meal/meal_step.h"

// Turns taps into changes of the counts and announces them with changed(). Sides and drinks share
// tapCounted() and canIncrease() through a CountedList, which points at the live counts, while
// choose options have their own rules. A row tap that adds something also runs the collapse check
// for its section; the steppers never do.
MealStepState::CountedList MealStepState::sides()
{
    const ProductAddon* options = addon();
    return {&m_sideQty, options ? int(options->sides.size()) : 0, options ? options->sidesMaxQty : 0};
}

MealStepState::CountedList MealStepState::drinks()
{
    const ProductAddon* options = addon();
    return {&m_drinkQty, options ? int(options->drinks.size()) : 0, options ? options->drinksMaxQty : 0};
}

bool MealStepState::canIncrease(const CountedList& list)
{
    // A maximum of 0 means no limit here, unlike in a multiple choose group, where 0 allows no
    // picks.
    return list.maxQty == 0 || sumOf(*list.counts) < list.maxQty;
}

bool MealStepState::tapCounted(CountedList list, int index)
{
    if (index < 0 || index >= list.itemCount)
        return false;
    // Tapping a picked row removes it entirely, even when its count is above 1. False is returned,
    // so the section doesn't collapse.
    if (list.counts->value(index, 0) >= 1) {
        list.counts->remove(index);
        return false;
    }
    // Has to come before the limit check, which would refuse the new pick while the old one still
    // fills the only place.
    if (list.maxQty == 1) {
        // The new pick replaces the old one.
        list.counts->clear();
        list.counts->insert(index, 1);
        return true;
    }
    if (!canIncrease(list))
        return false;
    list.counts->insert(index, 1);
    return true;
}

void MealStepState::tapOption(int groupIndex, int optionIndex)
{
    const ChooseGroup* group = chooseGroup(groupIndex);
    if (!group || optionIndex < 0 || optionIndex >= group->options.size())
        return;
    // A reference into the map, so the changes below take effect in m_chooseQty directly.
    IndexMap& counts = m_chooseQty[groupIndex];
    bool added = false;
    if (counts.value(optionIndex, 0) >= 1) {
        counts.remove(optionIndex);
    } else if (isSingle(*group)) {
        counts.clear();
        counts.insert(optionIndex, 1);
        added = true;
    } else if (sumOf(counts) < group->maxChoices) {
        counts.insert(optionIndex, 1);
        added = true;
    }
    // Runs before changed(), so the view sees the new pick and the closed section in one update.
    if (added)
        checkChooseGroupCollapse(groupIndex);
    emit changed();
}

void MealStepState::increaseOption(int groupIndex, int optionIndex)
{
    const ChooseGroup* group = chooseGroup(groupIndex);
    if (!group || optionIndex < 0 || optionIndex >= group->options.size())
        return;
    IndexMap& counts = m_chooseQty[groupIndex];
    const int count = counts.value(optionIndex, 0);
    // In a single group "+" replaces the other pick and never goes above 1.
    if (isSingle(*group)) {
        if (count > 0)
            return;
        counts.clear();
        counts.insert(optionIndex, 1);
    } else {
        if (sumOf(counts) >= group->maxChoices)
            return;
        counts.insert(optionIndex, count + 1);
    }
    emit changed();
}

void MealStepState::decreaseOption(int groupIndex, int optionIndex)
{
    if (!chooseGroup(groupIndex))
        return;
    IndexMap& counts = m_chooseQty[groupIndex];
    const int count = counts.value(optionIndex, 0);
    if (count <= 0)
        return;
    // An entry is removed rather than left at 0, so the stored counts stay positive;
    // buildSummary() lists sides and drinks without checking for that.
    if (count == 1)
        counts.remove(optionIndex);
    else
        counts.insert(optionIndex, count - 1);
    emit changed();
}

void MealStepState::tapSide(int index)
{
    if (tapCounted(sides(), index))
        checkSidesCollapse();
    emit changed();
}

void MealStepState::tapDrink(int index)
{
    if (tapCounted(drinks(), index))
        checkDrinksCollapse();
    emit changed();
}

void MealStepState::increaseSide(int index)
{
    const CountedList list = sides();
    if (index < 0 || index >= list.itemCount || !canIncrease(list))
        return;
    m_sideQty.insert(index, m_sideQty.value(index, 0) + 1);
    emit changed();
}

void MealStepState::increaseDrink(int index)
{
    const CountedList list = drinks();
    if (index < 0 || index >= list.itemCount || !canIncrease(list))
        return;
    m_drinkQty.insert(index, m_drinkQty.value(index, 0) + 1);
    emit changed();
}

void MealStepState::decreaseSide(int index)
{
    // An unknown index reads as 0 and ends here, so no range check is needed.
    const int count = m_sideQty.value(index, 0);
    if (count <= 0)
        return;
    if (count == 1)
        m_sideQty.remove(index);
    else
        m_sideQty.insert(index, count - 1);
    emit changed();
}

void MealStepState::decreaseDrink(int index)
{
    const int count = m_drinkQty.value(index, 0);
    if (count <= 0)
        return;
    if (count == 1)
        m_drinkQty.remove(index);
    else
        m_drinkQty.insert(index, count - 1);
    emit changed();
}

bool MealStepState::canIncreaseQuantity() const
{
    // Without a maximum the quantity is unlimited; with a maximum of 3, "+" works at 2 and stops
    // at 3.
    return !m_inputs.maxQuantity || m_quantity < *m_inputs.maxQuantity;
}

void MealStepState::increaseQuantity()
{
    if (!canIncreaseQuantity())
        return;
    ++m_quantity;
    emit changed();
}

void MealStepState::decreaseQuantity()
{
    if (m_quantity <= 1)
        return;
    --m_quantity;
    emit changed();
}
