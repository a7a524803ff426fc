#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The sample shop that the fake backend serves, read from a folder:
//   activation.json  {"activation_code"}: the code that enrols a kiosk
//   config.json      the configuration object: "kiosk", "branch", "vendor"
//   categories.json  [{"id", "name", "image"}], in menu order
//   products.json    the backend's item objects, each with its "category_id"; "suggestions"
//                    names other products by id, served whole with the product
//   coupons.json     the coupon records the backend verifies ("expires_at" ends one)
//   menu_templates.json  the bulk of the menu, grown from templates after the hand-made part
//   pictures/        the files behind every "storage/..." picture path
// A category or product with "order_types" (a list of order type numbers) is sold only for those.
struct DemoStore
{
    QString folder;
    QString activationCode;
    nlohmann::ordered_json config;
    nlohmann::ordered_json categories;
    nlohmann::ordered_json products;
    nlohmann::ordered_json coupons;

    QString picturesFolder() const;

    // Throws std::runtime_error with the text to show when a file is missing or misshapen.
    static DemoStore load(const QString& folder);
};
