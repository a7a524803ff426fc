#pragma once

#include "../../support/item_tree.h"

#include <QFontDatabase>
#include <QPointingDevice>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <QTestEventLoop>

#include <memory>

// What the view tests share: the app's root view, finding a shown item by name, touching the screen
// as a finger does, and screenshots.
namespace touch_view {

// The kiosk's typeface, as the app loads it at start, so that texts measure as on the kiosk.
inline void loadKioskFonts()
{
    for (const char* face : {"400Regular", "500Medium", "600SemiBold", "700Bold", "800ExtraBold"})
        QFontDatabase::addApplicationFont(QStringLiteral(":/Kiosk/ui/fonts/Montserrat_%1.ttf").arg(QLatin1String(face)));
}

// The app's root view (Main.qml) at that size, shown; null when it did not load or show.
inline std::unique_ptr<QQuickView> showRootView(QSize size)
{
    auto view = std::make_unique<QQuickView>();
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setSource(QUrl(QStringLiteral("qrc:/Kiosk/Main.qml")));
    if (view->status() != QQuickView::Ready)
        return nullptr;
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// Writes <name>.png into KIOSK_SCREENSHOT_DIR when it is set. Layered items (the icons) draw a
// frame after their first one, so it waits a moment first.
inline void screenshot(QQuickWindow* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("KIOSK_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QTest::qWait(100);
    window->grabWindow().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The shown item of that name a finger would reach.
using item_tree::visibleItem;

// A press and release at a point of the window, then a moment for the handlers to run. The release
// follows the press at once: a frame drawn in between could take a loaded machine past the
// long-press time, and the tap would be lost.
inline void tapAt(QWindow* window, const QPoint& at)
{
    static QPointingDevice* const touchScreen = QTest::createTouchDevice();
    QTest::touchEvent(window, touchScreen, false).press(0, at).commit(false);
    QTest::touchEvent(window, touchScreen).release(0, at);
    QTestEventLoop::instance().enterLoopMSecs(30);
}

inline void tapCentre(QWindow* window, const QQuickItem* item)
{
    tapAt(window, item_tree::sceneCentre(item));
}

}  // namespace touch_view
