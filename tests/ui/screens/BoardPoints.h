#pragma once

// Board points in pictures of a board: the lecturer and the participants write in 640 x 480
// board units, which every board shows stretched over its picture. The lecturer's dots are
// strokes of the widest pen (32 units) at one point, in blue at half opacity, so that the
// lecturer's red pointer image is never taken for ink.

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QRegularExpression>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdlib>

namespace BoardPoints {

constexpr double kWidth = 640;
constexpr double kHeight = 480;
constexpr QRgb kInk = qRgb(0, 0, 255);

// The lecturer's dot at board point (x, y).
inline QString dot(int x, int y)
{
    return QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"(member 2 of castLib 2)\", "
                          "#from: \"koushi\", #options: [#ink: 8, #color: rgb( 0, 0, 255)], "
                          "#strokelist: [point(%1, %2), point(%1, %2)]]")
        .arg(x)
        .arg(y);
}
// The lecturer's pointer moved to board point (x, y): it draws nothing.
inline QString pointer(int x, int y)
{
    return QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"(member 11 of castLib 2)\", "
                          "#from: \"koushi\", #options: [#ink: 37, #color: rgb( 0, 0, 255)], "
                          "#strokelist: [point(%1, %2), point(%3, %4)]]")
        .arg(x)
        .arg(y)
        .arg(x - 20)
        .arg(y - 20);
}

// The pixel that shows board point p in picture rectangle r.
inline QPoint at(const QRectF& r, QPointF p)
{
    return QPoint(int(std::floor(r.x() + p.x() * r.width() / kWidth)), int(std::floor(r.y() + p.y() * r.height() / kHeight)));
}

// got is ink of colour ink at opacity alpha over under.
inline bool inked(QRgb got, QRgb under, QRgb ink = kInk, double alpha = 0.5)
{
    const auto near = [alpha](int g, int u, int i) { return std::abs(g - (u * (1 - alpha) + i * alpha)) <= 40; };
    return near(qRed(got), qRed(under), qRed(ink)) && near(qGreen(got), qGreen(under), qGreen(ink))
        && near(qBlue(got), qBlue(under), qBlue(ink));
}

inline QString hex(QRgb c)
{
    return QString::number(c & 0xffffff, 16);
}

// The points of a stroke command's text, as written (newest first).
inline QList<QPoint> points(const QString& command)
{
    static const QRegularExpression point(QStringLiteral("point\\((-?\\d+), (-?\\d+)\\)"));
    QList<QPoint> out;
    for (auto it = point.globalMatch(command); it.hasNext();) {
        const auto m = it.next();
        out << QPoint(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return out;
}

} // namespace BoardPoints
