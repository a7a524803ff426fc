#pragma once

#include "ordering/menu_product.h"
#include "core/base/json.h"

#include "demo_store.h"
#include "fake_menu.h"

#include <QHash>
#include <QString>

#include <stdexcept>

// A product of the demo shop by id, as the menu serves it for takeaway (its suggestions whole);
// the same product object for every call.
inline MenuProductPtr demoProduct(int id)
{
    static const DemoStore store = DemoStore::load(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store"));
    static QHash<int, MenuProductPtr> parsed;
    if (const MenuProductPtr known = parsed.value(id))
        return known;
    for (const Json& product : store.products) {
        if (product["id"] != id)
            continue;
        const QList<MenuProductPtr> read = parseMenuProducts(Json::array({FakeMenu::menuItem(store, product, 1)}));
        if (read.isEmpty())
            break;
        parsed.insert(id, read.first());
        return read.first();
    }
    throw std::runtime_error("no demo product " + std::to_string(id));
}
