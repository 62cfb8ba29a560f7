#include "engine/DrawItem.h"

#include "engine/DrawBoardColor.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "shell/core/Const.h"

#include <QPainter>
#include <QLineF>
#include <QPolygonF>
#include <QPen>
#include <QVariantMap>

#include <cmath>

namespace {

constexpr int kLineSteps = 10;
constexpr int kPointerSteps = 3;
constexpr qint64 kMinStepDelayMs = 50;
constexpr qint64 kDrawAllTickMs = 1;
// Strokes that may wait behind the one being animated. A longer backlog is drawn whole at
// once, as a first synchronisation draws, so that a flood costs neither memory nor minutes
// of lag, and no ink is lost.
constexpr qsizetype kMaxQueued = 64;
constexpr qreal kPenOpacity = 0.5;
// Far outside any board, yet small enough that the rasteriser never meets overflowing
// coordinates from a bad point list.
constexpr qreal kMaxCoordinate = 1 << 20;
constexpr qreal kMaxThickness = 1000;

bool readCoordinate(const QVariant& value, qreal& out)
{
    bool ok = false;
    const qreal v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = qBound(-kMaxCoordinate, v, kMaxCoordinate);
    return true;
}

// Marks a step in progress; cleared however the step ends.
struct StepScope {
    explicit StepScope(bool& flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~StepScope() { m_flag = false; }
    bool& m_flag;
};

} // namespace

DrawItem::DrawItem(DrawLayer* container, const QString& boardKey, DrawPointer* pointer,
                   bool linesOnly, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_boardKey(boardKey)
    , m_pointer(pointer)
    , m_linesOnly(linesOnly)
{
    if (m_container)
        m_container->setComposer([this] { return composeSurface(); });
}

DrawItem::~DrawItem()
{
    stopTimer();
    if (m_container) {
        // Leave the ink on the screen as a plain picture.
        const QImage last = composeSurface();
        m_container->setComposer({});
        m_container->setImage(last);
    }
}

DrawLayer* DrawItem::container() const
{
    return m_container;
}

DrawPointer* DrawItem::pointer() const
{
    return m_pointer;
}

DrawLayer* DrawItem::margeImage() const
{
    return m_marge;
}

void DrawItem::setMargeImage(DrawLayer* picture)
{
    m_marge = picture;
}

DrawItem::Stroke DrawItem::makeStroke(const QVariantList& points, quint32 color,
                                      qreal thickness, int ink, int drawingTime)
{
    Stroke stroke;
    stroke.points.reserve(points.size());
    for (const QVariant& item : points) {
        qreal x = 0;
        qreal y = 0;
        bool ok = false;
        if (item.typeId() == QMetaType::QPointF || item.typeId() == QMetaType::QPoint) {
            const QPointF p = item.toPointF();
            ok = readCoordinate(p.x(), x) && readCoordinate(p.y(), y);
        } else {
            const QVariantMap map = item.toMap();
            ok = readCoordinate(map.value(QStringLiteral("x")), x)
                && readCoordinate(map.value(QStringLiteral("y")), y);
        }
        // A point without two numbers is skipped rather than drawn at the origin.
        if (ok)
            stroke.points.append(QPointF(x, y));
    }
    stroke.color = color & 0xFFFFFFu;
    stroke.thickness = std::isfinite(thickness) ? qBound<qreal>(0, thickness, kMaxThickness) : 0;
    stroke.ink = ink;
    stroke.drawingTime = qMax(0, drawingTime);
    return stroke;
}

void DrawItem::drawStart(const QVariantList& points, quint32 color, qreal thickness, int ink,
                         int drawingTime)
{
    Stroke stroke = makeStroke(points, color, thickness, ink, drawingTime);
    if (timerRunning() || m_inStep) {
        m_queue.append(std::move(stroke));
        if (m_queue.size() > kMaxQueued && !m_inStep)
            catchUp();
        return;
    }
    begin(std::move(stroke));
    if (!m_animated) {
        drawWhole();
        return;
    }
    if (m_pointer)
        m_pointer->setVisible(true);
    // From idle the first step runs at once; the timer then runs at the step delay even
    // when that step already finished the stroke.
    {
        const StepScope scope(m_inStep);
        step();
    }
    if (!timerRunning())
        startTimer(m_stepDelay);
}

void DrawItem::begin(Stroke stroke)
{
    m_current = std::move(stroke);
    m_reached = 0;
    m_done = false;
    m_stepsPerTick = m_current.ink == Const::CANVAS_INK_POINT ? kPointerSteps : kLineSteps;

    const Kind kind = m_current.color == DrawBoardColor::eraserColor(m_boardKey) ? Kind::Eraser
                                                                                 : Kind::Pen;
    if (m_top.kind != Kind::None && m_top.kind != kind)
        pushLayer();
    m_top.kind = kind;
    m_top.styled = true;

    const qint64 time = m_instant ? 0 : m_drawAll ? 1 : m_current.drawingTime;
    m_animated = time > 0;
    // A stroke without points paces like one of a single point.
    const qint64 count = qMax<qint64>(1, m_current.points.size());
    m_stepDelay = qMax(kMinStepDelayMs, time / count);
}

void DrawItem::drawWhole()
{
    const int total = int(m_current.points.size());
    reach(total);
    m_done = true;
    emit stepped(m_reached, total);
    emit strokeCompleted(false);
}

void DrawItem::startAnimated()
{
    if (m_pointer)
        m_pointer->setVisible(true);
    startTimer(m_stepDelay);
}

void DrawItem::tick()
{
    if (m_inStep)
        return;
    const StepScope scope(m_inStep);
    step();
}

void DrawItem::step()
{
    if (!m_done) {
        const int total = int(m_current.points.size());
        // The pen-down point comes free with the first step: a step's count is of the
        // points reached after it.
        const int further = m_reached == 0 ? m_stepsPerTick + 1 : m_stepsPerTick;
        reach(m_drawAll ? total : further);
        emit stepped(m_reached, total);
        if (m_reached < total)
            return;
    }
    completeStroke();
}

void DrawItem::completeStroke()
{
    stopTimer();
    if (!m_done) {
        m_done = true;
        bool merged = false;
        if (m_animated && m_marge && m_container) {
            merge();
            merged = true;
        }
        emit strokeCompleted(merged);
    }
    startQueued();
}

void DrawItem::startQueued()
{
    // A loop, not a call chain: a long backlog of instant strokes must not nest.
    while (!m_queue.isEmpty()) {
        begin(m_queue.takeFirst());
        if (m_animated) {
            // Taken from the queue inside a step: its first step waits for its first tick.
            startAnimated();
            return;
        }
        drawWhole();
    }
    m_drawAll = false;
}

void DrawItem::catchUp()
{
    // The running stroke completes (and merges) now; the backlog behind it is drawn whole.
    const StepScope scope(m_inStep);
    m_instant = true;
    if (!m_done) {
        const int total = int(m_current.points.size());
        reach(total);
        emit stepped(m_reached, total);
    }
    completeStroke();
    m_instant = false;
}

void DrawItem::drawAllData()
{
    m_drawAll = true;
    if (timerRunning())
        startTimer(kDrawAllTickMs);
}

bool DrawItem::isDraw() const
{
    return timerRunning() || !m_queue.isEmpty();
}

void DrawItem::drawBreak()
{
    stopTimer();
    m_queue.clear();
    m_reached = int(m_current.points.size());
    m_done = true;
}

void DrawItem::removeAll()
{
    m_base = QImage();
    m_top = Layer{};
    m_layerCount = 1;
    if (m_container)
        m_container->markDirty();
}

void DrawItem::erase()
{
    drawBreak();
    // Nothing is left to finish quickly: the next stroke animates as usual.
    m_drawAll = false;
    removeAll();
    if (m_marge)
        m_marge->clear();
}

void DrawItem::reach(int count)
{
    const int total = int(m_current.points.size());
    const int end = m_reached + qMin(count, total - m_reached);
    if (end <= m_reached)
        return;

    const bool paints = m_current.ink != Const::CANVAS_INK_POINT && m_top.styled && total >= 2;
    QPolygonF line;
    if (m_reached > 0)
        line.append(m_penAt);
    for (int k = m_reached; k < end; ++k)
        addSegment(k, line);
    m_reached = end;

    if (paints && line.size() >= 2)
        paintLine(line);
    // Within one step the pointer's stops are never on screen: the last one is enough.
    movePointer(m_current.points.at(end - 1));
}

namespace {

// Quadratic curves are flattened here rather than by the painter: stroking curves offsets
// every one of them, which made a first synchronisation several times slower.
void appendQuad(QPolygonF& line, const QPointF& from, const QPointF& control, const QPointF& to,
                qreal resolution)
{
    const qreal length = (QLineF(from, control).length() + QLineF(control, to).length()) * resolution;
    const int pieces = qBound(1, int(length / 3), 32);
    for (int i = 1; i <= pieces; ++i) {
        const qreal t = qreal(i) / pieces;
        const qreal u = 1 - t;
        line.append(from * (u * u) + control * (2 * u * t) + to * (t * t));
    }
}

} // namespace

void DrawItem::addSegment(int k, QPolygonF& line)
{
    const QList<QPointF>& p = m_current.points;
    const int n = int(p.size());
    if (k == 0) {
        m_penAt = p[0];
        line.append(m_penAt);
        return;
    }
    if (n == 2) {
        // A tap or a two-point stroke still leaves a visible mark.
        m_penAt = p[1] + QPointF(1, 1);
        line.append(m_penAt);
        return;
    }
    if (m_linesOnly) {
        m_penAt = p[k];
        line.append(m_penAt);
        return;
    }
    const qreal resolution = m_container ? m_container->resolution() : 1;
    if (k <= n - 3) {
        const QPointF to = (p[k] + p[k + 1]) / 2;
        appendQuad(line, m_penAt, p[k], to, resolution);
        m_penAt = to;
    } else if (k == n - 2) {
        appendQuad(line, m_penAt, p[k], p[n - 1], resolution);
        m_penAt = p[n - 1];
    }
    // k == n - 1: the pen is already on the last point.
}

void DrawItem::paintLine(const QPolygonF& line)
{
    if (!m_container)
        return;
    if (m_top.image.isNull()) {
        m_top.image = m_container->blankImage();
        if (m_top.image.isNull())
            return;
    }
    const bool eraser = m_top.kind == Kind::Eraser;
    // Eraser ink only needs coverage; its colour never shows.
    const QColor colour = eraser ? QColor(Qt::black) : QColor::fromRgb(QRgb(m_current.color));
    // The smoothed curve turns gently at every vertex, so on a thin line a bevel there
    // cannot be told from a round join and costs far less; straight lines and wide ones
    // (an eraser on a hairpin turn) keep round corners.
    const bool roundJoins = m_linesOnly || m_current.thickness > 8;
    const QPen pen(colour, m_current.thickness, Qt::SolidLine, Qt::RoundCap,
                   roundJoins ? Qt::RoundJoin : Qt::BevelJoin);
    const qreal resolution = m_container->resolution();
    {
        QPainter painter(&m_top.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.scale(resolution, resolution);
        painter.drawPolyline(line);
    }
    const qreal margin = m_current.thickness / 2 + 2;
    const QRectF bounds = line.boundingRect().adjusted(-margin, -margin, margin, margin);
    const QRect pixels(QPointF(bounds.topLeft() * resolution).toPoint() - QPoint(1, 1),
                       QPointF(bounds.bottomRight() * resolution).toPoint() + QPoint(1, 1));
    m_top.dirty |= pixels.intersected(m_top.image.rect());
    m_container->markDirty();

    if (eraser && m_marge) {
        const qreal margeResolution = m_marge->resolution();
        m_marge->paintContent([&](QPainter& painter) {
            painter.scale(margeResolution, margeResolution);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.setPen(pen);
            painter.drawPolyline(line);
        });
    }
}

void DrawItem::movePointer(const QPointF& point)
{
    if (!m_pointer || !m_container)
        return;
    m_pointer->moveTo(point.x() * m_container->scaleX() - Const::IMGFINGER_OFFSETX
                          + m_container->x(),
                      point.y() * m_container->scaleY() + m_container->y());
}

void DrawItem::merge()
{
    QImage merged = m_container->blankImage();
    if (!merged.isNull()) {
        {
            QPainter painter(&merged);
            const QImage before = m_marge->image();
            if (!before.isNull())
                painter.drawImage(0, 0, before);
            painter.drawImage(0, 0, composeSurface());
        }
        m_marge->setImage(merged);
    }
    removeAll();
}

void DrawItem::applyLayer(QImage& target, const Layer& layer)
{
    if (layer.image.isNull() || layer.kind == Kind::None || layer.dirty.isEmpty())
        return;
    QPainter painter(&target);
    if (layer.kind == Kind::Eraser) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    } else {
        painter.setOpacity(kPenOpacity);
    }
    painter.drawImage(layer.dirty.topLeft(), layer.image, layer.dirty);
}

void DrawItem::pushLayer()
{
    // Lower layers are never painted again, so folding them changes nothing on screen
    // and keeps memory at two pictures however often pen and eraser alternate.
    Layer next;
    if (!m_top.image.isNull() && !m_top.dirty.isEmpty()) {
        if (m_base.isNull() && m_container)
            m_base = m_container->blankImage();
        if (!m_base.isNull())
            applyLayer(m_base, m_top);
        // The top picture is reused for the new layer, cleared where it was painted.
        QPainter painter(&m_top.image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(m_top.dirty, Qt::transparent);
    }
    next.image = std::move(m_top.image);
    m_top = std::move(next);
    ++m_layerCount;
}

QImage DrawItem::composeSurface() const
{
    if (!m_container)
        return {};
    QImage out = m_base.isNull() ? m_container->blankImage() : m_base.copy();
    if (!out.isNull())
        applyLayer(out, m_top);
    return out;
}

QImage DrawItem::surfaceImage() const
{
    return composeSurface();
}

void DrawItem::startTimer(qint64 delayMs)
{
    stopTimer();
    m_timer = platform::Time::scheduler().startRepeating(delayMs, [this] { tick(); }, 0, this);
}

void DrawItem::stopTimer()
{
    if (m_timer == 0)
        return;
    platform::Time::scheduler().cancel(m_timer);
    m_timer = 0;
}

bool DrawItem::timerRunning() const
{
    return m_timer != 0 && platform::Time::scheduler().isActive(m_timer);
}
