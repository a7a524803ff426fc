// Which section of the meal step is open: the first one, header taps, and the automatic closing of
// a full section with the opening of the next one after the advance delay.
#include "features/product/meal/meal_step.h"

#include "core/base/clock.h"
#include "shell/navigator.h"

#include <QTimer>

// Keeps at most one section open, named by its key in m_openSection, where an empty string means
// none. A tap that fills the open section reaches one of the check...Collapse methods, which
// closes it and, where another section follows, schedules its opening through afterAdvanceDelay().
// The delayed step ends in openAndScroll(), which announces the change and asks the view to
// scroll.
QString MealStepState::firstOpenSection() const
{
    const ProductAddon* options = addon();
    if (!options)
        return {};
    if (m_inputs.editItem) {
        // An edited line opens where a minimum is still unmet.
        for (int i = 0; i < options->chooseGroups.size(); ++i) {
            const ChooseGroup& group = options->chooseGroups[i];
            if (!group.options.isEmpty() && group.minChoices > 0 && chooseTotal(i) < group.minChoices)
                return chooseKey(i);
        }
        if (!options->sides.isEmpty() && options->sidesMinQty > 0 && totalSideQty() < options->sidesMinQty)
            return sidesKey;
        if (!options->drinks.isEmpty() && options->drinksMinQty > 0 && totalDrinkQty() < options->drinksMinQty)
            return drinksKey;
    }
    // Only the first choose group counts, even when a later one has options.
    if (!options->chooseGroups.isEmpty() && !options->chooseGroups.first().options.isEmpty())
        return chooseKey(0);
    if (!options->sides.isEmpty())
        return sidesKey;
    if (!options->drinks.isEmpty())
        return drinksKey;
    return {};
}

void MealStepState::tapSectionHeader(const QString& key)
{
    // Tapping the open section's header closes it; tapping another one switches to it directly.
    m_openSection = m_openSection == key ? QString() : key;
    emit changed();
}

bool MealStepState::isOpen() const
{
    return Navigator::instance()->hasRoute(m_routeId);
}

void MealStepState::afterAdvanceDelay(std::function<void()> step)
{
    // With this object as context, the timer's call is dropped if the object is destroyed first.
    // The route is checked as well, because the object can outlive it for a moment until
    // deleteLater() takes effect.
    QTimer::singleShot(Clock::realMs(advanceDelay), this, [this, step = std::move(step)] {
        if (isOpen())
            step();
    });
}

void MealStepState::openAndScroll(const QString& key)
{
    m_openSection = key;
    emit changed();
    emit scrollToSection(key, int(sectionScrollMs.count()));
}

void MealStepState::checkChooseGroupCollapse(int groupIndex)
{
    const ChooseGroup* group = chooseGroup(groupIndex);
    if (!group || m_openSection != chooseKey(groupIndex))
        return;
    const int total = chooseTotal(groupIndex);
    // A multiple group with a maximum of 2 is full at its second pick. A single group is full at
    // its first, even if its maximum is 0.
    const bool full = (group->maxChoices > 0 && total >= group->maxChoices) || (isSingle(*group) && total > 0);
    if (!full)
        return;
    // No signal is sent here, since tapOption() emits changed() right after this check.
    m_openSection.clear();
    afterAdvanceDelay([this, groupIndex] { openNextSection(groupIndex); });
}

void MealStepState::checkSidesCollapse()
{
    const ProductAddon* options = addon();
    if (!options || m_openSection != sidesKey || options->sidesMaxQty <= 0 || totalSideQty() < options->sidesMaxQty)
        return;
    m_openSection.clear();
    // Drinks are the last section, so a full sides section without drinks after it simply closes.
    if (!options->drinks.isEmpty())
        afterAdvanceDelay([this] { openAndScroll(drinksKey); });
}

void MealStepState::checkDrinksCollapse()
{
    const ProductAddon* options = addon();
    if (!options || m_openSection != drinksKey || options->drinksMaxQty <= 0 || totalDrinkQty() < options->drinksMaxQty)
        return;
    m_openSection.clear();
}

void MealStepState::openNextSection(int groupIndex)
{
    const ProductAddon* options = addon();
    if (!options)
        return;
    // Looks only forward, and passes over groups without options but not over those already
    // complete.
    for (int i = groupIndex + 1; i < options->chooseGroups.size(); ++i) {
        if (!options->chooseGroups[i].options.isEmpty()) {
            openAndScroll(chooseKey(i));
            return;
        }
    }
    if (!options->sides.isEmpty())
        openAndScroll(sidesKey);
    else if (!options->drinks.isEmpty())
        openAndScroll(drinksKey);
}
