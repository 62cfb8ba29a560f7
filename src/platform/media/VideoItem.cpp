#include "platform/media/VideoItem.h"

#include "platform/media/PlanesNode.h"

#include <QQuickWindow>

#include <cmath>

namespace platform {

QSize shownPixelSize(const QQuickItem* item, QSizeF size)
{
    const qreal dpr = item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
}

VideoItem::VideoItem(QQuickItem* parent) : FrameItem(parent) {}

VideoItem::~VideoItem() = default;

QImage VideoItem::frameImage() const
{
    return m_scaler.scale(m_picture, shownPixelSize(this, frameRect().size()));
}

QSGNode* VideoItem::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data)
{
    // The image path's node is a plain node holding an image node; the planes node is a
    // geometry node. A node of the other path is dropped when the path changes.
    const bool planes = PlanesNode::canShow(window(), m_picture);
    const bool oldIsPlanes = oldNode && oldNode->type() == QSGNode::GeometryNodeType;
    if (oldNode && oldIsPlanes != planes) {
        delete oldNode;
        oldNode = nullptr;
    }
    if (!planes)
        return FrameItem::updatePaintNode(oldNode, data);
    const QRectF rect = frameRect();
    if (rect.isEmpty()) {
        delete oldNode;
        return nullptr;
    }
    auto* node = oldNode ? static_cast<PlanesNode*>(oldNode) : new PlanesNode;
    node->setPicture(m_picture);
    node->setRect(rect, frameMirrored());
    return node;
}

} // namespace platform
