/*
 * Streams an HTTP answer into a file as its bytes arrive. run() starts the request, and the
 * reply's signal handlers fill a shared Transfer while the coroutine waits for the reply to
 * finish. On trouble a handler records the cause and queues an abort; the code after the wait
 * turns that record into a Result or a thrown DownloadError. A single-shot timer, restarted by
 * arriving headers and data, ends a transfer that has gone silent.
 */
#include "features/staff/update/package_download.h"

#include "core/backend/http_client_factory.h"
#include "core/base/delete_later.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

#include <qcoro/qcorosignal.h>

namespace {

// What the reply's handlers gather while the coroutine waits for its end.
struct Transfer {
    QFile file;
    PackageDownload::Result result;
    // Empty as long as creating and writing the file has worked.
    QString failure;
    bool stalled = false;
};

QString createFailure(const QFile& file)
{
    return QStringLiteral("could not create the package file: ") + file.errorString();
}

QString writeFailure(const QFile& file)
{
    return QStringLiteral("could not write the package: ") + file.errorString();
}

QString stalledText()
{
    return QStringLiteral("the download stalled: nothing arrived for %1 s").arg(PackageDownload::inactivityLimit.count());
}

}  // namespace

// The address, path and callback are taken by value because the coroutine still uses them after it
// has suspended.
QCoro::Task<PackageDownload::Result> PackageDownload::run(QUrl url, QString path, Progress onProgress, QObject* owner)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(MyHttpOverrides::client()->get(request));
    const auto transfer = std::make_shared<Transfer>();
    transfer->file.setFileName(path);
    QNetworkReply* const raw = reply.get();
    // Aborting from inside a handler would end the coroutine inside the reply's own signal.
    const auto abortSoon = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };

    if (owner)
        QObject::connect(owner, &QObject::destroyed, raw, abortSoon);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(Clock::realMs(inactivityLimit));
    // The flag is set before the abort so that the wait's end can tell a stall from an ordinary
    // network error.
    QObject::connect(&watchdog, &QTimer::timeout, raw, [transfer, abortSoon] {
        transfer->stalled = true;
        abortSoon();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&watchdog] { watchdog.start(); });
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, transfer, abortSoon, onProgress, &watchdog] {
        watchdog.start();
        const QByteArray chunk = raw->readAll();
        // The abort is only queued, so more data can arrive after a failure; it is read and
        // dropped.
        if (!transfer->failure.isEmpty())
            return;
        // A file not yet open marks the first chunk. Opening it this late means a 404 page never
        // creates a file.
        if (!transfer->file.isOpen()) {
            transfer->result.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            transfer->result.declaredLength = std::max<qint64>(0, raw->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            if (transfer->result.status != 200) {
                abortSoon();
                return;
            }
            if (!transfer->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                transfer->failure = createFailure(transfer->file);
                abortSoon();
                return;
            }
        }
        if (transfer->file.write(chunk) != chunk.size()) {
            transfer->failure = writeFailure(transfer->file);
            abortSoon();
            return;
        }
        transfer->result.size += chunk.size();
        if (onProgress)
            onProgress(transfer->result.size, transfer->result.declaredLength);
    });
    watchdog.start();
    // A reply that has already finished would not signal again, and waiting for it would never
    // end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    watchdog.stop();
    // The handlers hold the watchdog, which ends with this call.
    QObject::disconnect(raw, &QNetworkReply::readyRead, nullptr, nullptr);
    QObject::disconnect(raw, &QNetworkReply::metaDataChanged, nullptr, nullptr);

    // QFile buffers its writes, so a full disk may show only at this flush.
    if (transfer->file.isOpen() && transfer->failure.isEmpty() && !transfer->file.flush())
        transfer->failure = writeFailure(transfer->file);
    transfer->file.close();
    // Still 0 when no body arrived, as with an empty 404.
    if (transfer->result.status == 0)
        transfer->result.status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A non-200 answer is returned with its status, not thrown, although the abort has left an
    // error on the reply.
    const bool answered = transfer->result.status != 0 && transfer->result.status != 200;
    // The file's own failure comes first, then the stall, then the reply's error, which after an
    // abort would name just the cancellation.
    QString failure = transfer->failure;
    if (failure.isEmpty() && transfer->stalled)
        failure = stalledText();
    if (failure.isEmpty() && !answered && raw->error() != QNetworkReply::NoError)
        failure = raw->errorString();
    if (!failure.isEmpty()) {
        transfer->file.remove();
        throw DownloadError(failure.toStdString());
    }
    if (answered)
        transfer->result.size = 0;
    co_return transfer->result;
}
