#include "navigator.h"
#include "services/host_channel.h"

#include <engine/app_entry.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickView>

#include <QDebug>

void qml_register_types_Kiosk();

namespace {

void loadFonts()
{
    for (const char* face : {"400Regular", "500Medium", "600SemiBold", "700Bold", "800ExtraBold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/Kiosk/fonts/Montserrat_%1.ttf").arg(QLatin1String(face)));
    QGuiApplication::setFont(QFont(QStringLiteral("Montserrat")));
}

}  // namespace

extern "C" Q_DECL_EXPORT int kiosk_app_main(const KioskAppEntryArgs* args)
{
    auto* view = static_cast<QQuickView*>(args->quickWindow);
    if (!view) {
        qCritical().noquote() << "[App] The engine gave no view";
        return 1;
    }
    HostChannel::setMessenger(static_cast<engine::BinaryMessenger*>(args->messenger));
    qml_register_types_Kiosk();
    loadFonts();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setColor(Qt::white);
    view->setSource(QUrl(QStringLiteral("qrc:/Kiosk/Main.qml")));
    if (view->status() == QQuickView::Error) {
        for (const QQmlError& error : view->errors())
            qCritical().noquote() << "[App]" << error.toString();
        return 1;
    }
    Navigator::instance()->replaceAll({Navigator::initialRouteName,
                                       QUrl(QStringLiteral("qrc:/Kiosk/screens/PlaceholderScreen.qml"))});
    return 0;
}
