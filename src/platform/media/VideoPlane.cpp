#include "platform/media/VideoPlane.h"

#include "platform/time/Guard.h"

#include <QPointer>

namespace platform {

VideoPlane::VideoPlane(QQuickItem* parent) : VideoItem(parent) {}

VideoPlane::~VideoPlane() = default;

void VideoPlane::setViewPort(const QRectF& rect)
{
    const QRectF r = rect.isValid() ? rect : QRectF();
    if (r == m_viewPort)
        return;
    const bool resized = r.size() != m_viewPort.size();
    m_viewPort = r;
    // The picture is made at the view port's size.
    if (resized && hasFrame())
        markDirty();
    else
        update();
    emit viewPortChanged();
}

void VideoPlane::setAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    emit availabilityChanged(available);
}

void VideoPlane::subscribeAvailability(QObject* context, std::function<void(bool)> fn)
{
    if (!context || !fn)
        return;
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(fn));
    connect(this, &VideoPlane::availabilityChanged, context,
            [shared](bool available) { guarded([&] { (*shared)(available); }); });
    QPointer<VideoPlane> self(this);
    QMetaObject::invokeMethod(
        context,
        [self, shared] {
            if (self)
                guarded([&] { (*shared)(self->m_available); });
        },
        Qt::QueuedConnection);
}

void VideoPlane::present(const VideoPicture& picture)
{
    const bool changed = hasFrame() == picture.isNull();
    setPicture(picture);
    ++m_framesShown;
    if (!m_viewPort.isEmpty())
        markDirty();
    if (changed)
        emit frameChanged();
}

void VideoPlane::clear()
{
    if (!hasFrame())
        return;
    setPicture(VideoPicture());
    markDirty();
    emit frameChanged();
}

} // namespace platform
