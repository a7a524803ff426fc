// The meal-deal groups of the sheet: taps on groups and items, the child sheets and the meal
// question of an item, the automatic advance to the next group, and the meal-deal line.
#include "features/product/product_options_sheet.h"

#include "core/backend/kiosk_api.h"
#include "core/base/clock.h"
#include "core/base/fire_and_forget.h"
#include "core/config/kiosk_config.h"
#include "features/product/meal_question.h"
#include "features/product/selection_required_sheet.h"
#include "shell/navigator.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

bool ProductOptionsSheetState::isShown() const
{
    // The route can go away while a coroutine waits or a timer runs, so the code that continues
    // afterwards asks here first. Until setRouteId() is called the id is -1.
    return Navigator::instance()->hasRoute(m_routeId);
}

void ProductOptionsSheetState::toggleDealGroup(int groupIndex)
{
    // A position outside the list is ignored without a signal.
    if (groupIndex < 0 || groupIndex >= m_deal.groups().size())
        return;
    m_deal.toggle(groupIndex);
    emit selectionChanged();
}

void ProductOptionsSheetState::tapDealItem(int groupIndex, int itemIndex)
{
    // The tap returns at once; the coroutine goes on by itself while the question or the child
    // sheet is open.
    fireAndForget(dealItemTapped(groupIndex, itemIndex));
}

// An item with a line is reopened if it can be edited and otherwise left alone; an item without
// one is added if the group allows it.
QCoro::Task<> ProductOptionsSheetState::dealItemTapped(int groupIndex, int itemIndex)
{
    if (m_deal.line(groupIndex, itemIndex)) {
        if (m_deal.isEditable(groupIndex, itemIndex)) {
            QCoro::Task<> change = changeDealItem(groupIndex, itemIndex);
            co_await std::move(change);
        }
    } else if (m_deal.isAddable(groupIndex, itemIndex)) {
        QCoro::Task<> add = addDealItem(groupIndex, itemIndex);
        co_await std::move(add);
    }
}

// Reopens the child sheet with the item's present line and replaces that line with the result.
// Closing the child sheet without a line leaves the deal as it was.
QCoro::Task<> ProductOptionsSheetState::changeDealItem(int groupIndex, int itemIndex)
{
    const ComboGroupItem item = m_deal.groups()[groupIndex].items[itemIndex];
    const CartItem current = *m_deal.line(groupIndex, itemIndex);
    // A line is reopened as a meal only if the item is eligible and the line already has meal
    // selections, so an item taken without a meal is not turned into one by editing.
    const bool noMeal = !MealDealSelection::eligibleForMeal(item) || !MealDealSelection::hasMealSelections(current);
    // This object may be destroyed while the child sheet is open. QPointer then turns null, so it
    // is tested after the wait before any member is used.
    const QPointer self(this);
    QCoro::Task<std::optional<CartItem>> sheet = openDealItemSheet(groupIndex, itemIndex, current, noMeal);
    const std::optional<CartItem> line = co_await std::move(sheet);
    if (self && line)
        storeDealLine(groupIndex, itemIndex, *line);
}

// Settles first whether the item becomes a meal, then either stores a ready line or opens the
// child sheet for one. Nothing is stored if the customer leaves the question or the child sheet
// without an answer.
QCoro::Task<> ProductOptionsSheetState::addDealItem(int groupIndex, int itemIndex)
{
    // A copy, because it is used again after the wait for the meal question, when a reference into
    // m_deal might no longer hold.
    const ComboGroupItem item = m_deal.groups()[groupIndex].items[itemIndex];
    const QPointer self(this);
    bool noMeal = true;
    if (MealDealSelection::eligibleForMeal(item)) {
        // A deal line being edited takes an eligible item as a meal without asking.
        if (m_inputs.editItem) {
            noMeal = false;
        } else {
            const std::optional<bool> makeMeal = co_await meal_question::ask();
            // The order matters for the code below: after the wait no member may be used until
            // self is known to be set. No answer means the item is not added at all, which is
            // different from "no meal".
            if (!self || !makeMeal)
                co_return;
            noMeal = !*makeMeal;
        }
    } else if (MealDealSelection::choicesNeedMealStep(item)) {
        // The item's choices are made in the meal step, and with noMeal set mealStepFollows()
        // would skip that step for a new line.
        noMeal = false;
    }
    // An item with no meal and nothing to customise is added with one tap, without a child sheet.
    if (noMeal && !MealDealSelection::needsCustomizationModal(item)) {
        storeDealLine(groupIndex, itemIndex, MealDealSelection::autoLine(item));
        co_return;
    }
    QCoro::Task<std::optional<CartItem>> sheet = openDealItemSheet(groupIndex, itemIndex, std::nullopt, noMeal);
    const std::optional<CartItem> line = co_await std::move(sheet);
    if (self && line)
        storeDealLine(groupIndex, itemIndex, *line);
}

