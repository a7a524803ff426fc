#pragma once

#include <QString>

#include <optional>

// The last failure the start-up or an error hook recorded; none at start. The root app shows only
// the start-up error screen when one is present before it first builds.
std::optional<QString> startupError();
void setStartupError(const QString& error);
