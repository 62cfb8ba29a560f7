#pragma once

#include <QString>
#include <QVariantList>

#include <functional>

class QObject;

// The layers of a board snapshot, for the lesson logic's makeBitmapFromObject. A board shows, bottom first, its
// background colour, its picture (only while that is shown), the lecturer's strokes and the
// participants' strokes; each stroke layer is drawn over its flattened picture.
namespace BoardSnapshot {

using Lookup = std::function<QObject*(const QString& id)>;

// The layers of thumbnail n (wbBackColorN, readyImgN, readyDrawN, readyGrpN).
QVariantList thumbnailLayers(int n, const Lookup& control);
// The layers of the board shown large: wbBackColor, activeImg, activeDraw of the active
// board and the participants' drawing surface grpDrawArea.
QVariantList activeLayers(int activeBoard, const Lookup& control);

} // namespace BoardSnapshot
