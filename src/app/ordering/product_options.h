#pragma once

#include "core/base/json.h"

#include <QList>
#include <QString>

#include <optional>

// The option records of a menu product, read from the backend's item object. Selections on a
// cart line point into these lists by index (spicy and crust groups by id).

struct ProductSize
{
    QString name;
    double price = 0;
    double mealPrice = 0;
    std::optional<QString> image;

    // The meal price on a meal line, else the price (also when the meal price is 0).
    double getEffectivePrice(bool isMeal) const { return isMeal ? mealPrice : price; }
};

struct SpicyLevel
{
    QString name;
    std::optional<QString> image;
    bool isDefault = false;
};

struct SpicyGroup
{
    int id = 0;
    QString typeLabel;
    QList<SpicyLevel> levels;
};

struct CrustOption
{
    QString name;
    bool isDefault = false;
    double extraPrice = 0;
    std::optional<QString> image;
};

struct CrustGroup
{
    int id = 0;
    QString typeLabel;
    bool mandatory = false;
    bool multipleSelect = false;
    QList<CrustOption> options;
};

struct CustomizeIngredientItem
{
    QString name;
    double price = 0;
};

struct CustomizeGroup
{
    QString typeName;
    QList<CustomizeIngredientItem> ingredients;
};

struct ExtraIngredient
{
    QString name;
    double price = 0;
    int maxQty = 0;
};

struct ChooseOption
{
    QString name;
    double price = 0;
    bool isDefault = false;
};

struct ChooseGroup
{
    QString name;
    QString selectionType;
    int minChoices = 0;
    int maxChoices = 1;
    QList<ChooseOption> options;
};

struct SideItem
{
    QString name;
    double price = 0;
    std::optional<QString> image;
};

struct DrinkItem
{
    QString name;
    double price = 0;
    std::optional<QString> image;
};

struct ProductAddon
{
    QList<ProductSize> sizes;
    QList<SpicyGroup> spicyGroups;
    QList<CrustGroup> crustGroups;
    QList<CustomizeGroup> customizeGroups;
    QList<ExtraIngredient> extraIngredients;
    QList<ChooseGroup> chooseGroups;
    QList<SideItem> sides;
    int sidesMinQty = 1;
    int sidesMaxQty = 2;
    QList<DrinkItem> drinks;
    int drinksMinQty = 1;
    int drinksMaxQty = 3;

    // The option lists of an item object; none when all eight lists are empty. Throws
    // MenuDataError on a value of the wrong type.
    static std::optional<ProductAddon> fromItemJson(const Json& item);

    bool hasRequiredSelections() const;
    bool hasTrueCustomizations() const;
    bool hasAnyCustomizations() const;
    bool hasSidesOrDrinks() const;
};
