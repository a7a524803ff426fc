#pragma once

#include "support/kiosk_harness.h"
#include "support/ordering_road.h"

#include "item_tree.h"

#include <QAbstractItemModel>
#include <QQuickItem>

#include <algorithm>

// The menu, the meal step and the meal-deal groups as a customer in a hurry goes through them:
// every section with a minimum gets the first choices that meet it, nothing more.
namespace meal_road {

// Says which step did not happen, with a screenshot of that moment; false.
inline bool stuck(KioskHarness& kiosk, const QString& step)
{
    qWarning().noquote() << "[e2e] stuck at:" << step;
    kiosk.screenshot(QStringLiteral("stuck"));
    return false;
}

inline bool selectCategory(KioskHarness& kiosk, const QString& name)
{
    QQuickItem* list = kiosk.waitFor(QStringLiteral("menuCategorySidebar"));
    if (!list)
        return false;
    // A made entry may still lie outside the list's view, under the cart bar: always scroll to it.
    QAbstractItemModel* model = qvariant_cast<QAbstractItemModel*>(list->property("model"));
    if (model) {
        const int nameRole = model->roleNames().key("name");
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(nameRole).toString() == name)
                QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 4));
        }
    }
    if (!tapThen(kiosk, QStringLiteral("category:") + name,
                  [&] { return itemText(kiosk, QStringLiteral("menuCategoryTitle")) == name; })
        || !kiosk.waitUntil([&] {
               QQuickItem* grid = kiosk.find(QStringLiteral("menuProductGrid"));
               return grid && grid->isVisible();
           }))
        return stuck(kiosk, QStringLiteral("the category ") + name);
    return true;
}

// The names of the products the grid of the selected category offers.
inline QStringList gridProducts(KioskHarness& kiosk)
{
    QStringList names;
    QQuickItem* grid = kiosk.waitFor(QStringLiteral("menuProductGrid"));
    QAbstractItemModel* model = grid ? qvariant_cast<QAbstractItemModel*>(grid->property("model")) : nullptr;
    if (!model)
        return names;
    const int kindRole = model->roleNames().key("kind");
    const int nameRole = model->roleNames().key("name");
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(kindRole).toString() == QLatin1String("product"))
            names.append(model->index(row, 0).data(nameRole).toString());
    }
    return names;
}

// Brings the product's card into the grid's view.
inline QQuickItem* showCard(KioskHarness& kiosk, const QString& name)
{
    QQuickItem* grid = kiosk.waitFor(QStringLiteral("menuProductGrid"));
    QAbstractItemModel* model = grid ? qvariant_cast<QAbstractItemModel*>(grid->property("model")) : nullptr;
    if (!model)
        return nullptr;
    const int nameRole = model->roleNames().key("name");
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data(nameRole).toString() == name)
            QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 4));
    }
    return kiosk.waitFor(QStringLiteral("product:") + name);
}

// A bool property of the shown item; false when it does not show.
inline bool flag(KioskHarness& kiosk, const QString& objectName, const char* property)
{
    QQuickItem* item = kiosk.find(objectName);
    return item && item->property(property).toBool();
}

// Taps an item of the topmost sheet where it stands still inside its list, first scrolling the
// list to it when it lies outside: a section that opens moves the rows below it, and the sheet
// scrolls to a section by itself or back within its bounds.
inline bool tapInList(KioskHarness& kiosk, const QString& list, const QString& objectName)
{
    for (int scrolls = 0; scrolls < 3; ++scrolls) {
        if (!kiosk.waitUntilStill(objectName))
            return false;
        QQuickItem* target = kiosk.find(objectName);
        QQuickItem* view = kiosk.find(list);
        if (!target || !view)
            return false;
        const QRectF shown = view->mapRectToScene(view->boundingRect());
        if (shown.contains(item_tree::sceneCentre(target))) {
            kiosk.tap(target);
            return true;
        }
        item_tree::scrollIntoView(view, target);
    }
    return false;
}

// Taps once: a second tap on a header or a "+" would undo or repeat the first.
inline bool tapInListUntil(KioskHarness& kiosk, const QString& list, const QString& objectName,
                           const std::function<bool()>& condition)
{
    return tapInList(kiosk, list, objectName) && kiosk.waitUntil(condition);
}

