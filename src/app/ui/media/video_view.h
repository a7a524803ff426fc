#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "ui/media/media_player.h"

#include <memory>

struct MpvLibrary;
struct mpv_render_context;

// Shows a MediaPlayer's picture, scaled to fit and centred on black. libmpv draws each frame in
// software into an image the scene graph shows, so the view works with or without a GPU.
class VideoView : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MediaPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
    // Frames drawn so far; the picture is live when it grows.
    Q_PROPERTY(int framesShown READ framesShown NOTIFY framesShownChanged)

public:
    explicit VideoView(QQuickItem* parent = nullptr);
    ~VideoView() override;

    MediaPlayer* player() const { return m_player; }
    void setPlayer(MediaPlayer* player);
    int framesShown() const { return m_framesShown; }

signals:
    void playerChanged();
    void framesShownChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData*) override;

private:
    void createRenderContext();
    void releaseRenderContext();
    void closePicture();
    bool renderFrame();

    QPointer<MediaPlayer> m_player;
    // Held as long as the render context, which belongs to libmpv.
    std::shared_ptr<const MpvLibrary> m_library;
    mpv_render_context* m_render = nullptr;
    QImage m_frame;
    int m_framesShown = 0;
};
