#pragma once

#include "core/base/json.h"

#include <QString>

#include <optional>

// Json converts to too many types for QCOMPARE; tests compare its compact text ("none" for none).
inline QString jsonText(const std::optional<Json>& value)
{
    return value ? QString::fromStdString(value->dump()) : QStringLiteral("none");
}

#define COMPARE_JSON(actual, expected) QCOMPARE(jsonText(actual), jsonText(expected))
