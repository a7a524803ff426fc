#pragma once

#include "core/base/item_fields.h"
#include "ordering/product_options.h"
#include "ordering/timing_slot.h"
#include "core/base/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

struct MenuProduct;

// Product records are read once and never changed; the menu, its suggestions, meal deals and cart
// lines share the same record.
using MenuProductPtr = std::shared_ptr<const MenuProduct>;

struct ComboGroupItem
{
    MenuProductPtr product;
    bool hasCustomization = false;
};

// One group of a meal deal; a maximum of 0 means no maximum.
struct ComboGroup
{
    QString name;
    int minItems = 0;
    int maxItems = 1;
    QList<ComboGroupItem> items;
};

struct MenuProduct
{
    std::optional<int> id;
    QString name;
    QString description;
    double price = 0;
    std::optional<double> strikePrice;
    double mealPrice = 0;
    double mealTakeawayPrice = 0;
    std::optional<QString> image;
    QString categoryId;
    std::optional<ProductAddon> addon;
    QList<MenuProductPtr> suggestions;
    bool isCombo = false;
    bool withoutMeal = true;
    QList<ComboGroup> comboGroups;
    bool customization = true;
    bool availableTimeEnabled = false;
    QList<TimingSlot> timingSlots;

    // The product of one backend item object. Throws MenuDataError, for the whole item, when a
    // value (its own, a suggestion's or a meal-deal entry's) has the wrong JSON type.
    static MenuProductPtr fromApiJson(const Json& item);

    // Whether the product may be offered at the given time of day on the branch's clock.
    bool isAvailableNow(const QDateTime& localNow) const;
};

// The products of a page's "items", "combos" or "suggestions": an item that cannot be read is left
// out with a log line, so one bad item never costs the customer the rest of the page.
QList<MenuProductPtr> parseMenuProducts(const Json& items);
