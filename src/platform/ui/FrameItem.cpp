#include "platform/ui/FrameItem.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace platform {

FrameItem::FrameItem(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

FrameItem::~FrameItem() = default;

QRectF FrameItem::frameRect() const
{
    return QRectF(0, 0, width(), height());
}

void FrameItem::markDirty()
{
    m_dirty = true;
    update();
}

QSGNode* FrameItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    auto* node = static_cast<QSGImageNode*>(oldNode);
    const QRectF rect = frameRect();
    // Without a node (first frame, or the scene graph was rebuilt) the texture is made
    // again from the current picture even when nothing changed.
    if (m_dirty || !node) {
        m_dirty = false;
        const QImage image = rect.isEmpty() ? QImage() : frameImage();
        delete node;
        node = nullptr;
        // Nothing to show: without a node, the next frame asks for the picture again.
        if (image.isNull())
            return nullptr;
        QSGTexture* texture = window()->createTextureFromImage(image);
        if (!texture)
            return nullptr;
        m_texturesMade.fetch_add(1, std::memory_order_relaxed);
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(texture);
        node->setFiltering(QSGTexture::Linear);
    }
    node->setRect(rect);
    node->setTextureCoordinatesTransform(frameMirrored() ? QSGImageNode::MirrorHorizontally
                                                         : QSGImageNode::NoTransform);
    return node;
}

void FrameItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

} // namespace platform
