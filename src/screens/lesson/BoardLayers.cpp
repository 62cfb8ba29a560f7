#include "screens/lesson/BoardLayers.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "platform/ui/Controls.h"
#include "shell/core/Const.h"

#include <QQuickItem>

BoardLayers::BoardLayers(QObject* parent) : QObject(parent)
{
}

QStringList BoardLayers::fullSizeIds()
{
    QStringList ids{QStringLiteral("grpDrawArea"), QStringLiteral("imgDrawArea"), QStringLiteral("spcDrawArea")};
    for (int n = 1; n <= Const::CNT_WB; ++n) {
        ids << QStringLiteral("activeDraw%1").arg(n) << QStringLiteral("imgDrawArea%1").arg(n);
    }
    return ids;
}

QStringList BoardLayers::thumbnailIds()
{
    QStringList ids;
    for (int n = 1; n <= Const::CNT_WB; ++n) {
        for (const char* stem : {"readyDraw", "imgReadyDrawArea", "readyGrp", "readyKeepDraw", "spcReadyDrawArea"})
            ids << QString::fromLatin1(stem) + QString::number(n);
    }
    return ids;
}

void BoardLayers::attach(const platform::ControlTable& controls)
{
    const auto make = [&](const QString& id, double resolution) {
        auto* board = qobject_cast<BoardItem*>(controls.find(id));
        if (!board || m_layers.contains(id))
            return;
        auto* layer = new DrawLayer(BOARD_WIDTH, BOARD_HEIGHT, resolution, this);
        layer->setObjectName(id);
        m_layers.insert(id, layer);
        board->setDrawLayer(layer);
        follow(board, layer);
    };
    for (const QString& id : fullSizeIds())
        make(id, FULL_RESOLUTION);
    for (const QString& id : thumbnailIds())
        make(id, THUMB_RESOLUTION);
}

void BoardLayers::follow(QQuickItem* item, DrawLayer* layer)
{
    // A merge picture or an own-pen layer fills its parent board: its place is the board's.
    QQuickItem* placed = item;
    if (item->parentItem() && qobject_cast<BoardItem*>(item->parentItem()))
        placed = item->parentItem();
    const auto sync = [placed, layer] {
        layer->setX(placed->x());
        layer->setY(placed->y());
        layer->setScaleX(placed->width() * placed->scale() / layer->width());
        layer->setScaleY(placed->height() * placed->scale() / layer->height());
    };
    for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                        &QQuickItem::heightChanged, &QQuickItem::scaleChanged})
        connect(placed, signal, layer, sync);
    sync();
}