// A section that filled closes by itself and opens the next one shown below it a moment later;
// waits for that opening, so that a header tap never crosses it.
inline bool waitForNextSection(KioskHarness& kiosk, const QStringList& sections, int index)
{
    const QString section = QStringLiteral("mealSection:") + sections[index];
    if (flag(kiosk, section, "open") || sections[index] == QLatin1String("drinks"))
        return true;
    QStringList later;
    for (int next = index + 1; next < sections.size(); ++next) {
        if (kiosk.find(QStringLiteral("mealSection:") + sections[next]))
            later << QStringLiteral("mealSection:") + sections[next];
    }
    return later.isEmpty() || kiosk.waitUntil([&] {
        return std::any_of(later.begin(), later.end(), [&](const QString& name) { return flag(kiosk, name, "open"); });
    });
}

// Opens a section by its header unless it is open; the sheet may open another section by itself
// a moment after one filled, so this is asked again before every pick.
inline bool openSection(KioskHarness& kiosk, const QString& list, const QString& section, const QString& header,
                        const char* openProperty)
{
    if (flag(kiosk, section, openProperty))
        return true;
    return tapInListUntil(kiosk, list, header, [&] { return flag(kiosk, section, openProperty); });
}

// Meets every minimum of the meal step with its first options, sides and drinks.
inline bool completeMealStep(KioskHarness& kiosk)
{
    const QString list = QStringLiteral("mealList");
    QStringList sections;
    for (int group = 0; group < 10; ++group)
        sections.append(QStringLiteral("choose_%1").arg(group));
    sections << QStringLiteral("sides") << QStringLiteral("drinks");
    for (int index = 0; index < sections.size(); ++index) {
        const QString& key = sections[index];
        const QString section = QStringLiteral("mealSection:") + key;
        for (int pick = 0; kiosk.find(section) && !flag(kiosk, section, "complete"); ++pick) {
            if (pick > 8 || !openSection(kiosk, list, section, QStringLiteral("mealSectionHeader:") + key, "open"))
                return false;
            const QString row = key == QLatin1String("sides")    ? QStringLiteral("mealSide:%1")
                                : key == QLatin1String("drinks") ? QStringLiteral("mealDrink:%1")
                                                                 : QStringLiteral("mealOption:") + key.mid(7) + QStringLiteral(":%1");
            int option = 0;
            while (flag(kiosk, row.arg(option), "picked"))
                ++option;
            if (!tapInListUntil(kiosk, list, row.arg(option),
                                [&] { return flag(kiosk, row.arg(option), "picked") || flag(kiosk, section, "complete"); })
                || !waitForNextSection(kiosk, sections, index))
                return false;
        }
    }
    return tapThen(kiosk, QStringLiteral("mealAdd"), [&] { return !kiosk.find(QStringLiteral("mealStepSheet")); });
}

// The product options sheet on top: "Add to cart" (or "Next" and the meal step), until it has closed.
inline bool finishProductSheet(KioskHarness& kiosk, const std::function<bool()>& closed)
{
    if (!tapThen(kiosk, QStringLiteral("optionsPrimary"),
                  [&] { return closed() || kiosk.find(QStringLiteral("mealStepSheet")); }))
        return false;
    if (!closed() && (!sheetShown(kiosk, QStringLiteral("mealStepSheet")) || !completeMealStep(kiosk)))
        return false;
    return kiosk.waitUntil(closed);
}

// The sheet a product's tap opened, until it has closed: its options sheet, or its meal step alone
// when the options sheet would have nothing to choose.
inline bool finishChosenSheet(KioskHarness& kiosk, const std::function<bool()>& closed)
{
    if (topRouteFile(kiosk) == QLatin1String("MealStepSheet.qml"))
        return sheetShown(kiosk, QStringLiteral("mealStepSheet")) && completeMealStep(kiosk) && kiosk.waitUntil(closed);
    return sheetShown(kiosk, QStringLiteral("productOptionsSheet")) && finishProductSheet(kiosk, closed);
}

