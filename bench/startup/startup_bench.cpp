// Time from process start to the first frame of the kiosk's root view, offscreen, over several
// fresh processes: the parent runs itself once per sample as a child that starts the engine with
// data/app.so exactly as the host does and reports when the first frame is drawn.
#include <engine/engine_project.h>
#include <engine/view_controller.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

// Milliseconds since this process started, from the kernel's record of its start.
double msSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();  // field 22 of the whole line
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = boot.tv_sec * 1000.0 + boot.tv_nsec / 1e6;
    return nowMs - startTicks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

int runChild(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    engine::EngineProject project;
    project.appLibraryPath = QDir(QCoreApplication::applicationDirPath())
                                 .filePath(QStringLiteral("data/app.so")).toStdString();
    engine::ViewController controller(1080, 1920, project);
    if (!controller.engine())
        return 1;
    controller.engine()->setNextFrameCallback([] {
        std::printf("%.1f\n", msSinceProcessStart());
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    controller.view()->showNormal();
    controller.forceRedraw();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--child")
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    QList<double> samples;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        if (!child.waitForFinished(60000) || child.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", i, child.readAllStandardError().constData());
            return 1;
        }
        samples << child.readAllStandardOutput().trimmed().toDouble();
    }
    std::sort(samples.begin(), samples.end());
    std::printf("startup to first frame over %d runs (ms): min %.1f  median %.1f  max %.1f\n",
                runs, samples.first(), samples[samples.size() / 2], samples.last());
    return 0;
}
