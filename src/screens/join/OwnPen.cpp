#include "screens/join/OwnPen.h"

#include "engine/BoardItem.h"
#include "engine/DrawBoardColor.h"
#include "engine/DrawLayer.h"
#include "platform/media/VideoSurface.h"
#include "platform/ui/Controls.h"
#include "screens/CommonLessonController.h"
#include "shell/core/Const.h"

#include <QPainter>

#include <cmath>

namespace {

const QString kDefault = QStringLiteral("imgColorDefault");
const QString kThin = QStringLiteral("imgThicknessThin");
const QString kThick = QStringLiteral("imgThicknessThick");
const QString kModeDraw = QStringLiteral("imgModeDraw");
const QString kModeEraser = QStringLiteral("imgModeEraser");
const QString kModePoint = QStringLiteral("imgModePoint");

QString onOff(const char* stem, bool on)
{
    return QStringLiteral("assets/%1_%2.png").arg(QLatin1String(stem), on ? QLatin1String("on") : QLatin1String("off"));
}

} // namespace

OwnPen::OwnPen(Host host, QObject* parent)
    : QObject(parent)
    , m_host(std::move(host))
{
}

quint32 OwnPen::colorOf(const QString& imageId, const QString& boardColor)
{
    if (imageId == u"imgColorRed")
        return 0xFF0000;
    if (imageId == u"imgColorGreen")
        return 0x00FF00;
    if (imageId == u"imgColorYellow")
        return 0xFFFF00;
    if (imageId == u"imgColorBlue")
        return 0x0000FF;
    if (imageId == u"imgColorWater")
        return 0x00FFFF;
    return DrawBoardColor::isBlack(boardColor) ? 0xFFFFFF : 0x000000;
}

QString OwnPen::memberOf(int thickness)
{
    if (thickness == Const::CANVAS_THICKNESS_FAT_VAL)
        return Const::CANVAS_THICKNESS_FAT_KEY;
    if (thickness == Const::CANVAS_THICKNESS_ERASER_VAL)
        return Const::CANVAS_THICKNESS_ERASER_KEY;
    return Const::CANVAS_THICKNESS_THIN_KEY;
}

QObject* OwnPen::controlOf(const QString& id) const
{
    return m_host.control ? m_host.control(id) : nullptr;
}

void OwnPen::setImage(const QString& id, const QString& source) const
{
    platform::Controls::set(controlOf(id), "source", source);
}

void OwnPen::imgColor_clickHandler(const QString& id)
{
    m_drawColorId = id;
    m_drawColor = colorOf(id, m_host.boardColor ? m_host.boardColor() : QString());
    if (auto* tapped = qobject_cast<QQuickItem*>(controlOf(id))) {
        QObject* frame = controlOf(QStringLiteral("grpSelectColor"));
        platform::Controls::set(frame, "x", tapped->x() - 2);
        platform::Controls::set(frame, "y", tapped->y() - 2);
    }
    imgMode_clickHandler(kModeDraw);
}

void OwnPen::imgMode_clickHandler(const QString& id)
{
    QObject* frame = controlOf(QStringLiteral("grpSelectColor"));
    if (id == kModeEraser) {
        // The pen's width is kept only when leaving draw mode, so a second eraser tap
        // does not make the eraser's width the pen's.
        if (m_drawMode == CommonLessonController::SCREEN_DRAW)
            m_drawThicknessDraw = m_drawThickness;
        m_drawMode = CommonLessonController::SCREEN_ERASER;
        m_drawThickness = Const::CANVAS_THICKNESS_ERASER_VAL;
        platform::Controls::set(frame, "visible", false);
        changeThicknessImage();
    } else if (id == kModePoint) {
        m_drawMode = CommonLessonController::SCREEN_POINT;
        platform::Controls::set(frame, "visible", false);
    } else {
        m_drawMode = CommonLessonController::SCREEN_DRAW;
        platform::Controls::set(frame, "visible", true);
        m_drawThickness = m_drawThicknessDraw;
        imgThicknessChange_clickHandler(m_drawThicknessDraw == Const::CANVAS_THICKNESS_THIN_VAL ? kThin : kThick);
    }
    setImage(kModeDraw, onOff("drawPen", m_drawMode == CommonLessonController::SCREEN_DRAW));
    setImage(kModePoint, onOff("selectPen", m_drawMode == CommonLessonController::SCREEN_POINT));
    setImage(kModeEraser, onOff("eraser", m_drawMode == CommonLessonController::SCREEN_ERASER));
}

