// The meal step's picks, prices, check and the line it finishes.
#include "features/product/meal/meal_step.h"

#include "core/config/kiosk_config.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>

namespace {

// Holds the customer's picks as counts by index and derives everything else from them. The
// constructor fills the counts from the edited line or from the product sheet's choices, then
// picks the section to open. Prices, completeness checks, the summary and the finished line are
// computed afresh from those counts on each call, so nothing derived has to be kept in step after
// a tap. The "Add to Cart" path runs firstMissing() and, when no minimum is unmet, buildLine(),
// which in turn calls buildSummary() and total().
QString namedCount(const QString& name, int quantity)
{
    return quantity == 1 ? name : name + QStringLiteral(" x ") + QString::number(quantity);
}

// Indexes outside the list are skipped, so a count that no longer matches an item adds nothing.
// With prices 1.50 and 2.00, the counts {0: 2, 5: 1} give 3.00.
template <typename Item>
double pricedCounts(const IndexMap& counts, const QList<Item>& items)
{
    double sum = 0;
    for (const auto& [index, count] : counts) {
        if (index >= 0 && index < items.size())
            sum += items[index].price * count;
    }
    return sum;
}

}  // namespace

QString MealStepState::chooseKey(int groupIndex)
{
    return QStringLiteral("choose_") + QString::number(groupIndex);
}

MealStepState::MealStepState(MealStepInputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    connect(KioskConfig::instance(), &KioskConfig::brandColorChanged, this, &MealStepState::brandColorChanged);

    // From here on m_quantity is the number the customer changes, while m_inputs.quantity keeps
    // the one that sheetTotal was computed for; total() needs both.
    m_quantity = m_inputs.quantity;
    // Each option index counts how often it occurs in its group's list.
    const auto countPicks = [this](const IndexListMap& selections) {
        // The list [2, 2, 0] becomes option 2 twice and option 0 once; buildLine() expands the
        // counts into such lists again.
        for (const auto& [group, indexes] : selections) {
            IndexMap counts;
            for (int index : indexes)
                counts.insert(index, counts.value(index, 0) + 1);
            m_chooseQty.insert(group, counts);
        }
    };
    // An edited line brings its own sides, drinks and choose picks, and m_inputs.chooseSelections
    // is then not read. A new line starts without sides and drinks.
    if (m_inputs.editItem) {
        m_sideQty = m_inputs.editItem->selectedSides.value_or(IndexMap{});
        m_drinkQty = m_inputs.editItem->selectedDrinks.value_or(IndexMap{});
        countPicks(m_inputs.editItem->chooseSelections.value_or(IndexListMap{}));
    } else {
        countPicks(m_inputs.chooseSelections);
    }
    if (const ProductAddon* options = addon()) {
        // Groups without picks get an empty entry too, so the finished line carries an empty list
        // for them instead of leaving them out.
        for (int group = 0; group < options->chooseGroups.size(); ++group) {
            if (!m_chooseQty.contains(group))
                m_chooseQty.insert(group, IndexMap{});
        }
    }
    // Must come after the counts are filled, because for an edited line the choice depends on
    // which minimums they already meet.
    m_openSection = firstOpenSection();
    noteUnsatisfiableGroups();
}

int MealStepState::sumOf(const IndexMap& counts)
{
    int sum = 0;
    for (const auto& [index, count] : counts)
        sum += count;
    return sum;
}

const ProductAddon* MealStepState::addon() const
{
    // Points into the product held by m_inputs, so it must not outlive this object. The product
    // itself has to be non-null; only its addon may be absent.
    return m_inputs.product->addon ? &*m_inputs.product->addon : nullptr;
}

const ChooseGroup* MealStepState::chooseGroup(int groupIndex) const
{
    const ProductAddon* options = addon();
    if (!options || groupIndex < 0 || groupIndex >= options->chooseGroups.size())
        return nullptr;
    return &options->chooseGroups[groupIndex];
}

