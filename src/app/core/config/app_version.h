#pragma once

#include <QString>

// The app's version (the host program's product version up to its "+"); a placeholder until the
// start-up has read it.
QString appVersion();
void setAppVersion(const QString& version);
// Reads the version from the host program's version block; a failure or an empty version keeps
// the value as it was.
void readAppVersion();
