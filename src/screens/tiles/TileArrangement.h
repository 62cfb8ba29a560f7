#pragma once

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// Where the student video tiles and the board strip's scroll parts go for a layout state
// and a number of held tiles. Offsets are from the right and from the top (or the bottom)
// of the parent each part lies in.
struct TileArrangement
{
    struct Offset
    {
        double right = 0;
        double vertical = 0;
        bool fromBottom = false;
    };

    double scrollLeftY = 0;           // grpReadyScrollLeft
    double scrollRightRight = 0;      // grpReadyScrollRight, from the right
    std::optional<double> scrollerWidth; // areaReadyScroller; none: the full width
    double scrollerY = 0;
    // Positions for the held tiles, the k-th held slot taking the k-th.
    QList<Offset> positions;

    static TileArrangement rearrange(const QString& state, int held);
    // The top-left corner of an item of that size at the offset in a parent of that size.
    static QPointF place(const Offset& offset, const QSizeF& item, const QSizeF& parent);
};
