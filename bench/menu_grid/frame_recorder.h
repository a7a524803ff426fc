#pragma once

// The frames a window shows while recorded: the time between two frames shown, and each frame's
// work, the CPU it cost on the UI thread since the frame before (touch events, animation steps,
// polish: cells made and laid out, pictures handed over) plus what synchronising and rendering it
// cost on the thread that renders. With a threaded render loop the render signals come from the
// render thread, so every moment is read on the thread that signals it. Each frame also counts the
// refreshes of a display that it stayed on screen (see display_refresh.h).

#include "display_refresh.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QThread>

#include <pthread.h>
#include <time.h>

struct FrameTimes
{
    QList<double> intervals;  // ms between two frames shown
    QList<double> work;       // ms of CPU per frame
    QList<double> uiWork;     // its part on the UI thread
    QList<int> refreshes;     // refreshes of the display between two frames shown
};

class FrameRecorder
{
public:
    explicit FrameRecorder(QQuickWindow* window)
        : m_uiThread(QThread::currentThread())
    {
        pthread_getcpuclockid(pthread_self(), &m_uiClock);
        m_clock.start();
        m_connections = {
            QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [this] {
                const QMutexLocker lock(&m_mutex);
                m_renderCpuAtSync = cpuMs(CLOCK_THREAD_CPUTIME_ID);
                // A wait of the loop when nothing changed showed no frame.
                display_refresh::takeWaitedTick();
            }, Qt::DirectConnection),
            QObject::connect(window, &QQuickWindow::afterRendering, window, [this] {
                const QMutexLocker lock(&m_mutex);
                const double ui = cpuMs(m_uiClock);
                m_frameUiWork = ui - m_uiCpuAtFrame;
                m_frameWork = m_frameUiWork;
                if (QThread::currentThread() != m_uiThread)
                    m_frameWork += cpuMs(CLOCK_THREAD_CPUTIME_ID) - m_renderCpuAtSync;
                m_uiCpuAtFrame = ui;
            }, Qt::DirectConnection),
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
                const QMutexLocker lock(&m_mutex);
                const double now = double(m_clock.nsecsElapsed()) / 1e6;
                // Shown at the tick the render thread waited for, or, late, at the next one.
                qint64 tick = display_refresh::takeWaitedTick();
                if (tick < 0)
                    tick = display_refresh::tickAfter(display_refresh::nowNs());
                if (m_lastSwap >= 0) {
                    m_frames.intervals.append(now - m_lastSwap);
                    m_frames.work.append(m_frameWork);
                    m_frames.uiWork.append(m_frameUiWork);
                    m_frames.refreshes.append(int(tick - m_lastTick));
                }
                m_lastSwap = now;
                m_lastTick = tick;
            }, Qt::DirectConnection),
        };
    }

    ~FrameRecorder()
    {
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        // A render thread that was inside one of them has left it.
        const QMutexLocker lock(&m_mutex);
    }

    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // A new run of frames: its first frame follows a pause, so it counts in neither figure.
    void startRun()
    {
        const QMutexLocker lock(&m_mutex);
        m_lastSwap = -1;
    }

    FrameTimes frames() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_frames;
    }

private:
    static double cpuMs(clockid_t clock)
    {
        timespec time{};
        clock_gettime(clock, &time);
        return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
    }

    QThread* m_uiThread;
    clockid_t m_uiClock{};
    QElapsedTimer m_clock;
    QList<QMetaObject::Connection> m_connections;

    mutable QMutex m_mutex;
    FrameTimes m_frames;
    double m_lastSwap = -1;
    qint64 m_lastTick = -1;
    double m_uiCpuAtFrame = 0;
    double m_renderCpuAtSync = 0;
    double m_frameWork = 0;
    double m_frameUiWork = 0;
};
