#pragma once

// The video plane: a layer that shows a player's pictures inside a view port rectangle
// (in the plane's own coordinates); the zero rectangle takes the picture off the screen.
// Whether the plane can be used at all is its availability: a subscriber hears the
// current state once, soon after subscribing, and every change after that. A picture
// is turned into pixels only when the screen shows it, at the view port's size.

#include "platform/media/VideoItem.h"

#include <QtQml/qqmlregistration.h>

#include <functional>

namespace platform {

class VideoPlane : public platform::VideoItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QRectF viewPort READ viewPort WRITE setViewPort NOTIFY viewPortChanged)
    Q_PROPERTY(bool available READ available NOTIFY availabilityChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)

public:
    explicit VideoPlane(QQuickItem* parent = nullptr);
    ~VideoPlane() override;

    QRectF viewPort() const { return m_viewPort; }
    void setViewPort(const QRectF& rect);
    // True when a frame is on screen: there is one and the view port is not empty.
    bool showing() const { return hasFrame() && !m_viewPort.isEmpty(); }

    bool available() const { return m_available; }
    // Desktop planes are always available; a device (or a test) can say otherwise.
    void setAvailable(bool available);
    // Delivers the current availability to fn from the event loop, then every change,
    // for as long as context lives.
    void subscribeAvailability(QObject* context, std::function<void(bool)> fn);

    quint64 framesShown() const { return m_framesShown; }
    void present(const VideoPicture& picture);
    void present(const QImage& frame) { present(VideoPicture(frame)); }
    Q_INVOKABLE void clear();

signals:
    void viewPortChanged();
    void availabilityChanged(bool available);
    void frameChanged();

protected:
    QRectF frameRect() const override { return m_viewPort; }

private:
    QRectF m_viewPort;
    bool m_available = true;
    quint64 m_framesShown = 0;
};

} // namespace platform
