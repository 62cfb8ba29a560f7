#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class DrawLayer;
class QQuickItem;

namespace platform {
class ControlTable;
}

// The stroke layers and merge pictures of one lesson screen: made here in the boards' own
// units (800 x 600) and handed to the screen's board items, which show them. A large
// board's layer follows its item, so the lecturer's pointer, which the engine places from
// the layer, lands where the strokes are however the screen moves or resizes the boards.
class BoardLayers : public QObject
{
    Q_OBJECT
public:
    static constexpr double BOARD_WIDTH = 800;
    static constexpr double BOARD_HEIGHT = 600;
    // Thumbnail layers keep 100 x 75 pixels of ink.
    static constexpr double THUMB_RESOLUTION = 0.125;

    explicit BoardLayers(QObject* parent = nullptr);

    // Makes a layer for every board item of the view's table that shows one and gives it
    // to the item; items the view lacks are skipped.
    void attach(const platform::ControlTable& controls);

    // The layer made for id, or null.
    DrawLayer* layer(const QString& id) const { return m_layers.value(id); }
    qsizetype count() const { return m_layers.size(); }

    // The full-size layers that follow their item's geometry.
    static QStringList fullSizeIds();
    static QStringList thumbnailIds();

private:
    void follow(QQuickItem* item, DrawLayer* layer);

    QHash<QString, DrawLayer*> m_layers;
};
