/*
 * Shows a picture named by its address as a textured scene graph node. setSource takes the picture
 * from the loader's memory or waits for its callback; show() stores it and schedules a repaint,
 * and updatePaintNode turns it into a texture and places it by fill mode.
 */
#include "ui/network_image.h"

#include "ui/network_image_loader.h"

#include <QQuickWindow>
#include <QSGImageNode>

NetworkImage::NetworkImage(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents);
}

void NetworkImage::setSource(const QString& source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
    if (source.isEmpty()) {
        show({});
        setStatus(Null);
        return;
    }
    // A picture in memory shows in this very frame: a grid cell made while scrolling never blinks.
    if (const std::optional<QImage> image = NetworkImageLoader::instance()->cached(source)) {
        show(*image);
        setStatus(Ready);
        return;
    }
    // Clears the previous address's picture, so it does not stay up while the new one loads.
    show({});
    setStatus(Loading);
    NetworkImageLoader::instance()->load(source, this, [this, source](const QImage& image) {
        // The source may have changed during the load: if A is asked for and then B, A's late
        // result is dropped here.
        if (source != m_source)
            return;
        show(image);
        setStatus(image.isNull() ? Error : Ready);
    });
}

void NetworkImage::setFillMode(FillMode mode)
{
    if (m_fillMode == mode)
        return;
    m_fillMode = mode;
    emit fillModeChanged();
    // The image stays the same, so the texture is kept and only the rectangles are worked out
    // again.
    update();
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
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* NetworkImage::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    if (m_image.isNull() || width() <= 0 || height() <= 0) {
        // The node owns its texture, so deleting it frees both; returning null tells the scene
        // graph the node is gone.
        delete node;
        m_imageChanged = false;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, even when the image was uploaded to an earlier node.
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
        // The largest part of the picture with the box's shape: for a 400x300 picture in a 100x100
        // box, shown is 300x300 and the source starts at x = 50.
        const QSizeF shown = box.scaled(picture, Qt::KeepAspectRatio);
        source = QRectF(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
    } else {
        // The whole picture shrinks or grows to fit: 400x300 in a 100x100 box becomes 100x75,
        // placed at y = 12.5.
        const QSizeF shown = picture.scaled(box, Qt::KeepAspectRatio);
        target = QRectF(QPointF((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2), shown);
    }
    node->setSourceRect(source);
    node->setRect(target);
    return node;
}