QCoro::Task<std::optional<CartItem>> ProductOptionsSheetState::openDealItemSheet(int groupIndex, int itemIndex,
                                                                                  std::optional<CartItem> editItem,
                                                                                  bool noMeal)
{
    // The deal sheet may have been closed while the meal question was open; a child sheet must not
    // appear without it.
    if (!isShown())
        co_return std::nullopt;
    const ComboGroup& group = m_deal.groups()[groupIndex];
    // The edited line is taken off the group's count so that it does not use up its own room: with
    // 3 items in the group, 2 of them on this line, and a maximum of 4, others is 1 and the line
    // may go up to 3. This must be worked out before editItem is moved from below.
    const int others = m_deal.count(groupIndex) - (editItem ? editItem->quantity : 0);
    ProductOptionsSheetInputs inputs{.product = group.items[itemIndex].product,
                                     .editItem = std::move(editItem),
                                     .noMeal = noMeal,
                                     .maxQuantity = group.maxItems,
                                     .alreadySelected = others};
    QCoro::Task<std::optional<CartItem>> sheet = open(std::move(inputs));
    const std::optional<CartItem> line = co_await std::move(sheet);
    co_return line;
}

void ProductOptionsSheetState::storeDealLine(int groupIndex, int itemIndex, CartItem line)
{
    // Read before the line is moved into the deal, since the warning still needs both.
    const QString name = line.product->name;
    const int quantity = line.quantity;
    if (!m_deal.store(groupIndex, itemIndex, std::move(line))) {
        qWarning().noquote() << QStringLiteral("[Menu] %1: %2 x %3 is more than the group \"%4\" takes; not added")
                                    .arg(m_inputs.product->name)
                                    .arg(quantity)
                                    .arg(name, m_deal.groups()[groupIndex].name);
        // A refused line neither advances to the next group nor signals a change.
        return;
    }
    // Advances before the signal, so the view reads the new line and the newly opened group in one
    // update.
    advanceDealFrom(groupIndex);
    emit selectionChanged();
}

void ProductOptionsSheetState::increaseDealItem(int groupIndex, int itemIndex)
{
    // False when the deal did not take one more; nothing has changed then, so no signal is sent.
    if (!m_deal.increase(groupIndex, itemIndex))
        return;
    advanceDealFrom(groupIndex);
    emit selectionChanged();
}

void ProductOptionsSheetState::decreaseDealItem(int groupIndex, int itemIndex)
{
    // An item without a line has nothing to take away from.
    if (!m_deal.line(groupIndex, itemIndex))
        return;
    m_deal.decrease(groupIndex, itemIndex);
    emit selectionChanged();
}

// A group that has just filled opens the next one, which is brought into view a moment later.
void ProductOptionsSheetState::advanceDealFrom(int groupIndex)
{
    const std::optional<int> next = m_deal.checkCollapse(groupIndex);
    if (!next)
        return;
    // The callers emit selectionChanged right after this returns, so the view has heard of the
    // opened group before it is asked to scroll. With this as context the call is dropped if the
    // object is destroyed first, and isShown() covers a sheet closed during the delay.
    QTimer::singleShot(Clock::realMs(dealAdvanceDelay), this, [this, group = *next] {
        if (isShown())
            emit scrollToDealGroup(group, int(dealAdvanceScrollMs.count()));
    });
}

