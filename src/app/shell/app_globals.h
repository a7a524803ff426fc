#pragma once

#include <QString>

#include <optional>

// Process-wide values of the entry point that other parts read.

// The app's version (the host program's product version up to its "+"); a placeholder until the
// start-up has read it.
QString appVersion();
void setAppVersion(const QString& version);
// Reads the version from the host program's version block; a failure or an empty version keeps
// the value as it was.
void readAppVersion();

// The last failure the start-up or an error hook recorded; none at start. The root app shows only
// the start-up error screen when one is present before it first builds.
std::optional<QString> startupError();
void setStartupError(const QString& error);

// The route name of the top route, for crash reports ("Unknown" for an unnamed route).
QString currentScreenName();