// Meets every group's minimum of the meal deal on top with its first items: items with choices
// through their own sheet, without a meal when asked.
inline bool completeDealGroups(KioskHarness& kiosk)
{
    const QString list = QStringLiteral("optionsList");
    const int dealDepth = kiosk.routeDepth();
    for (int group = 0; kiosk.find(QStringLiteral("dealGroup:%1").arg(group)); ++group) {
        const QString section = QStringLiteral("dealGroup:%1").arg(group);
        for (int pick = 0; !flag(kiosk, section, "satisfied"); ++pick) {
            if (pick > 8 || !openSection(kiosk, list, section, QStringLiteral("dealGroupHeader:%1").arg(group), "expanded"))
                return false;
            const QString row = QStringLiteral("dealItem:%1:%2").arg(group);
            int index = 0;
            while (flag(kiosk, row.arg(index), "chosen"))
                ++index;
            if (!kiosk.find(row.arg(index))) {
                // Every item chosen: one more of the first.
                const auto quantity = [&] {
                    QQuickItem* first = kiosk.find(row.arg(0));
                    return first ? first->property("quantity").toInt() : 0;
                };
                const int before = quantity();
                if (!tapInListUntil(kiosk, list, row.arg(0) + QStringLiteral(":Plus"), [&] {
                        return flag(kiosk, section, "satisfied") || quantity() > before;
                    }))
                    return false;
                continue;
            }
            // A group that fills closes, and its rows no longer show.
            if (!tapInListUntil(kiosk, list, row.arg(index), [&] {
                    return flag(kiosk, row.arg(index), "chosen") || flag(kiosk, section, "satisfied")
                           || kiosk.routeDepth() > dealDepth;
                }))
                return false;
            if (kiosk.routeDepth() > dealDepth) {
                if (kiosk.find(QStringLiteral("mealQuestionSheet"))) {
                    sheetShown(kiosk, QStringLiteral("mealQuestionSheet"));
                    tapThen(kiosk, QStringLiteral("mealQuestionWithoutMeal"),
                             [&] { return !kiosk.find(QStringLiteral("mealQuestionSheet")); });
                }
                if (kiosk.routeDepth() > dealDepth && !finishChosenSheet(kiosk, [&] { return kiosk.routeDepth() == dealDepth; }))
                    return false;
            }
        }
    }
    return true;
}

// Adds the product on the card with the least choices it needs; a product that can be a meal as a
// meal when makeMeal holds. A suggestions sheet that follows is skipped.
inline bool addWithLeastChoices(KioskHarness& kiosk, const QString& name, bool makeMeal)
{
    const int menuDepth = kiosk.routeDepth();
    if (!showCard(kiosk, name))
        return stuck(kiosk, QStringLiteral("the card of ") + name);
    if (!tapThen(kiosk, QStringLiteral("product:") + name, [&] { return kiosk.routeDepth() > menuDepth; }))
        return stuck(kiosk, QStringLiteral("a tap on ") + name);
    const auto sheetOpen = [&] {
        return kiosk.find(QStringLiteral("productOptionsSheet")) || kiosk.find(QStringLiteral("mealStepSheet"));
    };
    if (kiosk.find(QStringLiteral("mealQuestionSheet"))) {
        if (!sheetShown(kiosk, QStringLiteral("mealQuestionSheet"))
            || !tapThen(kiosk, makeMeal ? QStringLiteral("mealQuestionMakeMeal") : QStringLiteral("mealQuestionWithoutMeal"),
                         sheetOpen))
            return stuck(kiosk, QStringLiteral("the meal question"));
    }
    const auto closed = [&] { return !sheetOpen(); };
    if (!kiosk.waitUntil(sheetOpen))
        return stuck(kiosk, QStringLiteral("the options sheet"));
    if (topRouteFile(kiosk) == QLatin1String("ProductOptionsSheet.qml")
        && (!sheetShown(kiosk, QStringLiteral("productOptionsSheet")) || !completeDealGroups(kiosk)))
        return stuck(kiosk, QStringLiteral("the meal-deal groups"));
    if (!finishChosenSheet(kiosk, closed))
        return stuck(kiosk, QStringLiteral("the options sheet's add"));
    if (!skipSuggestions(kiosk, menuDepth))
        return stuck(kiosk, QStringLiteral("the suggestions' Skip"));
    return true;
}

}  // namespace meal_road
