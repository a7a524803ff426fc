#include <engine/application.h>

#include "application_private.h"
#include "program_file.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <string>

namespace engine {

QGuiApplication* ensureApplication()
{
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        auto* app = qobject_cast<QGuiApplication*>(existing);
        if (!app)
            std::fprintf(stderr, "[Engine] The process runs a Qt application without a GUI\n");
        return app;
    }
    // Qt keeps argc and argv for the application's life. The application itself is never
    // deleted: the process ends right after its loop, and Qt's own globals must not go before it.
    static int argc = 1;
    // UTF-8 on every system: a path's narrow form on Windows is the ANSI code page, which cannot
    // hold every folder name.
    static std::string programName = utf8FromPath(programFile());
    static char* argv[] = {programName.data(), nullptr};
    return new QGuiApplication(argc, argv);
}

ScreenSize primaryScreenSize()
{
    if (!ensureApplication())
        return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return {screen->size().width(), screen->size().height()};
}

int runMessageLoop()
{
    if (!ensureApplication())
        return 1;
    return QGuiApplication::exec();
}

void resyncOutputStreams()
{
    // Here the engine writes through the process's own C streams, so they already follow any
    // redirection; flushing keeps what was written before ahead of what follows.
    std::fflush(nullptr);
}

}  // namespace engine
