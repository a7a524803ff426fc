#include "fake_menu.h"

#include "fake_back_office.h"

#include <algorithm>

namespace {

using Json = nlohmann::ordered_json;

bool isCombo(const Json& product)
{
    const Json flag = product.value("is_combo", Json());
    return flag == true || flag == 1 || flag == "1";
}

bool inCategory(const Json& product, const QString& categoryId)
{
    return FakeMenu::idText(product["category_id"]) == categoryId;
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

Json availableCategories(const DemoStore& store, int orderType)
{
    Json list = Json::array();
    for (const Json& category : store.categories) {
        const QString id = FakeMenu::idText(category["id"]);
        const auto sold = [&id, orderType](const Json& product) {
            return inCategory(product, id) && soldFor(product, orderType);
        };
        const bool sells =
            soldFor(category, orderType) && std::any_of(store.products.begin(), store.products.end(), sold);
        if (sells)
            list.push_back({{"id", category["id"]}, {"name", category["name"]}, {"image", category.value("image", Json())}});
    }
    return list;
}

}  // namespace

namespace FakeMenu {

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
        if (!inCategory(product, id) || !soldFor(product, query.orderType))
            continue;
        Json served = fake_items::servedForMenu(product, query.orderType);
        served.erase("order_types");  // the shop's own bookkeeping, not part of the item
        (isCombo(product) ? combos : items).push_back(std::move(served));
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
    Json items = Json::array();
    Json combos = Json::array();
    for (const Json& product : store.products) {
        const QString name = QString::fromStdString(product.value("name", std::string()));
        if (!soldFor(product, orderType) || !name.contains(query, Qt::CaseInsensitive))
            continue;
        Json served = fake_items::servedForMenu(product, orderType);
        served.erase("order_types");
        (isCombo(product) ? combos : items).push_back(std::move(served));
    }
    return Json{{"combos", combos}, {"items", items}};
}

}  // namespace FakeMenu
