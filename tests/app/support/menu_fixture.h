/*
 * Builds a made-up menu as JSON and serves it from a fake backend to a kiosk that already holds a
 * token. A test picks the menu with the flags of the shop function and passes the resulting store
 * to the backend struct, whose constructor sets the environment, starts the server and saves the
 * session. The app must therefore read its settings after that struct exists. The environment
 * variables are not restored afterwards.
 */
#pragma once

#include "core/session/kiosk_storage.h"

#include "fake_backend.h"

#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <memory>

#include <qcoro/qcorotask.h>

// A small shop for the menu screen's tests, served by the fake backend over loopback: each
// category is built for one behaviour.
namespace menu_fixture {

using Json = nlohmann::ordered_json;

// Unscoped, so the values convert to plain integers both in the JSON and as the category argument
// of a product.
enum Category { Pizzas = 1, FreeStuff = 2, BigMenu = 3, Breakfast = 4, Drinks = 5 };
constexpr int bigMenuSize = 150;

inline Json product(int id, int categoryId, const QString& name, double price, Json extra = Json::object())
{
    Json item = {{"id", id}, {"category_id", categoryId}, {"name", name.toStdString()},
                 {"description", "Made for the test"}, {"price", price}, {"without_meal", 1}};
    // Keys in the extra object replace those set above, which is how the loyalty product swaps its
    // numeric category 0 for a text id. The extra must be an object, hence the default: updating
    // from a null value throws.
    item.update(extra);
    return item;
}

inline Json breakfastSlot()
{
    // The slot names all seven days, so only the time of day decides whether it applies.
    return {{"available_time_enabled", 1},
            {"timing_slots", Json::array({{{"day", "mon,tue,wed,thu,fri,sat,sun"}, {"start_time", "06:00"},
                                           {"end_time", "11:30"}, {"status", 1}}})}};
}

// Pizzas (three, one a meal deal), free stuff (price 0 only), a big menu of 150, breakfast
// (06:00 to 11:30) and drinks; with a leading "loyalty_price" category when asked.
inline DemoStore shop(bool loyaltyFirst = false, bool loyaltyOnly = false)
{
    // Only categories and products are replaced; whatever else the demo store holds stays as
    // loaded.
    DemoStore store = DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store"));
    store.categories = Json::array();
    store.products = Json::array();
    if (loyaltyFirst) {
        store.categories.push_back({{"id", "loyalty_price"}, {"name", "Loyalty Deals"}, {"image", nullptr}});
        store.products.push_back(product(9001, 0, "Loyalty Pizza", 5.0, {{"category_id", "loyalty_price"}}));
    }
    // The ordinary menu is left out here. With loyaltyOnly but not loyaltyFirst, the shop has no
    // categories or products at all.
    if (loyaltyOnly)
        return store;
    store.categories.push_back({{"id", Pizzas}, {"name", "Pizzas"}, {"image", "storage/categories/pizzas.jpg"}});
    store.categories.push_back({{"id", FreeStuff}, {"name", "Free Stuff"}, {"image", nullptr}});
    store.categories.push_back({{"id", BigMenu}, {"name", "Big Menu"}, {"image", nullptr}});
    store.categories.push_back({{"id", Breakfast}, {"name", "Breakfast"}, {"image", nullptr}});
    store.categories.push_back({{"id", Drinks}, {"name", "Drinks"}, {"image", nullptr}});
    store.products.push_back(product(101, Pizzas, "Margherita", 7.99));
    store.products.push_back(product(102, Pizzas, "Pepperoni", 9.49, {{"strike_price", 10.49}}));
    store.products.push_back(product(103, Pizzas, "Pizza Night Deal", 19.99, {{"is_combo", 1}}));
    store.products.push_back(product(201, FreeStuff, "Napkins", 0));
    // Ids run from 3001 to 3150 and prices from 1.01 to 2.50, so each item can be told apart and
    // no id meets those of the other categories.
    for (int n = 1; n <= bigMenuSize; ++n)
        store.products.push_back(product(3000 + n, BigMenu, QStringLiteral("Big %1").arg(n), 1.0 + n / 100.0));
    store.products.push_back(product(401, Breakfast, "Sausage Muffin", 3.99, breakfastSlot()));
    store.products.push_back(product(501, Drinks, "Cola", 1.59));
    store.products.push_back(product(502, Drinks, "Lemonade", 1.79));
    return store;
}

// The backend of one test, with an enrolled kiosk whose session the app reads.
struct Backend
{
    // Declared before the server, so the folder is removed only after the server is gone.
    std::unique_ptr<QTemporaryDir> root = std::make_unique<QTemporaryDir>();
    std::unique_ptr<FakeBackend> fake;

    explicit Backend(DemoStore store)
        : fake(std::make_unique<FakeBackend>(std::move(store)))
    {
        // The folder is set before the save below, so that the session lands in this test's own
        // directory.
        qputenv("PUBLIC", root->path().toUtf8());
        fake->listen();
        qputenv("KIOSK_BACKEND_URL", fake->origin().toString().toUtf8());
        const QString token = fake->activate(QStringLiteral("menu-device"));
        // Waits for the save to end, so the session is stored by the time the constructor returns.
        // It holds just the token, with no device id or configuration.
        QCoro::waitFor(KioskStorage::save({{"data", {{"token", token.toStdString()}}}}));
    }

    QList<FakeHttpRequest> pageRequests() const { return fake->requestsTo(QStringLiteral("menu/category-items")); }
};

}  // namespace menu_fixture
