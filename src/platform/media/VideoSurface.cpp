/*
 * Hands each picture to the VideoItem base and marks it dirty when the picture or the item's size
 * changes, while mirroring only asks for a repaint.
 */
#include "platform/media/VideoSurface.h"

namespace platform {

VideoSurface::VideoSurface(QQuickItem* parent) : VideoItem(parent) {}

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
    const VideoPicture& shown = currentPicture();
    // Worked out before setPicture() replaces the current picture. After an empty surface, a run
    // of 640x480 pictures emits frameChanged once, for the first.
    const bool changed = picture.size() != shown.size() || shown.isNull() != picture.isNull();
    setPicture(picture);
    ++m_framesShown;
    markDirty();
    if (changed)
        emit frameChanged();
}

void VideoSurface::clear()
{
    if (!hasFrame())
        return;
    setPicture(VideoPicture());
    markDirty();
    emit frameChanged();
}

void VideoSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    VideoItem::geometryChange(newGeometry, oldGeometry);
    // The picture is made at the size shown: a new size needs it made again.
    if (newGeometry.size() != oldGeometry.size() && hasFrame())
        markDirty();
}

} // namespace platform
