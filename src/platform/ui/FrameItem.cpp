#include "platform/ui/FrameItem.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>

namespace platform {

namespace {

// The item's node: the image node and the texture it shows. The texture belongs here, not
// to the image node, so that a new picture swaps the texture and keeps the node.
class FrameNode : public QSGNode
{
public:
    explicit FrameNode(QSGImageNode* image)
        : m_image(image)
    {
        appendChildNode(image);
    }
    ~FrameNode() override
    {
        // The image node goes first; the texture it pointed to after it.
        removeChildNode(m_image);
        delete m_image;
    }
    QSGImageNode* image() const { return m_image; }
    void setTexture(std::unique_ptr<QSGTexture> texture)
    {
        m_image->setTexture(texture.get());
        m_texture = std::move(texture);
    }

private:
    QSGImageNode* m_image;
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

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
    auto* node = static_cast<FrameNode*>(oldNode);
    const QRectF rect = frameRect();
    // Without a node (first frame, or the scene graph was rebuilt) the texture is made
    // again from the current picture even when nothing changed.
    if (m_dirty || !node) {
        m_dirty = false;
        const QImage image = rect.isEmpty() ? QImage() : frameImage();
        std::unique_ptr<QSGTexture> texture(image.isNull() ? nullptr : window()->createTextureFromImage(image));
        // Nothing to show: without a node, the next frame asks for the picture again.
        if (!texture) {
            delete node;
            return nullptr;
        }
        m_texturesMade.fetch_add(1, std::memory_order_relaxed);
        if (!node) {
            QSGImageNode* image = window()->createImageNode();
            image->setFiltering(QSGTexture::Linear);
            node = new FrameNode(image);
        }
        node->setTexture(std::move(texture));
    }
    node->image()->setRect(rect);
    node->image()->setTextureCoordinatesTransform(frameMirrored() ? QSGImageNode::MirrorHorizontally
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
