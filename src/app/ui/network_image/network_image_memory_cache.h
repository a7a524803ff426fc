#pragma once

#include <QHash>
#include <QImage>
#include <QString>

#include <list>
#include <optional>

// Decoded pictures kept in memory, least recently used first out, within a count and a byte limit,
// so scrolling back over a grid shows its pictures at once without decoding them again.
class NetworkImageMemoryCache
{
public:
    static constexpr int kDefaultMaxImages = 150;
    static constexpr qint64 kDefaultMaxBytes = 104'857'600;

    void setLimits(int maxImages, qint64 maxBytes);
    int maxImages() const { return m_maxImages; }
    qint64 maxBytes() const { return m_maxBytes; }

    // A hit makes the picture the most recently used.
    std::optional<QImage> take(const QString& url);
    // A picture larger than the byte limit on its own is not kept.
    void insert(const QString& url, const QImage& image);
    void clear();

    int count() const { return int(m_order.size()); }
    qint64 bytes() const { return m_bytes; }

private:
    struct Entry
    {
        QString url;
        QImage image;
    };

    void evict();

    int m_maxImages = kDefaultMaxImages;
    qint64 m_maxBytes = kDefaultMaxBytes;
    qint64 m_bytes = 0;
    std::list<Entry> m_order;  // most recently used first
    QHash<QString, std::list<Entry>::iterator> m_index;
};
