#include "ui/network_image/network_image_loader.h"

#include "core/base/in_thread_pool.h"

#include "core/backend/http_exchange.h"
#include "core/base/fire_and_forget.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QImageReader>
#include <QPromise>
#include <QStandardPaths>
#include <QUrl>

#include <qcoro/qcorofuture.h>

using namespace std::chrono_literals;

namespace {

constexpr Clock::Duration kFetchLimit = 30s;
// Pictures decode on two threads of their own: a grid filling up never takes every core from the
// renderer, and the decoded pictures and the decoders' scratch images stay in few allocator heaps.
constexpr int kDecodingThreads = 2;

// A picture larger than its box is decoded straight at the size that covers the box: a JPEG
// scales while it decodes, and no full-size copy is ever held. Cropped, only the middle that the
// box shows is kept.
QImage decode(const QByteArray& bytes, QSize box, NetworkImageLoader::Fill fill)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    if (!box.isEmpty() && full.isValid()) {
        const QSize covering = full.scaled(box, Qt::KeepAspectRatioByExpanding);
        const QSize scaled = covering.width() < full.width() ? covering : full;
        if (scaled != full)
            reader.setScaledSize(scaled);
        const QSize shown = box.scaled(scaled, Qt::KeepAspectRatio);
        if (fill == NetworkImageLoader::Fill::Crop && shown != scaled)
            reader.setScaledClipRect(QRect(QPoint((scaled.width() - shown.width()) / 2,
                                                  (scaled.height() - shown.height()) / 2), shown));
    }
    QImage image = reader.read();
    // Done here, off the UI thread, rather than when the picture is first drawn; a picture without
    // transparency (every photo) is drawn as a plain copy, never blended.
    if (!image.isNull())
        image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return image;
}

QString diskFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("network_images"));
}

// A picture as the views of one fill ask for it, whatever their box.
QString pictureKey(const QString& url, NetworkImageLoader::Fill fill)
{
    return fill == NetworkImageLoader::Fill::Crop ? url + QStringLiteral(" cropped") : url;
}

QString memoryKey(const QString& url, QSize box, NetworkImageLoader::Fill fill)
{
    // Without a box nothing is cut: the picture is kept whole at its own size.
    if (box.isEmpty())
        return url;
    return QStringLiteral("%1 %2x%3").arg(pictureKey(url, fill)).arg(box.width()).arg(box.height());
}

}  // namespace

NetworkImageLoader::NetworkImageLoader(QObject* parent)
    : QObject(parent)
    , m_disk(std::make_unique<NetworkImageDiskCache>(diskFolder()))
{
    m_decoders.setMaxThreadCount(kDecodingThreads);
}

NetworkImageLoader* NetworkImageLoader::instance()
{
    static auto* loader = new NetworkImageLoader;
    return loader;
}

void NetworkImageLoader::setMemoryLimits(int maxImages, qint64 maxBytes)
{
    m_memory.setLimits(maxImages, maxBytes);
}

std::optional<QImage> NetworkImageLoader::cached(const QString& url, QSize box, Fill fill)
{
    return m_memory.take(memoryKey(url, box, fill));
}

std::optional<QImage> NetworkImageLoader::cachedAtAnySize(const QString& url, Fill fill)
{
    const QString picture = pictureKey(url, fill);
    const auto key = m_lastKey.constFind(picture);
    if (key == m_lastKey.constEnd())
        return std::nullopt;
    std::optional<QImage> image = m_memory.take(*key);
    if (!image)
        m_lastKey.remove(picture);
    return image;
}

void NetworkImageLoader::load(const QString& url, QObject* receiver, Done done, QSize box, Fill fill)
{
    const QString key = memoryKey(url, box, fill);
    if (const std::optional<QImage> image = m_memory.take(key)) {
        done(*image);
        return;
    }
    const bool started = m_waiting.contains(key);
    m_waiting[key].append({receiver, std::move(done)});
    if (!started)
        fireAndForget(_fetch(url, box, fill));
}

QCoro::Task<> NetworkImageLoader::_fetch(QString url, QSize box, Fill fill)
{
    QImage image = co_await _fromDisk(url, box, fill);
    if (image.isNull())
        image = co_await _fromNetwork(url, box, fill);
    const QString key = memoryKey(url, box, fill);
    if (!image.isNull()) {
        m_memory.insert(key, image);
        m_lastKey.insert(pictureKey(url, fill), key);
    }
    _deliver(key, image);
}

QCoro::Task<QImage> NetworkImageLoader::_fromDisk(const QString& url, QSize box, Fill fill)
{
    const std::optional<QString> path = m_disk->filePath(url);
    if (!path)
        co_return QImage();
    // Made before the wait: GCC 12 destroys a temporary inside a co_await expression twice.
    QFuture<QImage> decoded = inThreadPool<QImage>([path = *path, box, fill] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? decode(file.readAll(), box, fill) : QImage();
    }, &m_decoders);
    co_return co_await decoded;
}

QCoro::Task<QImage> NetworkImageLoader::_fromNetwork(const QString& url, QSize box, Fill fill)
{
    HttpResponse response;
    try {
        QCoro::Task<HttpResponse> exchange =
            httpExchange(QNetworkRequest(QUrl(url)), "GET", {}, kFetchLimit, reply_limits::picture, HttpTraffic::Pictures);
        response = co_await std::move(exchange);
    } catch (const std::exception& e) {
        qInfo().noquote() << "[NetworkImage] could not fetch a picture:" << e.what();
        co_return QImage();
    }
    if (response.overLimit) {
        qInfo().noquote() << "[NetworkImage] picture refused: over" << reply_limits::picture << "bytes";
        co_return QImage();
    }
    if (response.status != 200) {
        qInfo().noquote() << "[NetworkImage] picture refused with HTTP" << response.status;
        co_return QImage();
    }
    const QByteArray bytes = response.body;
    QFuture<QImage> decoded = inThreadPool<QImage>([bytes, box, fill] { return decode(bytes, box, fill); }, &m_decoders);
    const QImage image = co_await decoded;
    if (!image.isNull())
        fireAndForget(m_disk->store(url, bytes));
    co_return image;
}

void NetworkImageLoader::_deliver(const QString& key, const QImage& image)
{
    const QList<Waiter> waiters = m_waiting.take(key);
    for (const Waiter& waiter : waiters) {
        if (waiter.receiver)
            waiter.done(image);
    }
}
