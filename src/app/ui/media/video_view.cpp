/*
 * Shows a MediaPlayer's video in a Qt Quick item: libmpv draws frames in software into an image,
 * which becomes the texture of a scene-graph node. The player's opened() makes the render context
 * and closing() gives it up. In between, libmpv's update callback asks for a repaint, and
 * updatePaintNode() fetches a frame if one is due. The view keeps its own hold on the library,
 * which travels with the context to the background close.
 */
#include "ui/media/video_view.h"

#include "ui/media/mpv_library.h"

#include <QDebug>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <utility>

namespace {

// Software drawing costs CPU by the pixel: frames are drawn at most this long on their long side
// and scaled up by the scene graph.
constexpr int kMaxFrameSide = 960;

void requestUpdate(void* context)
{
    // Called on a libmpv thread: the view redraws on its own.
    auto* view = static_cast<VideoView*>(context);
    // Queued, so update() runs on the view's thread; Qt drops calls still pending when the view is
    // destroyed.
    QMetaObject::invokeMethod(view, &QQuickItem::update, Qt::QueuedConnection);
}

}  // namespace

VideoView::VideoView(QQuickItem* parent)
    : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode().
    setFlag(ItemHasContents);
}

VideoView::~VideoView()
{
    releaseRenderContext();
}

void VideoView::setPlayer(MediaPlayer* player)
{
    if (m_player == player)
        return;
    // The old context goes first, as the view has room for just one.
    closePicture();
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (m_player) {
        connect(m_player, &MediaPlayer::opened, this, &VideoView::createRenderContext);
        connect(m_player, &MediaPlayer::closing, this, &VideoView::closePicture);
        // A player that is already open sent its opened() earlier, so it is picked up here;
        // otherwise the null handle makes this return, and the signal does the work.
        createRenderContext();
    }
    emit playerChanged();
    update();
}

void VideoView::createRenderContext()
{
    if (!m_player->handle())
        return;
    m_library = m_player->library();
    char apiType[] = MPV_RENDER_API_TYPE_SW;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (const int created = m_library->render_context_create(&m_render, m_player->handle(), params); created < 0) {
        qWarning().noquote() << "[MediaPlayer] No picture:" << m_library->error_string(created);
        m_render = nullptr;
        m_library.reset();
        return;
    }
    m_library->render_context_set_update_callback(m_render, requestUpdate, this);
}

void VideoView::releaseRenderContext()
{
    if (!m_render)
        return;
    // No update request reaches the view from here on; the context is freed before its player.
    m_library->render_context_set_update_callback(m_render, nullptr, nullptr);
    // Clearing m_render at once stops further drawing, while the moved hold keeps the library
    // loaded until the worker has freed the context. The player's own close is queued after
    // closing(), so it runs later.
    MpvLibrary::closeInBackground([mpv = std::move(m_library), render = std::exchange(m_render, nullptr)] {
        mpv->render_context_free(render);
    });
}

void VideoView::closePicture()
{
    releaseRenderContext();
    // The last frame and its texture go with the video: the view shows nothing until the next one.
    m_frame = QImage();
    update();
}

bool VideoView::renderFrame()
{
    if (!m_render || width() <= 0 || height() <= 0)
        return false;
    if (!(m_library->render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME))
        return false;
    // A 1920 x 1080 view gives 960 / 1920 = 0.5 and a 960 x 540 frame; an 800 x 480 view keeps its
    // size. The lower bound of 1 keeps a very thin view from rounding to an empty image.
    const qreal scale = std::min<qreal>(1.0, kMaxFrameSide / std::max(width(), height()));
    const QSize size(std::max(1, int(width() * scale)), std::max(1, int(height() * scale)));
    if (m_frame.size() != size)
        m_frame = QImage(size, QImage::Format_RGBX8888);
    int frameSize[2] = {size.width(), size.height()};
    // Four bytes a pixel in the order of Format_RGBX8888, so libmpv writes straight into the
    // image.
    char format[] = "rgb0";
    size_t stride = size_t(m_frame.bytesPerLine());
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, frameSize},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_frame.bits()},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return m_library->render_context_render(m_render, params) >= 0;
}

QSGNode* VideoView::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    // With no context the old node is deleted, which takes the last picture off the screen.
    if (!m_render) {
        delete node;
        return nullptr;
    }
    auto* imageNode = static_cast<QSGImageNode*>(node);
    if (renderFrame()) {
        if (!imageNode)
            imageNode = window()->createImageNode();
        // The node owns its texture, so setting a new one deletes the previous frame's.
        imageNode->setTexture(window()->createTextureFromImage(m_frame));
        imageNode->setOwnsTexture(true);
        imageNode->setFiltering(QSGTexture::Linear);
        // Drawing may run on the render thread, so the count and its signal are queued to the
        // view's thread.
        QMetaObject::invokeMethod(this, [this] {
            ++m_framesShown;
            emit framesShownChanged();
        }, Qt::QueuedConnection);
    }
    // With no new frame the node keeps its texture and only follows the item's size; before the
    // first frame there is no node.
    if (imageNode)
        imageNode->setRect(boundingRect());
    return imageNode;
}
