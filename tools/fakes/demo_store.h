#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// The sample shop that the fake backend serves, read from a folder:
//   activation.json  {"activation_code"}: the code that enrols a kiosk
//   config.json      the configuration object: "kiosk", "branch", "vendor"
//   categories.json  [{"id", "name", "image"}], in menu order
//   products.json    the backend's item objects, each with its "category_id"
//   pictures/        the files behind every "storage/..." picture path
struct DemoStore
{
    QString folder;
    QString activationCode;
    nlohmann::ordered_json config;
    nlohmann::ordered_json categories;
    nlohmann::ordered_json products;

    QString picturesFolder() const;

    // Throws std::runtime_error with the text to show when a file is missing or misshapen.
    static DemoStore load(const QString& folder);
};
