#pragma once

#include <QList>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QVariantMap>

#include <functional>

class DrawLayer;

// The student's own pen during a pen participation: the palette (colour, draw or eraser,
// thickness), the gestures on the drawing surface `grpDrawArea`, the stroke in progress drawn
// on the surface's layer `spcDrawArea` and on the active thumbnail's `spcReadyDrawArea`n, the
// stroke command's data, and the flattening of finished strokes into `imgDrawArea` and the
// board's `readyKeepDraw`n.
//
// The gestures' positions come in the drawing surface item's own pixels; they are turned
// into board units (those of the surface's layer `spcDrawArea`, which the lecturer writes in
// too) at every zoom, so a stroke is sent and drawn where the finger is. Controls are reached
// through the host by objectName.
class OwnPen : public QObject
{
    Q_OBJECT
public:
    struct Host
    {
        // Gestures count only while this says the student is pen-participating.
        std::function<bool()> penActive;
        std::function<QObject*(const QString& id)> control;
        std::function<int()> activeScreen;
        // The lesson model's board colour ("#black", ...) and its colour code ("#003300").
        std::function<QString()> boardColor;
        std::function<QString()> boardColorCode;
        // The stroke command's data: strokelist (points oldest first), member, ink, color, from.
        std::function<void(const QVariantMap& data)> sendStroke;
    };

    explicit OwnPen(Host host, QObject* parent = nullptr);

    // Palette taps, by the tapped image's objectName.
    void imgColor_clickHandler(const QString& id);
    void imgMode_clickHandler(const QString& id);
    void imgThicknessChange_clickHandler(const QString& id);
    void changeThicknessImage();

    // Gestures on the drawing surface; pos in the surface item's pixels.
    void grpDrawArea_mouseDownHandler(QPointF pos);
    void grpDrawArea_mouseMoveHandler(QPointF pos);
    void grpDrawArea_mouseUpHandler(QPointF pos);
    void grpDrawArea_rollOutHandler(QPointF pos);
    void grpDrawArea_rollOverHandler(QPointF pos, bool buttonHeld);

    // Moves the surface's stroke layer into `imgDrawArea` and board's `readyKeepDraw`n
    // (the active board for -1), then clears the stroke layers.
    void convertDrawImage(int board = -1);

    // The curve through the points, as the pen draws it.
    static QPainterPath drawCurve(const QList<QPointF>& points);
    // `#member` of a stroke of that width.
    static QString memberOf(int thickness);
    // The colour a colour image gives on a board of that colour.
    static quint32 colorOf(const QString& imageId, const QString& boardColor);

    quint32 drawColor() const { return m_drawColor; }
    QString drawColorId() const { return m_drawColorId; }
    int drawMode() const { return m_drawMode; }
    int drawThickness() const { return m_drawThickness; }
    int drawThicknessDraw() const { return m_drawThicknessDraw; }
    bool drawFlg() const { return m_drawFlg; }
    bool rolloutFlg() const { return m_rolloutFlg; }
    QList<QPointF> posList() const { return m_posList; }

    // The surface's size in board units (that of `spcDrawArea`'s layer; 640 x 480 without one).
    QSizeF surfaceSize() const;
    // A position on the surface item in board units.
    QPointF toBoard(QPointF pos) const;

private:
    QObject* controlOf(const QString& id) const;
    DrawLayer* layer(const QString& id) const;
    DrawLayer* thumbLayer() const;
    void setImage(const QString& id, const QString& source) const;
    void beginStroke(QPointF pos);
    void redraw(DrawLayer* target) const;
    void afterDrawData(QPointF pos);

    Host m_host;
    quint32 m_drawColor = 0;
    QString m_drawColorId;
    int m_drawMode = 0;
    int m_drawThickness = 0;
    int m_drawThicknessDraw = 0;
    bool m_drawFlg = false;
    bool m_rolloutFlg = false;
    // The stroke in progress erases (eraser mode at its start).
    bool m_erasing = false;
    QList<QPointF> m_posList;
};
