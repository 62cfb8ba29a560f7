#pragma once

// What the video surface and the video plane share: the picture last given and how it
// reaches the screen. On a renderer built on QRhi a YUV picture goes to the graphics API
// as its planes and a shader converts it; elsewhere (the software renderer, a picture made
// from an image) the picture is converted on the CPU, only when shown and at the size shown.

#include "platform/media/VideoPicture.h"
#include "platform/ui/FrameItem.h"

#include <QtQml/qqmlregistration.h>

namespace platform {

class VideoItem : public platform::FrameItem
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit VideoItem(QQuickItem* parent = nullptr);
    ~VideoItem() override;

    bool hasFrame() const { return !m_picture.isNull(); }
    VideoPicture currentPicture() const { return m_picture; }
    // The picture as last given, at its own size (converted on each call).
    QImage currentFrame() const { return m_picture.toImage(); }

protected:
    // The picture to show from the next frame on (the caller marks the item dirty).
    void setPicture(const VideoPicture& picture) { m_picture = picture; }

    QImage frameImage() const override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

private:
    VideoPicture m_picture;
    mutable PictureScaler m_scaler;
};

// The picture's pixels at the size the item shows them on its window.
QSize shownPixelSize(const QQuickItem* item, QSizeF size);

} // namespace platform
