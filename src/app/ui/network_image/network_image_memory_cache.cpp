/*
 * A list in order of use holds the pictures, and a hash maps each url to its list node, so a
 * lookup or promotion needs no walk through the list. The list, the hash and the byte total must
 * change together, because evict() trusts them.
 */
#include "ui/network_image/network_image_memory_cache.h"

void NetworkImageMemoryCache::setLimits(int maxImages, qint64 maxBytes)
{
    m_maxImages = maxImages;
    m_maxBytes = maxBytes;
    evict();
}

std::optional<QImage> NetworkImageMemoryCache::take(const QString& url)
{
    const auto found = m_index.constFind(url);
    if (found == m_index.constEnd())
        return std::nullopt;
    // splice relinks the node without copying it, so the iterator kept in m_index stays valid.
    m_order.splice(m_order.begin(), m_order, *found);
    return m_order.front().image;
}

void NetworkImageMemoryCache::insert(const QString& url, const QImage& image)
{
    // The old entry goes first, so a null or oversized replacement still removes it.
    if (const auto found = m_index.constFind(url); found != m_index.constEnd()) {
        m_bytes -= (*found)->image.sizeInBytes();
        m_order.erase(*found);
        m_index.remove(url);
    }
    if (image.isNull() || image.sizeInBytes() > m_maxBytes || m_maxImages <= 0)
        return;
    m_order.push_front({url, image});
    m_index.insert(url, m_order.begin());
    m_bytes += image.sizeInBytes();
    evict();
}

void NetworkImageMemoryCache::clear()
{
    m_order.clear();
    m_index.clear();
    m_bytes = 0;
}

void NetworkImageMemoryCache::evict()
{
    while (!m_order.empty() && (count() > m_maxImages || m_bytes > m_maxBytes)) {
        m_bytes -= m_order.back().image.sizeInBytes();
        m_index.remove(m_order.back().url);
        m_order.pop_back();
    }
}