void OwnPen::imgThicknessChange_clickHandler(const QString& id)
{
    m_drawThickness = id == kThick ? Const::CANVAS_THICKNESS_FAT_VAL : Const::CANVAS_THICKNESS_THIN_VAL;
    m_drawThicknessDraw = m_drawThickness;
    changeThicknessImage();
}

void OwnPen::changeThicknessImage()
{
    setImage(kThick, onOff("thicknessThick", m_drawThickness == Const::CANVAS_THICKNESS_FAT_VAL));
    setImage(kThin, onOff("thicknessThin", m_drawThickness == Const::CANVAS_THICKNESS_THIN_VAL));
}

// ---- drawing ----

DrawLayer* OwnPen::layer(const QString& id) const
{
    return BoardItem::layerOf(controlOf(id));
}

DrawLayer* OwnPen::thumbLayer() const
{
    const int n = m_host.activeScreen ? m_host.activeScreen() : 1;
    return layer(QStringLiteral("spcReadyDrawArea") + QString::number(n));
}

QSizeF OwnPen::surfaceSize() const
{
    if (DrawLayer* sp = layer(QStringLiteral("spcDrawArea")))
        return {sp->width(), sp->height()};
    return {640, 480};
}

QPointF OwnPen::toBoard(QPointF pos) const
{
    // The layer follows the surface item: its scale is the item's pixels per board unit.
    DrawLayer* sp = layer(QStringLiteral("spcDrawArea"));
    if (!sp || sp->scaleX() <= 0 || sp->scaleY() <= 0)
        return pos;
    return {pos.x() / sp->scaleX(), pos.y() / sp->scaleY()};
}

QPainterPath OwnPen::drawCurve(const QList<QPointF>& p)
{
    QPainterPath path;
    const qsizetype n = p.size();
    if (n == 0)
        return path;
    path.moveTo(p[0]);
    if (n == 1) {
        path.lineTo(p[0]);
        return path;
    }
    for (qsizetype i = 1; i <= n - 3; ++i)
        path.quadTo(p[i], (p[i] + p[i + 1]) / 2);
    path.quadTo(p[n - 2], p[n - 1]);
    return path;
}

void OwnPen::redraw(DrawLayer* target) const
{
    if (!target)
        return;
    const bool drawing = m_drawMode == CommonLessonController::SCREEN_DRAW;
    QImage image = target->blankImage();
    if (image.isNull())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(target->resolution(), target->resolution());
    QColor color = drawing ? QColor::fromRgb(m_drawColor) : QColor(DrawBoardColor::code(m_host.boardColor ? m_host.boardColor() : QString()));
    color.setAlphaF(drawing ? CommonLessonController::ALPHA_DRAW : CommonLessonController::ALPHA_ERASER);
    QPen pen(color, m_drawThickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawCurve(m_posList));
    painter.end();
    target->setImage(image);
}

void OwnPen::beginStroke(QPointF pos)
{
    m_posList = {pos};
    m_erasing = m_drawMode != CommonLessonController::SCREEN_DRAW;
    redraw(layer(QStringLiteral("spcDrawArea")));
    redraw(thumbLayer());
}

void OwnPen::grpDrawArea_mouseDownHandler(QPointF pos)
{
    if (!m_host.penActive || !m_host.penActive())
        return;
    m_drawFlg = true;
    m_rolloutFlg = false;
    beginStroke(toBoard(pos));
}

