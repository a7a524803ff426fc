#pragma once

#include "demo_store.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The data objects of the menu endpoints, built from the demo shop.
namespace FakeMenu {

struct PageQuery
{
    int orderType = 1;
    std::optional<QString> categoryId;  // none: the first category of the menu
    int page = 1;
    int perPage = 30;
};

// "menu/category-items": the category's "id" and "name", "available_categories", one result page of
// "items", the meal deals under "combos" (first page only) and "pagination" with "has_more", all
// for the query's order type. None when the category is unknown or sells nothing for that type.
std::optional<nlohmann::ordered_json> categoryPage(const DemoStore& store, const PageQuery& query);

// "menu/search": the products the menu shows for the order type (their category sold for it too)
// whose name, or whose category's name, holds the query (ignoring case); meal deals under "combos"
// and the rest under "items".
nlohmann::ordered_json searchResults(const DemoStore& store, const QString& query, int orderType);

// A product of the shop as the menu serves it for the order type: without the shop's own
// bookkeeping, and with the products it suggests whole, as a real backend serves them.
nlohmann::ordered_json menuItem(const DemoStore& store, const nlohmann::ordered_json& product, int orderType);

// Ids compare by their text form, so 12 and "12" are the same category.
QString idText(const nlohmann::ordered_json& id);

}  // namespace FakeMenu
