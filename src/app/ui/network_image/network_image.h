#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// The app's view of a network picture: every screen that shows a picture from the backend uses it,
// so all of them share the loader's memory and disk caches. It draws the picture cropped to fill or
// fitted inside; what shows while it loads or when it fails is up to the screen (see status). The
// picture is asked for at the view's size, once the view has one, and again when the view grows;
// cropped, only the part the view shows is kept.
class NetworkImage : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)
    enum FillMode { PreserveAspectCrop, PreserveAspectFit };
    Q_ENUM(FillMode)

    explicit NetworkImage(QQuickItem* parent = nullptr);

    QString source() const { return m_source; }
    // An empty address shows nothing (status Null).
    void setSource(const QString& source);
    Status status() const { return m_status; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode);

signals:
    void sourceChanged();
    void statusChanged();
    void fillModeChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void componentComplete() override;

private:
    QSize pixelSize() const;
    // Whether a cropping view's box has another shape than the one its picture was cut to.
    bool reshaped(QSize box) const;
    // Asks for the picture at the view's size; true when memory had it (at that size or another)
    // and it shows already.
    bool request();
    void show(const QImage& image);
    void setStatus(Status status);

    QString m_source;
    Status m_status = Null;
    FillMode m_fillMode = PreserveAspectCrop;
    QSize m_requested;  // the box the current source was last asked for at; empty until asked
    QImage m_image;
    bool m_imageChanged = false;
};