bool MealStepState::isSingle(const ChooseGroup& group)
{
    return group.selectionType == QLatin1String("single") || group.maxChoices == 1;
}

// Taps never give a single group more than one pick, nor a multiple group more than its maximum
// (none at all for a maximum of 0): a minimum above that could never be met.
bool MealStepState::neverSatisfiable(const ChooseGroup& group)
{
    // A multiple group with a minimum of 3 and a maximum of 2 can take 2 picks at most, so it
    // counts as never satisfiable. Groups without options return false here and are skipped by
    // firstMissing() instead.
    const int mostPicks = isSingle(group) ? 1 : std::max(group.maxChoices, 0);
    return !group.options.isEmpty() && group.minChoices > mostPicks;
}

void MealStepState::noteUnsatisfiableGroups() const
{
    const ProductAddon* options = addon();
    if (!options)
        return;
    for (const ChooseGroup& group : options->chooseGroups) {
        if (neverSatisfiable(group)) {
            qWarning().noquote() << QStringLiteral("[Menu] %1: the choose group \"%2\" asks for at least %3 picks but "
                                                   "can never take them; it is not required")
                                        .arg(m_inputs.product->name, group.name)
                                        .arg(group.minChoices);
        }
    }
}

int MealStepState::chooseTotal(int groupIndex) const
{
    return sumOf(m_chooseQty.value(groupIndex));
}

int MealStepState::totalSideQty() const
{
    return sumOf(m_sideQty);
}

int MealStepState::totalDrinkQty() const
{
    return sumOf(m_drinkQty);
}

double MealStepState::chooseExtra() const
{
    double sum = 0;
    // Group and option indexes are both checked against the menu, so picks that point at nothing
    // there cost nothing.
    for (const auto& [groupIndex, counts] : m_chooseQty) {
        const ChooseGroup* group = chooseGroup(groupIndex);
        if (!group)
            continue;
        for (const auto& [option, count] : counts) {
            if (option >= 0 && option < group->options.size() && count > 0)
                sum += group->options[option].price * count;
        }
    }
    return sum;
}

double MealStepState::sidesExtra() const
{
    const ProductAddon* options = addon();
    if (!options)
        return 0;
    return pricedCounts(m_sideQty, options->sides) + pricedCounts(m_drinkQty, options->drinks);
}

double MealStepState::total() const
{
    // Dividing by the original quantity gives the price of one unit, to which the meal's extras
    // for one unit are added. A sheet total of 20 for 2, extras of 3 and a current quantity of 3
    // give (10 + 3) * 3 = 39. m_inputs.quantity must not be 0.
    return (m_inputs.sheetTotal / m_inputs.quantity + sidesExtra() + chooseExtra()) * m_quantity;
}

bool MealStepState::isChooseGroupComplete(int groupIndex) const
{
    const ChooseGroup* group = chooseGroup(groupIndex);
    // An unknown group, one without a minimum and one whose minimum can't be reached all count as
    // complete, so that none of them blocks the line.
    return !group || group->minChoices <= 0 || neverSatisfiable(*group) || chooseTotal(groupIndex) >= group->minChoices;
}

bool MealStepState::isSidesComplete() const
{
    const ProductAddon* options = addon();
    return !options || options->sidesMinQty <= 0 || totalSideQty() >= options->sidesMinQty;
}

bool MealStepState::isDrinksComplete() const
{
    const ProductAddon* options = addon();
    return !options || options->drinksMinQty <= 0 || totalDrinkQty() >= options->drinksMinQty;
}

