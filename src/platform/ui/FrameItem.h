#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace platform {

// An item that shows one picture through a single scene-graph texture node, kept for the
// item's life. The texture is made from frameImage() only when the picture was marked dirty
// (or the scene graph dropped the node); moving, resizing or mirroring the item reuses the
// texture as it is. Works on every scene-graph backend, the software renderer included.
class FrameItem : public QQuickItem
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit FrameItem(QQuickItem* parent = nullptr);
    ~FrameItem() override;

    // Textures made so far: one per picture change that reached the screen.
    quint64 texturesMade() const { return m_texturesMade.load(std::memory_order_relaxed); }

protected:
    // The picture to show now; a null image shows nothing. Called while the scene graph
    // synchronises (the UI thread waits), so it may read the item's state freely.
    virtual QImage frameImage() const = 0;
    // Where the picture goes, in item coordinates: the whole item unless overridden. An
    // empty rectangle shows nothing.
    virtual QRectF frameRect() const;
    // Whether the picture is shown mirrored left to right.
    virtual bool frameMirrored() const { return false; }

    // The picture changed: a new texture at the next frame.
    void markDirty();

    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool m_dirty = true;
    std::atomic<quint64> m_texturesMade = 0;
};

} // namespace platform
