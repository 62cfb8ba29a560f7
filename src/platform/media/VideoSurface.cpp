#include "platform/media/VideoSurface.h"

#include <QPainter>

namespace platform {

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
}

void VideoSurface::setMirrored(bool mirrored)
{
    if (m_mirrored == mirrored)
        return;
    m_mirrored = mirrored;
    update();
    emit mirroredChanged();
}

void VideoSurface::present(const QImage& frame)
{
    const bool changed = frame.size() != m_frame.size() || m_frame.isNull() != frame.isNull();
    m_frame = frame;
    ++m_framesShown;
    update();
    if (changed)
        emit frameChanged();
}

void VideoSurface::clear()
{
    if (m_frame.isNull())
        return;
    m_frame = QImage();
    update();
    emit frameChanged();
}

void VideoSurface::paint(QPainter* painter)
{
    if (m_frame.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (m_mirrored) {
        painter->translate(width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(QRectF(0, 0, width(), height()), m_frame);
}

} // namespace platform