// The unit price includes the surcharges of the chosen items: a deal at 20 with 1.50 extra and a
// quantity of 2 totals 43 and gives 21.50. comboSelections is what the constructor restores from
// when the line is edited later.
CartItem ProductOptionsSheetState::buildDealLine() const
{
    return {.product = m_inputs.product,
            .quantity = m_quantity,
            .addonSummary = m_deal.summary(),
            .unitPrice = total() / m_quantity,
            .comboSelections = m_deal.selections()};
}

void ProductOptionsSheetState::comboAdd()
{
    const std::optional<MealDealSelection::Missing> missing = m_deal.firstMissing();
    if (!missing) {
        close(buildDealLine());
        return;
    }
    // A negative group means that there is no section to scroll to; the message is shown either
    // way.
    if (missing->group >= 0)
        emit scrollToDealGroup(missing->group, int(dealMissingScrollMs.count()));
    selection_required_sheet::show(missing->message);
}

// The part of the groups that the choices do not change, read by the view as a constant property.
// Anything that depends on a choice belongs in dealStates(). The positions in these lists are the
// ones the view passes back with taps.
QVariantList ProductOptionsSheetState::dealGroups() const
{
    QVariantList groups;
    const QList<ComboGroup>& all = m_deal.groups();
    for (int g = 0; g < all.size(); ++g) {
        QVariantList items;
        for (const ComboGroupItem& item : all[g].items) {
            items.append(QVariantMap{
                {QStringLiteral("name"), item.product->name},
                {QStringLiteral("imageUrl"), KioskApi::resolveMediaUrl(item.product->image.value_or(QString()))}});
        }
        groups.append(QVariantMap{{QStringLiteral("name"), all[g].name},
                                  {QStringLiteral("badge"), m_deal.badge(g)},
                                  {QStringLiteral("items"), items}});
    }
    return groups;
}

// Built anew on each read, in the same group and item order as dealGroups(), so the view can match
// the two by position.
QVariantList ProductOptionsSheetState::dealStates() const
{
    QVariantList states;
    const QList<ComboGroup>& all = m_deal.groups();
    for (int g = 0; g < all.size(); ++g) {
        QVariantList items;
        for (int i = 0; i < all[g].items.size(); ++i) {
            const MenuProduct& product = *all[g].items[i].product;
            const CartItem* line = m_deal.line(g, i);
            const bool editable = m_deal.isEditable(g, i);
            // A chosen item shows the price of its whole line, so 2 at 1.50 show as 3.00 after the
            // plus sign. An item not chosen shows its product price, or nothing when that is 0.
            QString priceText;
            if (line)
                priceText = QStringLiteral("+") + KioskConfig::priceText(line->unitPrice * line->quantity);
            else if (product.price > 0)
                priceText = QStringLiteral("+") + KioskConfig::priceText(product.price);
            // The pencil and the hint exclude each other: the pencil needs a summary, the hint an
            // empty one on a product that can be customised. Each use of line is guarded because
            // it is null for an item not chosen.
            items.append(QVariantMap{
                {QStringLiteral("chosen"), line != nullptr},
                {QStringLiteral("summary"), line ? line->addonSummary : QString()},
                {QStringLiteral("showPencil"), line && editable && !line->addonSummary.isEmpty()},
                {QStringLiteral("showHint"), line && editable && line->addonSummary.isEmpty() && product.addon
                                                 && product.addon->hasTrueCustomizations()},
                {QStringLiteral("priceText"), priceText},
                {QStringLiteral("quantity"), line ? line->quantity : 0}});
        }
        // canIncrease holds for the whole group, as its items share one maximum. expanded compares
        // with a single position, so at most one group is open.
        states.append(QVariantMap{{QStringLiteral("satisfied"), m_deal.satisfied(g)},
                                  {QStringLiteral("canIncrease"), m_deal.hasRoom(g)},
                                  {QStringLiteral("summary"), m_deal.groupSummary(g)},
                                  {QStringLiteral("expanded"), m_deal.expandedGroup() == g},
                                  {QStringLiteral("items"), items}});
    }
    return states;
}
