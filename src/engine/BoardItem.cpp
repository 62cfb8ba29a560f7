/*
 * Chooses the picture a board shows and marks the item dirty when that choice or its content
 * changes. The layer wins over the source while one is set, and its changed signal leads to a new
 * frame.
 */
#include "engine/BoardItem.h"

BoardItem::BoardItem(QQuickItem* parent)
    : platform::FrameItem(parent)
{
}

void BoardItem::setSource(const QImage& source)
{
    // Pictures are shared; the same one set again makes no new texture.
    if (source.cacheKey() == m_source.cacheKey() && source.isNull() == m_source.isNull())
        return;
    m_source = source;
    // A layer hides the source, so the new picture is only stored; removing the layer marks the
    // item dirty and brings it up.
    if (!m_layer)
        markDirty();
    emit sourceChanged();
}

void BoardItem::setDrawLayer(DrawLayer* layer)
{
    if (layer == m_layer)
        return;
    disconnect(m_layerChanged);
    m_layer = layer;
    if (layer)
        m_layerChanged = connect(layer, &DrawLayer::changed, this, [this] { markDirty(); });
    markDirty();
    emit drawLayerChanged();
}

QImage BoardItem::frameImage() const
{
    return m_layer ? m_layer->image() : m_source;
}

DrawLayer* BoardItem::layerOf(QObject* control)
{
    if (auto* layer = qobject_cast<DrawLayer*>(control))
        return layer;
    if (auto* board = qobject_cast<BoardItem*>(control))
        return board->drawLayer();
    return nullptr;
}
