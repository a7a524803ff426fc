// The kiosk as its host starts it: the engine's view controller loading data/app.so beside this
// program. It links what the host links of Qt and the engine, nothing of the bench.
#include "first_frame_report.h"
#include "item_tree.h"

#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    engine::EngineProject project;
    project.appLibraryPath = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("data/app.so")).toStdString();
    engine::ViewController controller(1080, 1920, project);
    if (!controller.engine())
        return 1;
    auto* window = static_cast<QQuickWindow*>(controller.view()->qtWindow());
    // The home screen is looked for only once the splash has drawn, so the watch costs its start nothing.
    QTimer homeWatch;
    QObject::connect(&homeWatch, &QTimer::timeout, [&] {
        if (!item_tree::visibleItem(window->contentItem(), QStringLiteral("route:Home Screen")))
            return;
        first_frame_report::print("home", first_frame_report::monotonicMs());
        QCoreApplication::quit();
    });
    first_frame_report::onFirstFrame(window, [&homeWatch] { homeWatch.start(2); });
    controller.view()->showNormal();
    controller.forceRedraw();
    return app.exec();
}
