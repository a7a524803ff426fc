#include "fake_menu.h"

#include "fake_back_office.h"
#include "json_text.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

bool isCombo(const Json& product)
{
    const Json flag = product.value("is_combo", Json());
    return flag == true || flag == 1 || flag == "1";
}

QString categoryOf(const Json& product)
{
    return FakeMenu::idText(product["category_id"]);
}

// A category or product without "order_types" is sold for every order type; a product switched
// off in the back office is sold for none.
bool soldFor(const Json& entry, int orderType)
{
    const auto types = entry.find("order_types");
    return fake_items::onSale(entry) &&
           (types == entry.end() || !types->is_array() ||
            std::find(types->begin(), types->end(), Json(orderType)) != types->end());
}

const Json* productById(const DemoStore& store, const Json& id)
{
    const auto found = std::find_if(store.products.begin(), store.products.end(),
                                    [&id](const Json& product) { return product["id"] == id; });
    return found == store.products.end() ? nullptr : &*found;
}

// The product with the prices staff set for the order type; "order_types" is the shop's own
// bookkeeping, not part of the item.
Json withoutBookkeeping(const Json& product, int orderType)
{
    Json item = fake_items::servedForMenu(product, orderType);
    item.erase("order_types");
    return item;
}

// Every menu page carries this list: the products are read once for it, not once a category.
Json availableCategories(const DemoStore& store, int orderType)
{
    QSet<QString> selling;
    for (const Json& product : store.products) {
        if (soldFor(product, orderType))
            selling.insert(categoryOf(product));
    }
    Json list = Json::array();
    for (const Json& category : store.categories) {
        if (soldFor(category, orderType) && selling.contains(FakeMenu::idText(category["id"])))
            list.push_back({{"id", category["id"]}, {"name", category["name"]}, {"image", category.value("image", Json())}});
    }
    return list;
}

}  // namespace

namespace FakeMenu {

// The shop names a product's suggestions by id; they are served only when sold for the order
// type, and a suggestion carries no suggestions of its own.
Json menuItem(const DemoStore& store, const Json& product, int orderType)
{
    Json item = withoutBookkeeping(product, orderType);
    const auto ids = product.find("suggestions");
    if (ids == product.end() || !ids->is_array())
        return item;
    Json suggestions = Json::array();
    for (const Json& id : *ids) {
        const Json* suggested = productById(store, id);
        if (!suggested || !soldFor(*suggested, orderType))
            continue;
        Json whole = withoutBookkeeping(*suggested, orderType);
        whole["suggestions"] = Json::array();
        suggestions.push_back(std::move(whole));
    }
    item["suggestions"] = std::move(suggestions);
    return item;
}

QString idText(const Json& id)
{
    if (id.is_string())
        return QString::fromStdString(id.get<std::string>());
    return QString::fromStdString(id.dump());
}

std::optional<Json> categoryPage(const DemoStore& store, const PageQuery& query)
{
    const Json categories = availableCategories(store, query.orderType);
    const auto category = std::find_if(categories.begin(), categories.end(), [&query](const Json& entry) {
        return !query.categoryId || idText(entry["id"]) == *query.categoryId;
    });
    if (category == categories.end())
        return std::nullopt;

    const QString id = idText((*category)["id"]);
    Json items = Json::array();
    Json combos = Json::array();
    for (const Json& product : store.products) {
        if (categoryOf(product) != id || !soldFor(product, query.orderType))
            continue;
        (isCombo(product) ? combos : items).push_back(menuItem(store, product, query.orderType));
    }

    const qint64 total = static_cast<qint64>(items.size());
    const qint64 lastPage = std::max<qint64>(1, (total + query.perPage - 1) / query.perPage);
    const qint64 first = std::min(total, qint64(query.page - 1) * query.perPage);
    const qint64 end = std::min(total, first + query.perPage);

    return Json{
        {"id", (*category)["id"]},
        {"name", (*category)["name"]},
        {"available_categories", categories},
        {"items", Json(items.begin() + first, items.begin() + end)},
        {"combos", query.page == 1 ? combos : Json::array()},
        {"pagination",
         {{"current_page", query.page},
          {"per_page", query.perPage},
          {"total", total},
          {"last_page", lastPage},
          {"has_more", query.page < lastPage}}},
    };
}

Json searchResults(const DemoStore& store, const QString& query, int orderType)
{
    // Category id to whether its name holds the query, for the categories the menu shows.
    QHash<QString, bool> shownCategories;
    for (const Json& category : store.categories) {
        if (soldFor(category, orderType))
            shownCategories.insert(idText(category["id"]), jsonText(category, "name").contains(query, Qt::CaseInsensitive));
    }
    Json items = Json::array();
    Json combos = Json::array();
    for (const Json& product : store.products) {
        const auto category = shownCategories.constFind(categoryOf(product));
        if (category == shownCategories.cend() || !soldFor(product, orderType))
            continue;
        if (!*category && !jsonText(product, "name").contains(query, Qt::CaseInsensitive))
            continue;
        (isCombo(product) ? combos : items).push_back(menuItem(store, product, orderType));
    }
    return Json{{"combos", combos}, {"items", items}};
}

}  // namespace FakeMenu
