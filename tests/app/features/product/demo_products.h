#pragma once

#include "ordering/menu_product.h"
#include "core/base/json.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <stdexcept>

// The hand-made products of the demo shop, by id, read from tools/demo-store/products.json.
inline MenuProductPtr demoProduct(int id)
{
    static const QHash<int, MenuProductPtr> products = [] {
        QFile file(qEnvironmentVariable("KIOSK_SOURCE_DIR") + QStringLiteral("/tools/demo-store/products.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("demo shop products.json not found (KIOSK_SOURCE_DIR)");
        QHash<int, MenuProductPtr> byId;
        for (const MenuProductPtr& product : parseMenuProducts(Json::parse(file.readAll().toStdString())))
            byId.insert(product->id.value_or(0), product);
        return byId;
    }();
    const MenuProductPtr product = products.value(id);
    if (!product)
        throw std::runtime_error("no demo product " + std::to_string(id));
    return product;
}
