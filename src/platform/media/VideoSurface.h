#pragma once

// A video surface among the screen's controls: shows the last picture given to it
// stretched to its own size and position, mirrored on demand; clear() empties it. It
// is an ordinary item, so it can move to another parent while a player feeds it. A
// picture is turned into pixels only when the screen shows it, at the size it is shown.

#include "platform/media/VideoItem.h"

#include <QtQml/qqmlregistration.h>

namespace platform {

class VideoSurface : public platform::VideoItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
    Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameChanged)

public:
    explicit VideoSurface(QQuickItem* parent = nullptr);
    ~VideoSurface() override;

    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    QSize frameSize() const { return currentPicture().size(); }
    quint64 framesShown() const { return m_framesShown; }

    void present(const VideoPicture& picture);
    void present(const QImage& frame) { present(VideoPicture(frame)); }
    Q_INVOKABLE void clear();

signals:
    void mirroredChanged();
    void frameChanged();

protected:
    bool frameMirrored() const override { return m_mirrored; }
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool m_mirrored = false;
    quint64 m_framesShown = 0;
};

} // namespace platform
