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
// units and handed to the screen's board items, which show them. Board units are those the
// lecturer and the participants write in, 640 x 480 on every board (the chapter tiles'
// too), stretched over the board picture. A large board's layer follows its item, so the
// lecturer's pointer, which the engine places from the layer, lands where the strokes are
// however the screen moves or resizes the boards.
class BoardLayers : public QObject
{
    Q_OBJECT
public:
    static constexpr double BOARD_WIDTH = 640;
    static constexpr double BOARD_HEIGHT = 480;
    // A large board keeps 800 x 600 pixels of ink, the size of a snapshot, so that a board
    // shown full screen or saved stays sharp; a thumbnail keeps 100 x 75.
    static constexpr double FULL_RESOLUTION = 1.25;
    static constexpr double THUMB_RESOLUTION = 0.15625;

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