std::optional<MealStepState::Missing> MealStepState::firstMissing() const
{
    const ProductAddon* options = addon();
    if (!options)
        return std::nullopt;
    // Choose groups come first, and only the first incomplete one is reported. Sides and drinks
    // are looked at once all the groups pass, and are then reported together.
    for (int i = 0; i < options->chooseGroups.size(); ++i) {
        const ChooseGroup& group = options->chooseGroups[i];
        if (group.options.isEmpty() || isChooseGroupComplete(i))
            continue;
        // The plural ending and the name fill %2 and %3 in one call. A minimum of 1 reads "1
        // item", a minimum of 2 reads "2 items".
        return Missing{.message = QStringLiteral("Please select minimum %1 item%2 from \"%3\".")
                                      .arg(group.minChoices)
                                      .arg(group.minChoices > 1 ? QStringLiteral("s") : QString(), group.name),
                       .chooseGroup = i};
    }
    // An empty list can't be picked from, so its minimum is not enforced.
    Missing missing{.sides = !options->sides.isEmpty() && !isSidesComplete(),
                    .drinks = !options->drinks.isEmpty() && !isDrinksComplete()};
    if (!missing.sides && !missing.drinks)
        return std::nullopt;
    QStringList words;
    if (missing.sides)
        words.append(QStringLiteral("Sides"));
    if (missing.drinks)
        words.append(QStringLiteral("Drinks"));
    missing.message = QStringLiteral("Please select ") + words.join(QStringLiteral(" and ")) + QStringLiteral(" before adding to cart.");
    return missing;
}

QString MealStepState::buildSummary() const
{
    QStringList parts;
    if (!m_inputs.optionsSummary.isEmpty())
        parts.append(m_inputs.optionsSummary);
    if (const ProductAddon* options = addon()) {
        for (int groupIndex = 0; groupIndex < options->chooseGroups.size(); ++groupIndex) {
            const ChooseGroup& group = options->chooseGroups[groupIndex];
            // Options follow the menu's group order, after the sheet's own summary and before
            // sides and drinks. An option picked twice appears as its name followed by " x 2".
            for (const auto& [option, count] : m_chooseQty.value(groupIndex)) {
                if (option >= 0 && option < group.options.size() && count > 0)
                    parts.append(namedCount(group.options[option].name, count));
            }
        }
        for (const auto& [index, count] : m_sideQty) {
            if (index >= 0 && index < options->sides.size())
                parts.append(namedCount(options->sides[index].name, count));
        }
        for (const auto& [index, count] : m_drinkQty) {
            if (index >= 0 && index < options->drinks.size())
                parts.append(namedCount(options->drinks[index].name, count));
        }
    }
    return parts.join(QStringLiteral(", "));
}

CartItem MealStepState::buildLine() const
{
    IndexListMap chooseSelections;
    // Reverses the counting done in the constructor: option 0 once and option 2 twice become [0,
    // 2, 2]. Units of one option end up side by side, whatever order they were picked in.
    for (const auto& [groupIndex, counts] : m_chooseQty) {
        QList<int> indexes;
        for (const auto& [option, count] : counts) {
            for (int unit = 0; unit < count; ++unit)
                indexes.append(option);
        }
        chooseSelections.insert(groupIndex, indexes);
    }
    // The unit price includes the extras, since total() is divided by the same quantity it was
    // multiplied by. m_quantity must therefore not be 0; decreaseQuantity() stops at 1.
    return {.product = m_inputs.product,
            .quantity = m_quantity,
            .addonSummary = buildSummary(),
            .unitPrice = total() / m_quantity,
            .selectedSize = m_inputs.selectedSize,
            .selectedSpicyGroups = m_inputs.selectedSpicyGroups,
            .selectedCrustGroups = m_inputs.selectedCrustGroups,
            .ingredientOptions = m_inputs.ingredientOptions,
            .extraQty = m_inputs.extraQty,
            .chooseSelections = chooseSelections,
            .selectedSides = m_sideQty,
            .selectedDrinks = m_drinkQty,
            .isMeal = m_inputs.isMeal};
}

QString MealStepState::totalText() const
{
    return KioskConfig::priceText(total());
}

QColor MealStepState::brandColor() const
{
    return KioskConfig::brandColor();
}
