/*
 * Expands category templates into the categories and products of a store. grow() checks a
 * template, finds its model among the store's products, adds the category and then one product per
 * pair of style and dish through grownProduct(). The running number n decides a product's id,
 * price, picture, offer and order types, so the same templates give the same menu, and reordering
 * styles or dishes moves ids to other products. Templates are handled in turn: those before a bad
 * one are already in the store when the exception leaves.
 */
#include "menu_templates.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

// Every seventh product of a template is on offer, and every ninth of a category that all order
// types sell is for dine-in only, so the two order types see different menus.
constexpr int kOfferEvery = 7;
constexpr int kDineInOnlyEvery = 9;
constexpr int kDineIn = 2;
// Prices rise from price_from in this many steps of price_step, then start again.
constexpr int kPriceSteps = 6;

[[noreturn]] void fail(const Json& category, const char* text)
{
    throw std::runtime_error(QStringLiteral("[DemoStore] menu_templates.json: category %1: %2")
                                 .arg(QString::fromStdString(category.value("id", Json()).dump()), QLatin1String(text))
                                 .toStdString());
}

// The result refers into the category, so the templates must outlive its use. Refusing an empty
// list also matters for the pictures, whose size is a divisor in grownProduct().
const Json& requireTexts(const Json& category, const char* key)
{
    const auto list = category.find(key);
    const bool texts = list != category.end() && list->is_array() && !list->empty() &&
                       std::all_of(list->begin(), list->end(), [](const Json& entry) { return entry.is_string(); });
    if (!texts)
        fail(category, "needs a non-empty list of texts under each of styles, dishes and pictures");
    return *list;
}

// Sums of binary fractions drift: 0.1 + 0.2 gives 0.30000000000000004, which becomes 30 after
// scaling and rounding, and then 0.3.
double roundCents(double amount)
{
    return std::round(amount * 100.0) / 100.0;
}

// The search resumes behind the inserted value, so a value that contains its own placeholder
// cannot loop forever.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value)
{
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

std::string filled(const Json& pattern, const Json& style, const Json& dish)
{
    std::string text = pattern.get<std::string>();
    replaceAll(text, "{style}", style.get<std::string>());
    replaceAll(text, "{dish}", dish.get<std::string>());
    return text;
}

// The result refers into store.products and is valid only until that list grows.
const Json& modelOf(const DemoStore& store, const Json& category)
{
    for (const Json& product : store.products) {
        if (product["id"] == category.value("model", Json()))
            return product;
    }
    fail(category, "names a model that is not a product of the shop");
}

// Product n of a template: the model's keys in the model's order, with the product's own values.
Json grownProduct(const Json& category, const Json& model, const Json& style, const Json& dish, int n)
{
    // With price_from 8 and price_step 0.5, n from 0 to 5 gives 8.00 to 10.50, and n = 6 is back
    // at 8.00.
    const double step = category["price_step"].get<double>();
    const double price = roundCents(category["price_from"].get<double>() + (n % kPriceSteps) * step);
    const double modelMealPrice = model.value("meal_price", 0.0);
    // Category 12 numbers its products from 12001; a 1001st product would get 13001, the first id
    // of category 13. The meal price keeps the model's surcharge: a model at 9.00 with a meal at
    // 12.50 adds 3.50, so a product at 8.50 has its meal at 12.00. A model without a meal price
    // gives 0.
    const Json own = {
        {"id", category["id"].get<int>() * 1000 + n + 1},
        {"category_id", category["id"]},
        {"name", style.get<std::string>() + " " + dish.get<std::string>()},
        {"description", filled(category["description"], style, dish)},
        {"price", price},
        {"meal_price", modelMealPrice > 0 ? roundCents(price + modelMealPrice - model.value("price", 0.0)) : 0.0},
        {"image", category["pictures"][size_t(n) % category["pictures"].size()]},
    };
    Json product = Json::object();
    // Walking the model's keys means that an own value is used only where the model has that key.
    for (auto field = model.begin(); field != model.end(); ++field) {
        // An offer on the model itself is not inherited; n alone decides which products are on
        // offer.
        if (field.key() == "strike_price")
            continue;
        // The strike price goes in directly behind the price, for n = 6, 13, 20 and so on.
        product[field.key()] = own.contains(field.key()) ? own[field.key()] : field.value();
        if (field.key() == "price" && n % kOfferEvery == kOfferEvery - 1)
            product["strike_price"] = roundCents(price + 1.0);
    }
    // Applies to n = 8, 17, 26 and so on, replacing order types copied from the model.
    if (!category.contains("order_types") && n % kDineInOnlyEvery == kDineInOnlyEvery - 1)
        product["order_types"] = Json::array({kDineIn});
    return product;
}

}  // namespace

namespace MenuTemplates {

void grow(DemoStore& store, const Json& templates)
{
    if (!templates.is_object() || !templates.value("categories", Json()).is_array())
        throw std::runtime_error("[DemoStore] menu_templates.json must hold the list \"categories\"");

    for (const Json& category : templates["categories"]) {
        // These checks come first because grownProduct() reads the fields with get() and does not
        // test their types.
        if (!category.is_object() || !category.value("id", Json()).is_number_integer() ||
            !category.value("name", Json()).is_string() || !category.value("price_from", Json()).is_number() ||
            !category.value("price_step", Json()).is_number() || !category.value("description", Json()).is_string())
            fail(category, "needs an integer id, a name, a description, price_from and price_step");
        const Json& styles = requireTexts(category, "styles");
        const Json& dishes = requireTexts(category, "dishes");
        requireTexts(category, "pictures");
        // A copy: the products appended below move the store's list.
        const Json model = modelOf(store, category);
        // A missing image or art becomes null, while order_types is left out when the template has
        // none.
        Json entry = {{"id", category["id"]}, {"name", category["name"]}, {"image", category.value("image", Json())},
                      {"art", category.value("art", Json())}};
        if (category.contains("order_types"))
            entry["order_types"] = category["order_types"];
        store.categories.push_back(entry);

        // Counts on across styles: with four dishes, the second style starts at n = 4.
        int n = 0;
        for (const Json& style : styles) {
            for (const Json& dish : dishes)
                store.products.push_back(grownProduct(category, model, style, dish, n++));
        }
    }
}

}  // namespace MenuTemplates
