#pragma once

#include "ui/network_image/network_image_disk_cache.h"
#include "ui/network_image/network_image_memory_cache.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

// Where every network picture of the kiosk comes from: decoded pictures in memory (150 pictures and
// 104 857 600 decoded bytes by default), the files on disk, then the network. Files are read and
// decoded off the UI thread, at the size they are shown, so a scrolling grid never waits for a
// picture; one picture is fetched once however many views of one size ask for it at the same time.
class NetworkImageLoader : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const QImage& image)>;

    // How a picture is kept for its box: whole, just large enough to cover the box, or only the
    // middle that a view cropping it to the box shows (the rest would never be drawn).
    enum class Fill { Cover, Crop };

    static NetworkImageLoader* instance();

    // The memory cache's limits; the entry point sets them at start.
    void setMemoryLimits(int maxImages, qint64 maxBytes);

    // The decoded picture when memory holds it, so a view shows it in the same frame.
    std::optional<QImage> cached(const QString& url, QSize box = {}, Fill fill = Fill::Cover);
    // The picture as memory holds it for the box it was last decoded for, whatever that box: a view
    // of another size shows it at once while its own size is decoded.
    std::optional<QImage> cachedAtAnySize(const QString& url, Fill fill = Fill::Cover);
    // Calls done on the UI thread with the picture, or a null image when it cannot be had; nothing
    // is called once the receiver is gone. A picture larger than the box it fills is decoded just
    // large enough to cover it, and cut to the box when cropped; an empty box keeps the picture's
    // own size.
    void load(const QString& url, QObject* receiver, Done done, QSize box = {}, Fill fill = Fill::Cover);

    NetworkImageMemoryCache& memoryCache() { return m_memory; }
    NetworkImageDiskCache& diskCache() { return *m_disk; }

private:
    explicit NetworkImageLoader(QObject* parent = nullptr);

    QCoro::Task<> _fetch(QString url, QSize box, Fill fill);
    QCoro::Task<QImage> _fromDisk(const QString& url, QSize box, Fill fill);
    QCoro::Task<QImage> _fromNetwork(const QString& url, QSize box, Fill fill);
    void _deliver(const QString& key, const QImage& image);

    struct Waiter
    {
        QPointer<QObject> receiver;
        Done done;
    };

    NetworkImageMemoryCache m_memory;
    std::unique_ptr<NetworkImageDiskCache> m_disk;
    QThreadPool m_decoders;
    QHash<QString, QList<Waiter>> m_waiting;  // by picture, box and fill
    QHash<QString, QString> m_lastKey;        // by picture and fill: the memory key last decoded
};
