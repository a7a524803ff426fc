#pragma once

#include <QString>
#include <QUrl>

// The address of a view of the Kiosk QML module, from its path under src/app
// ("features/cart/CartScreen.qml").
inline QUrl viewUrl(const QString& path)
{
    return QUrl(QStringLiteral("qrc:/Kiosk/") + path);
}
