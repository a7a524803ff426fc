#pragma once

// What a start-up child reports: the moments on the machine's monotonic clock, which the parent
// reads too, just before it starts the child, and the libraries mapped at the first frame.

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QQuickWindow>
#include <QSet>

#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

namespace first_frame_report {

// Milliseconds on the clock every process of the machine shares.
inline double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// Shared libraries mapped into this process.
inline int librariesMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    QSet<QByteArray> libraries;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && (line.endsWith(".so") || line.contains(".so.")))
            libraries.insert(line.mid(slash));
    }
    return int(libraries.size());
}

inline void print(const char* what, double ms)
{
    std::printf("%s %.3f\n", what, ms);
    std::fflush(stdout);
}

// Reports the moment the window's first frame was swapped, then runs `next` on the window's thread.
template<typename Next>
void onFirstFrame(QQuickWindow* window, Next next)
{
    auto reported = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [reported] {
        if (std::exchange(*reported, true))
            return;
        // Read on the thread that swapped, before anything else runs.
        print("splash", monotonicMs());
        std::printf("libraries %d\n", librariesMapped());
        std::fflush(stdout);
    }, Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, std::move(next),
                     Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

}  // namespace first_frame_report
