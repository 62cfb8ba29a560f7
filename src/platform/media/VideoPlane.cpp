#include "platform/media/VideoPlane.h"

#include "platform/time/Guard.h"

#include <QPainter>
#include <QPointer>

namespace platform {

VideoPlane::VideoPlane(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(false);
}

void VideoPlane::setViewPort(const QRectF& rect)
{
    const QRectF r = rect.isValid() ? rect : QRectF();
    if (r == m_viewPort)
        return;
    m_viewPort = r;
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

void VideoPlane::present(const QImage& frame)
{
    const bool changed = m_frame.isNull() != frame.isNull();
    m_frame = frame;
    ++m_framesShown;
    if (!m_viewPort.isEmpty())
        update();
    if (changed)
        emit frameChanged();
}

void VideoPlane::clear()
{
    if (m_frame.isNull())
        return;
    m_frame = QImage();
    update();
    emit frameChanged();
}

void VideoPlane::paint(QPainter* painter)
{
    if (!showing())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(m_viewPort, m_frame);
}

} // namespace platform
