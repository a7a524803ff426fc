/*
 * Leaves an empty file at the path from the environment once a screen other than the initial route
 * is up. Two connections run in sequence: the navigator's name change arms the frame signal, and
 * the next frame signal creates the file. Both use the window as their context and end with it.
 */
#include "shell/first_screen_mark.h"

#include "shell/navigator.h"

#include <QDebug>
#include <QFile>
#include <QQuickWindow>

#include <memory>

namespace {

constexpr const char* kVariable = "KIOSK_HEALTH_MARK";

void leave(const QString& path)
{
    QFile mark(path);
    // A new file only: the mark never overwrites anything.
    if (mark.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        qInfo().noquote() << "[UPDATE] First screen drawn: the updater keeps this version";
    else
        qWarning().noquote() << "[UPDATE] Could not leave the first-screen mark: " + mark.errorString();
}

}  // namespace

namespace first_screen_mark {

void leaveWhenDrawn(QQuickWindow* window)
{
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty())
        return;
    // The next updater the app starts must not inherit it.
    qunsetenv(kVariable);
    Navigator* navigator = Navigator::instance();
    // Shared because the lambda needs the handle of its own connection, which exists only after
    // connect returns.
    auto handOver = std::make_shared<QMetaObject::Connection>();
    *handOver = QObject::connect(navigator, &Navigator::currentScreenNameChanged, window, [navigator, window, path, handOver] {
        if (navigator->currentScreenName() == Navigator::initialRouteName)
            return;
        QObject::disconnect(*handOver);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [path] { leave(path); },
                         Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        // Asks for a frame, since frameSwapped might not come if nothing else needed drawing.
        window->update();
    });
}

}  // namespace first_screen_mark
