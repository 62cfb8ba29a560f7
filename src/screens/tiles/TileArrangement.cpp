#include "screens/tiles/TileArrangement.h"

#include "screens/layout/LessonLayout.h"

#include <algorithm>

TileArrangement TileArrangement::rearrange(const QString& state, int held)
{
    TileArrangement a;
    const int n = std::clamp(held, 0, 2);
    if (state == LessonLayout::stateKey43()) {
        // The tiles sit at the right end of the strip under the board; the strip narrows.
        static constexpr double rights[] = {0, 120, 240};
        static constexpr double widths[] = {0, 450, 330};
        a.scrollRightRight = rights[n];
        if (n > 0)
            a.scrollerWidth = widths[n];
        a.positions = {{0, 0, true}, {120, 0, true}};
    } else {
        // The tiles stack at the head of the thumbnail column, above the strip.
        static constexpr double ys[] = {0, 110, 210};
        a.scrollLeftY = ys[n];
        a.scrollerY = ys[n];
        a.positions = {{10, 10, false}, {10, 110, false}};
    }
    return a;
}

QPointF TileArrangement::place(const Offset& offset, const QSizeF& item, const QSizeF& parent)
{
    const double x = parent.width() - offset.right - item.width();
    const double y = offset.fromBottom ? parent.height() - offset.vertical - item.height() : offset.vertical;
    return {x, y};
}
