/*
 * Loads the sample shop from a folder and refuses it at the first thing that is missing or
 * misshapen. load() reads each JSON file through readJson(), checks its shape before using it,
 * lets the templates extend the menu, and last checks the links between products. Every check
 * reports through fail(), so a caller gets either a complete store or an exception with a message
 * to show.
 */
#include "demo_store.h"

#include "menu_templates.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {

using Json = nlohmann::ordered_json;

// Never returns, so callers can go straight on to use what they have just checked.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(("[DemoStore] " + text).toStdString());
}

Json readJson(const QDir& folder, const char* name)
{
    QFile file(folder.filePath(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    const QByteArray bytes = file.readAll();
    // With exceptions turned off, a syntax error yields a discarded value, which lets the message
    // name the file.
    Json json = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (json.is_discarded())
        fail(QStringLiteral("%1 is not JSON").arg(file.fileName()));
    return json;
}

// Checks that the keys are present, not what they hold, so a null value passes, and so does an
// empty list.
void requireListOfObjects(const Json& list, const char* name, std::initializer_list<const char*> keys)
{
    if (!list.is_array())
        fail(QStringLiteral("%1 must be a list").arg(QLatin1String(name)));
    for (const Json& entry : list) {
        if (!entry.is_object())
            fail(QStringLiteral("every entry of %1 must be an object").arg(QLatin1String(name)));
        for (const char* key : keys) {
            if (!entry.contains(key))
                fail(QStringLiteral("an entry of %1 has no \"%2\"").arg(QLatin1String(name), QLatin1String(key)));
        }
    }
}

// A product's suggestions name other products of the shop by their ids.
void requireSuggestedProducts(const Json& products)
{
    // The ids are gathered in a first pass, so a product may suggest one that stands later in the
    // list.
    std::set<Json> ids;
    for (const Json& product : products)
        ids.insert(product["id"]);
    for (const Json& product : products) {
        const Json suggestions = product.value("suggestions", Json::array());
        // The integer test matters because JSON numbers compare by value: with ids 1 and 2, a
        // suggestion of 2 passes, 5 is unknown, and 2.0 would match 2 in the set but is turned
        // away here.
        const auto known = [&ids](const Json& id) { return id.is_number_integer() && ids.contains(id); };
        if (!suggestions.is_array() || !std::all_of(suggestions.begin(), suggestions.end(), known))
            fail(QStringLiteral("the suggestions of %1 must be ids of the shop's products")
                     .arg(QString::fromStdString(product["name"].dump())));
    }
}

}  // namespace

QString DemoStore::picturesFolder() const
{
    return QDir(folder).filePath("pictures");
}

DemoStore DemoStore::load(const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        fail(QStringLiteral("no such folder: %1").arg(folder));

    DemoStore store;
    // Kept absolute, so picturesFolder() still points to the right place if the working directory
    // changes.
    store.folder = dir.absolutePath();

    const Json activation = readJson(dir, "activation.json");
    if (!activation.is_object() || !activation.value("activation_code", Json()).is_string())
        fail("activation.json must hold the text \"activation_code\"");
    // Trimmed before the empty check, so a code made of spaces is refused too.
    store.activationCode = QString::fromStdString(activation["activation_code"].get<std::string>()).trimmed();
    if (store.activationCode.isEmpty())
        fail("the activation code is empty");

    store.config = readJson(dir, "config.json");
    for (const char* level : {"kiosk", "branch", "vendor"}) {
        // The object test comes first because value() throws on JSON that is not an object.
        if (!store.config.is_object() || !store.config.value(level, Json()).is_object())
            fail(QStringLiteral("config.json must hold the object \"%1\"").arg(QLatin1String(level)));
    }

    store.categories = readJson(dir, "categories.json");
    requireListOfObjects(store.categories, "categories.json", {"id", "name"});
    store.products = readJson(dir, "products.json");
    requireListOfObjects(store.products, "products.json", {"id", "name", "category_id"});
    store.coupons = readJson(dir, "coupons.json");
    requireListOfObjects(store.coupons, "coupons.json", {"coupon_code", "coupon_type", "coupon_price"});
    // Runs after the hand-made lists are checked and before the suggestions are, so the ids are
    // compared against the whole menu.
    MenuTemplates::grow(store, readJson(dir, "menu_templates.json"));
    requireSuggestedProducts(store.products);
    return store;
}
