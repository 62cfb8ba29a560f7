#include "screens/strip/BoardSnapshot.h"

#include "engine/BoardItem.h"

#include <QObject>
#include <QVariant>

namespace {

// A control as a layer of the picture: a stroke layer's current image, else the control
// itself (a colour or a picture source).
void addLayer(QVariantList& layers, QObject* control)
{
    if (!control)
        return;
    if (DrawLayer* layer = BoardItem::layerOf(control)) {
        layers.append(layer->image());
        return;
    }
    layers.append(QVariant::fromValue(control));
}

bool shown(QObject* control)
{
    const QVariant v = control ? control->property("visible") : QVariant();
    return !v.isValid() || v.toBool();
}

QVariantList layersOf(const BoardSnapshot::Lookup& control, const QString& background, const QString& picture,
                      const QStringList& strokes)
{
    QVariantList layers;
    addLayer(layers, control(background));
    if (QObject* p = control(picture); p && shown(p))
        addLayer(layers, p);
    for (const QString& id : strokes)
        addLayer(layers, control(id));
    return layers;
}

} // namespace

QVariantList BoardSnapshot::thumbnailLayers(int n, const Lookup& control)
{
    const QString b = QString::number(n);
    return layersOf(control, "wbBackColor" + b, "readyImg" + b,
                    {"imgReadyDrawArea" + b, "readyDraw" + b, "readyKeepDraw" + b, "readyGrp" + b});
}

QVariantList BoardSnapshot::activeLayers(int activeBoard, const Lookup& control)
{
    const QString b = QString::number(activeBoard);
    return layersOf(control, QStringLiteral("wbBackColor"), QStringLiteral("activeImg"),
                    {"imgDrawArea" + b, "activeDraw" + b, QStringLiteral("imgDrawArea"), QStringLiteral("grpDrawArea")});
}
