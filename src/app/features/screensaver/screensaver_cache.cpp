#include "features/screensaver/screensaver_cache.h"

#include "core/backend/http_client_factory.h"
#include "core/base/delete_later.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <memory>
#include <stdexcept>

namespace screensaver_cache {
namespace {

const QString kPrefix = QStringLiteral("screensaver_");
// A stalled download fails instead of holding the screensaver's one preparation for ever.
constexpr int kStallLimitMs = 30'000;
// A video larger than this is streamed instead of cached.
constexpr qint64 kMaxVideoBytes = 512LL * 1024 * 1024;
constexpr qint64 kReadBufferBytes = 1024 * 1024;

QString extensionOf(const QString& url)
{
    const QString path = QUrl(url).path();
    if (path.isEmpty() || path == QLatin1String("/"))
        return QStringLiteral("mp4");
    const QString segment = path.section(QLatin1Char('/'), -1);
    const QString extension = segment.section(QLatin1Char('.'), -1);
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    return safe.match(extension).hasMatch() ? extension : QStringLiteral("mp4");
}

// Removes the copies this kiosk wrote (named as fileFor names them) that none of the URLs needs.
void removeUnusedCopies(const QString& folder, const QStringList& urls)
{
    static const QRegularExpression written(QStringLiteral("^screensaver_[0-9a-f]{32}\\.[A-Za-z0-9]{1,8}$"));
    QStringList needed;
    for (const QString& url : urls)
        needed.append(QFileInfo(fileFor(folder, url)).fileName());
    const QStringList copies = QDir(folder).entryList({kPrefix + QLatin1Char('*')}, QDir::Files);
    for (const QString& name : copies) {
        if (!written.match(name).hasMatch() || needed.contains(name))
            continue;
        if (!QFile::remove(QDir(folder).filePath(name)))
            qInfo().noquote() << "[Screensaver] Could not remove an old cached video:" << name;
    }
}

}  // namespace

QString fileFor(const QString& folder, const QString& url)
{
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex();
    return QDir(folder).filePath(kPrefix + QString::fromLatin1(digest) + QLatin1Char('.') + extensionOf(url));
}

QCoro::Task<QString> mediaFor(QString folder, QString url, QStringList inUse)
{
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw std::runtime_error("no documents folder for the screensaver");
    const QString file = fileFor(folder, url);
    if (QFileInfo::exists(file))
        co_return file;

    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kStallLimitMs);
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> client(MyHttpOverrides::createHttpClient());
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(client->get(request));
    // The network is read no faster than the copy is written, so a fast peer cannot pile the
    // video up in memory.
    reply->setReadBufferSize(kReadBufferBytes);
    QSaveFile copy(file);
    if (!copy.open(QIODevice::WriteOnly))
        throw std::runtime_error("the cached video cannot be written: " + copy.errorString().toStdString());
    QNetworkReply* const raw = reply.get();
    // Aborting from inside a handler would end the coroutine inside the reply's own signal.
    const auto abortSoon = [raw] { QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection); };
    bool tooLarge = false;
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
        const QByteArray chunk = raw->readAll();
        // Another answer streams the video: its body, which may never end, is not waited for.
        if (raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            abortSoon();
            return;
        }
        if (tooLarge || copy.size() + chunk.size() > kMaxVideoBytes) {
            tooLarge = true;
            abortSoon();
            return;
        }
        copy.write(chunk);
    });
    co_await qCoro(reply.get()).waitForFinished();

    // Any other answer of the server streams the video; only a lost connection is a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200) {
        copy.cancelWriting();
        co_return url;
    }
    if (tooLarge)
        throw std::runtime_error("the screensaver video is too large to cache");
    if (reply->error() != QNetworkReply::NoError)
        throw std::runtime_error("the screensaver video download failed: " + reply->errorString().toStdString());
    copy.write(reply->readAll());
    if (!copy.commit())
        throw std::runtime_error("the cached video cannot be written: " + copy.errorString().toStdString());
    inUse.append(url);
    removeUnusedCopies(folder, inUse);
    co_return file;
}

}  // namespace screensaver_cache