void OwnPen::grpDrawArea_mouseMoveHandler(QPointF pos)
{
    if (!m_host.penActive || !m_host.penActive() || !m_drawFlg || m_rolloutFlg)
        return;
    m_posList.append(toBoard(pos));
    redraw(layer(QStringLiteral("spcDrawArea")));
    redraw(thumbLayer());
}

void OwnPen::grpDrawArea_mouseUpHandler(QPointF pos)
{
    if (!m_host.penActive || !m_host.penActive() || !m_drawFlg)
        return;
    m_drawFlg = false;
    // A stroke that left the surface has finished already.
    if (!m_rolloutFlg)
        afterDrawData(toBoard(pos));
    m_rolloutFlg = false;
}

void OwnPen::grpDrawArea_rollOutHandler(QPointF pos)
{
    if (!m_host.penActive || !m_host.penActive() || !m_drawFlg || m_rolloutFlg)
        return;
    m_rolloutFlg = true;
    afterDrawData(toBoard(pos));
}

void OwnPen::grpDrawArea_rollOverHandler(QPointF pos, bool buttonHeld)
{
    if (!m_host.penActive || !m_host.penActive() || !m_drawFlg)
        return;
    m_rolloutFlg = false;
    if (!buttonHeld)
        m_drawFlg = false;
    else
        beginStroke(toBoard(pos));
}

void OwnPen::afterDrawData(QPointF pos)
{
    const QSizeF size = surfaceSize();
    m_posList.append(QPointF(std::clamp(pos.x(), 0.0, size.width()), std::clamp(pos.y(), 0.0, size.height())));
    redraw(layer(QStringLiteral("spcDrawArea")));
    redraw(thumbLayer());

    QVariantList points;
    points.reserve(m_posList.size());
    for (const QPointF& p : std::as_const(m_posList))
        points.append(QPoint(int(std::floor(p.x())), int(std::floor(p.y()))));
    QVariantMap data;
    data.insert(QStringLiteral("strokelist"), points);
    data.insert(QStringLiteral("member"), memberOf(m_drawThickness));
    data.insert(QStringLiteral("ink"), m_drawMode == CommonLessonController::SCREEN_POINT ? Const::CANVAS_INK_POINT
                                                                                          : Const::CANVAS_INK_BASIC);
    if (m_drawMode == CommonLessonController::SCREEN_DRAW)
        data.insert(QStringLiteral("color"), m_drawColor);
    else
        data.insert(QStringLiteral("color"),
                    QString(m_host.boardColorCode ? m_host.boardColorCode() : QString()).replace(u'#', QStringLiteral("0x")));
    if (m_host.sendStroke)
        m_host.sendStroke(data);
    convertDrawImage();
}

void OwnPen::convertDrawImage(int board)
{
    const int n = board == -1 ? (m_host.activeScreen ? m_host.activeScreen() : 1) : board;
    DrawLayer* own = layer(QStringLiteral("imgDrawArea"));
    DrawLayer* sp = layer(QStringLiteral("spcDrawArea"));
    if (own) {
        QImage merged = own->blankImage();
        {
            QPainter painter(&merged);
            const QImage base = own->image();
            if (!base.isNull())
                painter.drawImage(0, 0, base);
            if (sp) {
                const QImage stroke = sp->image();
                // An eraser stroke takes out what lies under it; seen from the others it is
                // a stroke in the board's colour.
                if (m_erasing)
                    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                if (!stroke.isNull())
                    painter.drawImage(0, 0, stroke);
            }
        }
        own->setImage(merged);
        if (DrawLayer* keep = layer(QStringLiteral("readyKeepDraw") + QString::number(n)))
            keep->setImage(merged.size() == keep->pixelSize()
                               ? merged
                               : merged.scaled(keep->pixelSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    if (sp)
        sp->clear();
    if (DrawLayer* thumb = layer(QStringLiteral("spcReadyDrawArea") + QString::number(n)))
        thumb->clear();
}
