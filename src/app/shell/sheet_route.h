#pragma once

#include "shell/navigator.h"

#include <QString>
#include <QVariantMap>

// A sheet or dialog of the ordering screens from its QML file (its path under src/app), in the
// brand colour.
Navigator::Route sheetRoute(const QString& qmlFile, QVariantMap properties, Navigator::Kind kind, bool dismissible);
