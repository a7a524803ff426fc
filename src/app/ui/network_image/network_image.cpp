#include "ui/network_image/network_image.h"

#include "ui/network_image/network_image_loader.h"

#include <QQuickWindow>
#include <QtMath>
#include <QSGImageNode>

#include <cmath>

NetworkImage::NetworkImage(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void NetworkImage::setSource(const QString& source)
{
    if (m_source == source)
        return;
    m_source = source;
    m_requested = {};
    emit sourceChanged();
    if (source.isEmpty()) {
        show({});
        setStatus(Null);
        return;
    }
    show({});
    if (!request())
        setStatus(Loading);
}

QSize NetworkImage::pixelSize() const
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(qCeil(width() * ratio), qCeil(height() * ratio));
}

bool NetworkImage::request()
{
    const QSize box = pixelSize();
    // Until it is laid out the view does not know the size to decode its picture at.
    if (m_source.isEmpty() || !isComponentComplete() || box.isEmpty())
        return false;
    m_requested = box;
    const NetworkImageLoader::Fill fill = m_fillMode == PreserveAspectCrop ? NetworkImageLoader::Fill::Crop
                                                                          : NetworkImageLoader::Fill::Cover;
    // A picture in memory shows in this very frame: a grid cell made while scrolling never blinks.
    if (const std::optional<QImage> image = NetworkImageLoader::instance()->cached(m_source, box, fill)) {
        show(*image);
        setStatus(Ready);
        return true;
    }
    // Meanwhile the same picture decoded for another view shows, scaled, in this very frame.
    bool shown = false;
    if (m_image.isNull()) {
        if (const std::optional<QImage> other = NetworkImageLoader::instance()->cachedAtAnySize(m_source, fill)) {
            show(*other);
            setStatus(Ready);
            shown = true;
        }
    }
    const QString source = m_source;
    const FillMode mode = m_fillMode;
    NetworkImageLoader::instance()->load(source, this, [this, source, box, mode](const QImage& image) {
        if (source != m_source || box != m_requested || mode != m_fillMode)
            return;
        show(image);
        setStatus(image.isNull() ? Error : Ready);
    }, box, fill);
    return shown;
}

void NetworkImage::setFillMode(FillMode mode)
{
    if (m_fillMode == mode)
        return;
    m_fillMode = mode;
    emit fillModeChanged();
    update();
    // A cropped picture lacks what a fitted one shows, and the other way round it holds more.
    if (!m_requested.isEmpty())
        request();
}

void NetworkImage::show(const QImage& image)
{
    m_image = image;
    m_imageChanged = true;
    update();
}

void NetworkImage::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged();
}

void NetworkImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() == oldGeometry.size())
        return;
    update();
    // A smaller view draws the picture it has; a larger one asks for more pixels, and a cropping
    // one of another shape for the part that shape shows.
    const QSize box = pixelSize();
    if (box.width() > m_requested.width() || box.height() > m_requested.height() || reshaped(box))
        request();
}

bool NetworkImage::reshaped(QSize box) const
{
    if (m_fillMode != PreserveAspectCrop || m_requested.isEmpty() || box.isEmpty())
        return false;
    const double shape = double(box.width()) / box.height();
    const double requested = double(m_requested.width()) / m_requested.height();
    // Rounding to whole pixels moves a shape by less than this.
    return std::abs(shape - requested) > 0.02 * requested;
}

void NetworkImage::componentComplete()
{
    QQuickItem::componentComplete();
    request();
}

QSGNode* NetworkImage::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        m_imageChanged = false;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        node->setTexture(window()->createTextureFromImage(m_image));
        m_imageChanged = false;
    }

    const QSizeF picture = m_image.size();
    const QSizeF box = size();
    QRectF source(QPointF(0, 0), picture);
    QRectF target(QPointF(0, 0), box);
    if (m_fillMode == PreserveAspectCrop) {
        const QSizeF shown = box.scaled(picture, Qt::KeepAspectRatio);
        source = QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
    } else {
        const QSizeF shown = picture.scaled(box, Qt::KeepAspectRatio);
        target = QRectF(QPointF((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2), shown);
    }
    node->setSourceRect(source);
    node->setRect(target);
    return node;
}
