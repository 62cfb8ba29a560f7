#include "platform/media/VideoSurface.h"

#include <QQuickWindow>

#include <cmath>

namespace platform {

QSize shownPixelSize(const QQuickItem* item, QSizeF size)
{
    const qreal dpr = item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
}

VideoSurface::VideoSurface(QQuickItem* parent) : FrameItem(parent) {}

VideoSurface::~VideoSurface() = default;

void VideoSurface::setMirrored(bool mirrored)
{
    if (m_mirrored == mirrored)
        return;
    m_mirrored = mirrored;
    update();
    emit mirroredChanged();
}

void VideoSurface::present(const VideoPicture& picture)
{
    const bool changed = picture.size() != m_picture.size() || m_picture.isNull() != picture.isNull();
    m_picture = picture;
    ++m_framesShown;
    markDirty();
    if (changed)
        emit frameChanged();
}

void VideoSurface::clear()
{
    if (m_picture.isNull())
        return;
    m_picture = VideoPicture();
    markDirty();
    emit frameChanged();
}

QImage VideoSurface::frameImage() const
{
    return m_scaler.scale(m_picture, shownPixelSize(this, frameRect().size()));
}

void VideoSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    FrameItem::geometryChange(newGeometry, oldGeometry);
    // The picture is made at the size shown: a new size needs it made again.
    if (newGeometry.size() != oldGeometry.size() && !m_picture.isNull())
        markDirty();
}

} // namespace platform
