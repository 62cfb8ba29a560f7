#pragma once

#include "engine/DrawLayer.h"
#include "platform/ui/FrameItem.h"

#include <QImage>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// A board of the lesson screen as a Qt Quick item: it shows its layer (a DrawLayer: a
// stroke layer or a merge picture) or, without one, its source picture (a board image, a
// thumbnail). A new texture is made only when the layer says it changed or another source
// or layer is set, so an unchanged board costs nothing per frame, and switching the layer
// shows the content the other layer kept.
class BoardItem : public platform::FrameItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(DrawLayer* drawLayer READ drawLayer WRITE setDrawLayer NOTIFY drawLayerChanged)

public:
    explicit BoardItem(QQuickItem* parent = nullptr);

    QImage source() const { return m_source; }
    void setSource(const QImage& source);
    DrawLayer* drawLayer() const { return m_layer; }
    void setDrawLayer(DrawLayer* layer);

    // The layer a control is, or the one it shows when it is a board item; else null.
    static DrawLayer* layerOf(QObject* control);

signals:
    void sourceChanged();
    void drawLayerChanged();

protected:
    QImage frameImage() const override;

private:
    QImage m_source;
    QPointer<DrawLayer> m_layer;
    QMetaObject::Connection m_layerChanged;
};
