#pragma once

// The video plane: a layer that shows a player's frames inside a view port rectangle
// (in the plane's own coordinates); the zero rectangle takes the picture off the screen.
// Whether the plane can be used at all is its availability: a subscriber hears the
// current state once, soon after subscribing, and every change after that.

#include <QImage>
#include <QQuickPaintedItem>

#include <functional>

namespace platform {

class VideoPlane : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QRectF viewPort READ viewPort WRITE setViewPort NOTIFY viewPortChanged)
    Q_PROPERTY(bool available READ available NOTIFY availabilityChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)

public:
    explicit VideoPlane(QQuickItem* parent = nullptr);

    QRectF viewPort() const { return m_viewPort; }
    void setViewPort(const QRectF& rect);
    // True when a frame is on screen: there is one and the view port is not empty.
    bool showing() const { return !m_frame.isNull() && !m_viewPort.isEmpty(); }

    bool available() const { return m_available; }
    // Desktop planes are always available; a device (or a test) can say otherwise.
    void setAvailable(bool available);
    // Delivers the current availability to fn from the event loop, then every change,
    // for as long as context lives.
    void subscribeAvailability(QObject* context, std::function<void(bool)> fn);

    bool hasFrame() const { return !m_frame.isNull(); }
    QImage currentFrame() const { return m_frame; }
    quint64 framesShown() const { return m_framesShown; }
    void present(const QImage& frame);
    Q_INVOKABLE void clear();

    void paint(QPainter* painter) override;

signals:
    void viewPortChanged();
    void availabilityChanged(bool available);
    void frameChanged();

private:
    QRectF m_viewPort;
    QImage m_frame;
    bool m_available = true;
    quint64 m_framesShown = 0;
};

} // namespace platform
