#pragma once

#include "core/base/clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

// A download that did not complete: nothing arrived for too long, the connection failed, or the
// file could not be written (a full disk). The text says which; the partial file is gone.
class DownloadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The update package streamed from its address into a file, chunk by chunk, never whole in memory.
class PackageDownload
{
public:
    // A download that receives nothing (no answer, no bytes) for this long ends as failed.
    static constexpr std::chrono::seconds inactivityLimit{60};

    struct Result {
        int status = 0;           // the final HTTP status; the file exists only for 200
        qint64 declaredLength = 0;  // 0 when the answer declares none
        qint64 size = 0;          // bytes written
    };
    using Progress = std::function<void(qint64 received, qint64 declaredLength)>;

    // Throws DownloadError. A download whose owner (the screen that shows it) is destroyed stops.
    static QCoro::Task<Result> run(QUrl url, QString path, Progress onProgress, QObject* owner = nullptr);
};
