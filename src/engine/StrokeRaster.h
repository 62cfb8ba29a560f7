#pragma once

#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QRgb>

// Paints an antialiased polyline with round ends and round joins straight into an ARGB32
// premultiplied picture, in the picture's pixels.
//
// A round-capped, round-joined line is the set of points within half its width of the
// polyline, so each pixel's coverage follows from its centre's distance to the nearest
// segment. Every pixel is written once per line, so crossings of one line never darken,
// as with a stroked outline; unlike stroking, no outline with joins is built, which is
// where QPainter spends most of its time on the many short segments of a smoothed stroke.
class StrokeRaster
{
public:
    StrokeRaster() = delete;

    // Paints colour (opaque) over the picture where the line covers it; a line no wider than
    // a pixel is drawn a pixel wide, as QPainter draws it. Gives the pixels it changed.
    static QRect paint(QImage& picture, const QPolygonF& line, qreal width, QRgb colour);
};
