#pragma once

#include "ordering/cart_item.h"

#include <QList>
#include <QString>

#include <optional>

// What a customer has put into the groups of one meal deal: one child line per chosen item, whose
// quantity counts how many of that item were chosen, each group between its minimum and maximum
// (a maximum of 0 means none). One group is open at a time; a group that fills opens the next one
// that still takes items. The product options sheet owns one for a meal-deal product.
class MealDealSelection
{
public:
    MealDealSelection() = default;
    explicit MealDealSelection(MenuProductPtr deal);

    // The item's choices need its own options sheet before it can be taken.
    static bool needsCustomizationModal(const ComboGroupItem& item);
    // The item may come as a meal: the customer is asked "Make a Meal" first.
    static bool eligibleForMeal(const ComboGroupItem& item);
    // A product sold without a meal whose own sides, drinks or choose options live in the meal step:
    // its sheet must lead there although no meal is asked for.
    static bool choicesNeedMealStep(const ComboGroupItem& item);
    static bool hasMealSelections(const CartItem& line);
    // The line of an item taken at once: its price and its default spicy levels and crusts.
    static CartItem autoLine(const ComboGroupItem& item);

    // A new deal: a required group with a single item that needs no choices starts with it chosen.
    void preselect();
    // An edited deal line: every unit that still points at an item of the deal comes back.
    void restore(const QList<ComboItemSelection>& selections);

    const QList<ComboGroup>& groups() const;
    int count(int groupIndex) const;
    bool satisfied(int groupIndex) const;
    bool hasRoom(int groupIndex) const;
    const CartItem* line(int groupIndex, int itemIndex) const;
    bool isAddable(int groupIndex, int itemIndex) const;
    bool isEditable(int groupIndex, int itemIndex) const;

    // How many units the item's line may count: the group's maximum less its other items; none
    // for a group without maximum.
    std::optional<int> room(int groupIndex, int itemIndex) const;
    // Puts the line in place of the item's line (a new item goes after the group's others); false,
    // and nothing stored, when the line counts more than the item's room.
    bool store(int groupIndex, int itemIndex, CartItem line);
    // One more of a chosen item while the group has room; false when nothing changed.
    bool increase(int groupIndex, int itemIndex);
    // One less; the last one removes the item.
    void decrease(int groupIndex, int itemIndex);

    int expandedGroup() const { return m_expanded; }
    void toggle(int groupIndex);
    // Run after a change to the group: when it is the open one and has just filled, the next group
    // that takes items opens (else the first earlier one below its minimum, else none). Returns the
    // group opened.
    std::optional<int> checkCollapse(int groupIndex);

    // What the chosen items add to the deal's price, for one deal.
    double extra() const;
    // The group's badge ("Min: 1 & Max: 2"); empty for an optional group.
    QString badge(int groupIndex) const;
    // The group's chosen items ("2x Fries, Cola").
    QString groupSummary(int groupIndex) const;

    // The first reason the deal cannot be added yet: the message and the group it names (-1: none).
    struct Missing
    {
        QString message;
        int group = -1;
    };
    std::optional<Missing> firstMissing() const;

    // The deal line's contents: one selection per chosen unit, and its summary.
    QList<ComboItemSelection> selections() const;
    QString summary() const;

private:
    using GroupLines = OrderedMap<int, CartItem>;  // item index -> child line

    const ComboGroupItem* item(int groupIndex, int itemIndex) const;

    MenuProductPtr m_deal;
    OrderedMap<int, GroupLines> m_lines;  // group index -> its chosen items, in the order chosen
    int m_expanded = 0;
};
