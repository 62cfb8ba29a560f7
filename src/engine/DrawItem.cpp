#include "engine/DrawItem.h"

#include "engine/DrawBoardColor.h"
#include "engine/DrawLayer.h"
#include "engine/DrawPointer.h"
#include "engine/StrokeRaster.h"
#include "shell/core/Const.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPainter>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QLineF>
#include <QPolygonF>
#include <QPen>
#include <QRegion>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include <lz4.h>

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
// Background drawings of every drawer share the application's thread pool: one thread for
// each CPU the process may run on (its affinity, not the machine's). Its threads take the
// drawings in the order they were started, so the board the screen waits for (started
// first) is done first; and Qt's own image operations, which spread over that pool, run on
// the calling thread there instead of adding threads of their own.
QThreadPool& drawPool()
{
    return *QThreadPool::globalInstance();
}
// A layer's painted region is kept as pieces up to this many, then as their bounds.
constexpr int kMaxDirtyRects = 128;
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

// The drawing state of one drawer: the folded layers under the top one, the top layer and
// the stroke being drawn, with what it needs to know of the controls copied in, so that a
// worker thread can draw on it without touching any object of the screen.
struct DrawItem::Canvas {
    enum class Kind { None, Pen, Eraser };
    struct Layer {
        QImage image;
        // Pixels painted since the layer began: a region, so that folding a layer of a few
        // strokes far apart touches their pixels only (beyond it the layer is transparent
        // and folding would change nothing).
        QRegion dirty;
        Kind kind = Kind::None;
        bool styled = false; // false on a fresh layer of removeAll: nothing shows on it
    };

    // Of the controls (fixed for the drawer's life).
    QSize pixels;
    qreal resolution = 1;
    bool linesOnly = false;
    quint32 eraserColor = 0;

    QImage base; // the folded layers under the top one
    Layer top;
    int layerCount = 1;

    Stroke current;
    int reached = 0;
    QPointF penAt;

    // Eraser lines also cut the merge picture: on the UI thread through its control, in a
    // job into a copy of its picture.
    std::function<void(const QPolygonF&, const QPen&)> eraseMarge;
    // Set by the UI thread when a job's result is no longer wanted: drawing stops at the
    // next stroke.
    const std::atomic<bool>* cancelled = nullptr;
    bool isCancelled() const { return cancelled && cancelled->load(std::memory_order_relaxed); }

    QImage blank() const
    {
        if (pixels.isEmpty())
            return {};
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

    void clear()
    {
        base = QImage();
        top = Layer{};
        layerCount = 1;
    }

    void beginStroke(Stroke stroke)
    {
        current = std::move(stroke);
        reached = 0;
        const Kind kind = kindOf(current);
        if (top.kind != Kind::None && top.kind != kind)
            pushLayer();
        top.kind = kind;
        top.styled = true;
    }

    // Reaches up to count further points; true when it painted.
    bool reach(int count)
    {
        const int total = int(current.points.size());
        const int end = reached + qMin(count, total - reached);
        if (end <= reached)
            return false;
        const bool paints = current.ink != Const::CANVAS_INK_POINT && top.styled && total >= 2;
        QPolygonF line;
        if (reached > 0)
            line.append(penAt);
        for (int k = reached; k < end; ++k)
            addSegment(k, line);
        reached = end;
        if (paints && line.size() >= 2)
            return paintLine(line);
        return false;
    }

    void addSegment(int k, QPolygonF& line);
    bool paintLine(const QPolygonF& line);
    void pushLayer();
    QImage foldTop();
    static void applyLayer(QImage& target, const Layer& layer);

    Kind kindOf(const Stroke& stroke) const { return stroke.color == eraserColor ? Kind::Eraser : Kind::Pen; }
    void drawWhole(Stroke& stroke)
    {
        beginStroke(std::move(stroke));
        reach(int(current.points.size()));
    }
    void drawAll(QList<Stroke>& strokes)
    {
        for (Stroke& stroke : strokes) {
            if (isCancelled())
                return;
            drawWhole(stroke);
        }
    }

    QImage compose() const
    {
        QImage out = base.isNull() ? blank() : base.copy();
        if (!out.isNull())
            applyLayer(out, top);
        return out;
    }
};

// A batch of instant strokes drawn on a thread of the pool. The UI thread hands the canvas
// over before the job starts and takes it back once the job says it is done, so nothing is
// shared while it runs.
struct DrawItem::Job {
    std::unique_ptr<Canvas> canvas;
    QList<Stroke> strokes;
    QList<int> totals;       // points of each stroke, for its signals
    std::optional<QPointF> lastPoint; // where the pointer ends
    bool withMarge = false;
    QImage marge;            // a copy of the merge picture, cut by eraser lines
    qint64 margeKey = 0;     // the picture the copy was taken of
    qreal margeResolution = 1;
    QList<QPair<QPolygonF, QPen>> erased; // the eraser lines, should the picture change
    QImage composed;
    std::atomic<bool> cancelled{false};
    quint64 serial = 0;
    std::unique_ptr<QRunnable> task;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false; // under mutex

    void waitUntilDone()
    {
        std::unique_lock lock(mutex);
        finished.wait(lock, [this] { return done; });
    }
    // Takes the job back when no thread has started it yet, or waits for it to end.
    bool takeOrWait()
    {
        if (drawPool().tryTake(task.get()))
            return true;
        waitUntilDone();
        return false;
    }
};

DrawItem::DrawItem(DrawLayer* container, const QString& boardKey, DrawPointer* pointer,
                   bool linesOnly, QObject* parent)
    : QObject(parent)
    , m_container(container)
    , m_boardKey(boardKey)
    , m_pointer(pointer)
    , m_linesOnly(linesOnly)
    , m_canvas(std::make_unique<Canvas>())
{
    m_canvas->linesOnly = linesOnly;
    m_canvas->eraserColor = DrawBoardColor::eraserColor(boardKey);
    if (m_container) {
        m_canvas->pixels = m_container->pixelSize();
        m_canvas->resolution = m_container->resolution();
    }
    installEraseMarge();
    if (m_container)
        m_container->setComposer([this] { return composeSurface(); });
}

DrawItem::~DrawItem()
{
    stopTimer();
    if (m_job) {
        // Going away mid-drawing (a screen left during its first synchronisation): the
        // result is not wanted, and the screen must not wait for it. The container keeps
        // what it showed before the drawing began.
        m_afterJob.clear();
        m_job->cancelled = true;
        m_job->takeOrWait();
        m_job.reset();
        if (m_container)
            m_container->setComposer({});
        return;
    }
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

int DrawItem::layerCount() const
{
    const_cast<DrawItem*>(this)->settle();
    return m_canvas->layerCount;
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
    settle();
    drawStroke(makeStroke(points, color, thickness, ink, drawingTime));
}

void DrawItem::drawStroke(Stroke stroke)
{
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

void DrawItem::drawAtOnceInBackground(QList<StrokeArgs> strokes)
{
    if (strokes.isEmpty())
        return;
    QList<Stroke> batch;
    batch.reserve(strokes.size());
    for (const StrokeArgs& s : std::as_const(strokes))
        batch.append(makeStroke(s.points, s.color, s.thickness, s.ink, 0));
    if (m_job) {
        m_afterJob.append(std::move(batch));
        return;
    }
    drawBatch(std::move(batch));
}

void DrawItem::drawBatch(QList<Stroke> batch)
{
    if (timerRunning() || m_inStep || m_drawAll || !m_container) {
        // Busy animating, finishing all (where a stroke from idle is animated and merged),
        // or nothing to draw on: the strokes take their turns as drawStart gives them.
        for (Stroke& stroke : batch)
            drawStroke(std::move(stroke));
        return;
    }
    startJob(std::move(batch));
}

void DrawItem::startJob(QList<Stroke> strokes)
{
    // The screen keeps showing what it shows now until the job is done.
    m_container->image();
    auto job = std::make_unique<Job>();
    job->strokes = std::move(strokes);
    const bool anyEraser = std::any_of(job->strokes.cbegin(), job->strokes.cend(), [this](const Stroke& s) {
        return s.color == m_canvas->eraserColor;
    });
    if (anyEraser && m_marge && !m_marge->image().isNull()) {
        job->withMarge = true;
        job->marge = m_marge->image().copy();
        job->margeKey = m_marge->image().cacheKey();
        job->margeResolution = m_marge->resolution();
    }
    job->canvas = std::move(m_canvas);
    Job* j = job.get();
    j->canvas->cancelled = &j->cancelled;
    j->canvas->eraseMarge = [j](const QPolygonF& line, const QPen& pen) {
        j->erased.append({line, pen});
        if (!j->withMarge)
            return;
        QPainter painter(&j->marge);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(j->margeResolution, j->margeResolution);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setPen(pen);
        painter.drawPolyline(line);
    };
    static quint64 serials = 0;
    j->serial = ++serials;
    const quint64 serial = j->serial;
    j->task.reset(QRunnable::create([this, j, serial] {
        {
            // Takes over what the UI thread handed over (its lock below).
            const std::lock_guard lock(j->mutex);
        }
        Canvas& c = *j->canvas;
        j->totals.reserve(j->strokes.size());
        for (const Stroke& stroke : std::as_const(j->strokes)) {
            const int total = int(stroke.points.size());
            j->totals.append(total);
            if (total > 0)
                j->lastPoint = stroke.points.last();
        }
        c.drawAll(j->strokes);
        if (!c.isCancelled())
            j->composed = c.compose();
        // The notice first: once done is seen the drawer may be gone. It names the job, so
        // that a notice of a job already taken in by a call that waited is not mistaken for
        // the one running then.
        QMetaObject::invokeMethod(this, [this, serial] { jobFinished(serial); }, Qt::QueuedConnection);
        const std::lock_guard lock(j->mutex);
        j->done = true;
        j->finished.notify_all();
    }));
    j->task->setAutoDelete(false);
    m_job = std::move(job);
    {
        // Hands the job over to the thread that takes it (its lock above); the pool's own
        // hand-over is hidden from the race checker.
        const std::lock_guard lock(j->mutex);
    }
    drawPool().start(j->task.get());
}

void DrawItem::jobFinished(quint64 serial)
{
    if (!m_job || m_job->serial != serial)
        return;
    m_job->waitUntilDone(); // its notice came just before it said so
    applyJob(); // a batch that waited starts its own job, whose notice comes in turn
}

void DrawItem::settle()
{
    // Applying a job may start the next batch: wait for that one too.
    while (m_job) {
        // Not started yet: drawn here rather than waiting for a thread to be free.
        if (m_job->takeOrWait())
            m_job->task->run();
        applyJob();
    }
}

// The eraser also takes ink out of the merge picture; a canvas back from a worker
// thread gets the hook again.
void DrawItem::installEraseMarge()
{
    m_canvas->eraseMarge = [this](const QPolygonF& line, const QPen& pen) {
        if (!m_marge)
            return;
        const qreal margeResolution = m_marge->resolution();
        m_marge->paintContent([&](QPainter& painter) {
            painter.scale(margeResolution, margeResolution);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            painter.setPen(pen);
            painter.drawPolyline(line);
        });
    };
}

void DrawItem::applyJob()
{
    std::unique_ptr<Job> job = std::move(m_job);
    m_canvas = std::move(job->canvas);
    installEraseMarge();
    m_done = true;
    m_animated = false;
    if (m_marge && !job->erased.isEmpty()) {
        if (job->withMarge && m_marge->image().cacheKey() == job->margeKey) {
            m_marge->setImage(job->marge);
        } else {
            // The picture changed meanwhile (or had none): the eraser lines cut what it
            // holds now.
            for (const auto& [line, pen] : std::as_const(job->erased))
                m_canvas->eraseMarge(line, pen);
        }
    }
    if (m_container)
        m_container->setComposedImage(job->composed);
    if (job->lastPoint)
        movePointer(*job->lastPoint);
    for (int total : std::as_const(job->totals)) {
        emit stepped(total, total);
        emit strokeCompleted(false);
    }
    // What came while the job drew, in its order, until one of it starts another job.
    while (!m_afterJob.isEmpty() && !m_job) {
        std::optional<QList<Stroke>> next = m_afterJob.takeFirst();
        if (next)
            drawBatch(std::move(*next));
        else
            drawAllData();
    }
}

void DrawItem::begin(Stroke stroke)
{
    m_done = false;
    m_stepsPerTick = stroke.ink == Const::CANVAS_INK_POINT ? kPointerSteps : kLineSteps;
    m_canvas->beginStroke(std::move(stroke));

    const qint64 time = m_instant ? 0 : m_drawAll ? 1 : m_canvas->current.drawingTime;
    m_animated = time > 0;
    // A stroke without points paces like one of a single point.
    const qint64 count = qMax<qint64>(1, m_canvas->current.points.size());
    m_stepDelay = qMax(kMinStepDelayMs, time / count);
}

void DrawItem::drawWhole()
{
    const int total = int(m_canvas->current.points.size());
    reach(total);
    m_done = true;
    emit stepped(m_canvas->reached, total);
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
        const int total = int(m_canvas->current.points.size());
        // The pen-down point comes free with the first step: a step's count is of the
        // points reached after it.
        const int further = m_canvas->reached == 0 ? m_stepsPerTick + 1 : m_stepsPerTick;
        reach(m_drawAll ? total : further);
        emit stepped(m_canvas->reached, total);
        if (m_canvas->reached < total)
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
        const int total = int(m_canvas->current.points.size());
        reach(total);
        emit stepped(m_canvas->reached, total);
    }
    completeStroke();
    m_instant = false;
}

void DrawItem::drawAllData()
{
    if (m_job) {
        // Its turn comes after the strokes being drawn, which are drawn whole anyway.
        m_afterJob.append(std::nullopt);
        return;
    }
    m_drawAll = true;
    if (timerRunning())
        startTimer(kDrawAllTickMs);
}

bool DrawItem::isDraw() const
{
    return m_job || timerRunning() || !m_queue.isEmpty();
}

void DrawItem::drawBreak()
{
    settle();
    stopTimer();
    m_queue.clear();
    m_canvas->reached = int(m_canvas->current.points.size());
    m_done = true;
}

// A picture compressed: pixel rows as they are, deflated.
struct PackedPicture {
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    QByteArray data;
    qint64 key = 0; // of the picture it was packed from

    static PackedPicture pack(const QImage& image)
    {
        PackedPicture p;
        if (image.isNull())
            return p;
        p.size = image.size();
        p.format = image.format();
        p.key = image.cacheKey();
        // Rows are contiguous in a QImage of 32-bit pixels. LZ4 unpacks a board in well
        // under a millisecond, so a seek can afford to unpack every board it puts back.
        const int raw = int(image.sizeInBytes());
        p.data.resize(LZ4_compressBound(raw));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(image.constBits()), p.data.data(), raw,
                                           int(p.data.size()));
        if (n <= 0)
            return PackedPicture{};
        p.data.resize(n);
        p.data.squeeze();
        return p;
    }
    QImage unpack() const
    {
        if (size.isEmpty())
            return {};
        QImage image(size, format);
        if (image.isNull())
            return {};
        const int n = LZ4_decompress_safe(data.constData(), reinterpret_cast<char*>(image.bits()), int(data.size()),
                                          int(image.sizeInBytes()));
        return n == image.sizeInBytes() ? image : QImage();
    }
};

// Everything of a canvas but its pictures.
static void copyInkState(DrawItem::Canvas& to, const DrawItem::Canvas& from)
{
    to.top.dirty = from.top.dirty;
    to.top.kind = from.top.kind;
    to.top.styled = from.top.styled;
    to.layerCount = from.layerCount;
    to.penAt = from.penAt;
}

struct DrawItem::Snapshot::Packed {
    PackedPicture base;
    PackedPicture top;
};

QList<std::pair<qint64, qint64>> DrawItem::Snapshot::pictures() const
{
    QList<std::pair<qint64, qint64>> out;
    if (m_packed) {
        for (const PackedPicture* p : {&m_packed->base, &m_packed->top})
            if (!p->size.isEmpty())
                out.append({p->key, p->data.size()});
    } else if (m_state) {
        for (const QImage* image : {&m_state->base, &m_state->top.image})
            if (!image->isNull())
                out.append({image->cacheKey(), image->sizeInBytes()});
    }
    return out;
}

bool DrawItem::Snapshot::isPacked() const
{
    return bool(m_packed);
}

DrawItem::Snapshot DrawItem::Snapshot::packed() const
{
    if (!m_state || m_packed)
        return *this;
    auto packed = std::make_shared<Packed>();
    packed->base = PackedPicture::pack(m_state->base);
    packed->top = PackedPicture::pack(m_state->top.image);
    auto state = std::make_shared<Canvas>();
    copyInkState(*state, *m_state);
    Snapshot out;
    out.m_state = std::move(state);
    out.m_packed = std::move(packed);
    return out;
}

DrawItem::Snapshot DrawItem::Snapshot::unpacked() const
{
    if (!m_packed)
        return *this;
    auto state = std::make_shared<Canvas>();
    state->base = m_packed->base.unpack();
    state->top.image = m_packed->top.unpack();
    copyInkState(*state, *m_state);
    Snapshot out;
    out.m_state = std::move(state);
    return out;
}

DrawItem::Snapshot DrawItem::snapshot()
{
    settle();
    auto state = std::make_shared<Canvas>();
    state->base = m_canvas->base;
    state->top = m_canvas->top;
    state->layerCount = m_canvas->layerCount;
    state->penAt = m_canvas->penAt;
    Snapshot out;
    out.m_state = std::move(state);
    return out;
}

void DrawItem::restore(const Snapshot& snapshot)
{
    drawBreak();
    m_drawAll = false;
    m_canvas->clear();
    m_canvas->current = Stroke{};
    m_canvas->reached = 0;
    const Snapshot plain = snapshot.unpacked();
    if (const Canvas* state = plain.m_state.get()) {
        // The pictures stay shared with the snapshot until the next stroke paints on them.
        m_canvas->base = state->base;
        m_canvas->top = state->top;
        m_canvas->layerCount = state->layerCount;
        m_canvas->penAt = state->penAt;
    }
    if (m_container)
        m_container->markDirty();
}

void DrawItem::removeAll()
{
    settle();
    m_canvas->clear();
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
    const int before = m_canvas->reached;
    if (m_canvas->reach(count) && m_container)
        m_container->markDirty();
    // Within one step the pointer's stops are never on screen: the last one is enough.
    if (m_canvas->reached > before)
        movePointer(m_canvas->current.points.at(m_canvas->reached - 1));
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

void DrawItem::Canvas::addSegment(int k, QPolygonF& line)
{
    const QList<QPointF>& p = current.points;
    const int n = int(p.size());
    if (k == 0) {
        penAt = p[0];
        line.append(penAt);
        return;
    }
    if (n == 2) {
        // A tap or a two-point stroke still leaves a visible mark.
        penAt = p[1] + QPointF(1, 1);
        line.append(penAt);
        return;
    }
    if (linesOnly) {
        penAt = p[k];
        line.append(penAt);
        return;
    }
    if (k <= n - 3) {
        const QPointF to = (p[k] + p[k + 1]) / 2;
        appendQuad(line, penAt, p[k], to, resolution);
        penAt = to;
    } else if (k == n - 2) {
        appendQuad(line, penAt, p[k], p[n - 1], resolution);
        penAt = p[n - 1];
    }
    // k == n - 1: the pen is already on the last point.
}

bool DrawItem::Canvas::paintLine(const QPolygonF& line)
{
    if (top.image.isNull()) {
        top.image = blank();
        if (top.image.isNull())
            return false;
    }
    const bool eraser = top.kind == Kind::Eraser;
    // Eraser ink only needs coverage; its colour never shows.
    const QRgb colour = eraser ? 0xff000000u : (0xff000000u | current.color);
    QPolygonF pixels(line);
    for (QPointF& p : pixels)
        p *= resolution;
    const QRect painted = StrokeRaster::paint(top.image, pixels, current.thickness * resolution, colour);
    if (!painted.isEmpty()) {
        top.dirty += painted;
        if (top.dirty.rectCount() > kMaxDirtyRects)
            top.dirty = top.dirty.boundingRect();
    }

    if (eraser && eraseMarge) {
        // Round ends and joins at every width: a sharp turn of a thin pen shows a bevel too.
        const QPen pen(QColor(Qt::black), current.thickness, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        eraseMarge(line, pen);
    }
    return true;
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

void DrawItem::Canvas::applyLayer(QImage& target, const Layer& layer)
{
    if (layer.image.isNull() || layer.kind == Kind::None || layer.dirty.isEmpty())
        return;
    QPainter painter(&target);
    if (layer.kind == Kind::Eraser) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    } else {
        painter.setOpacity(kPenOpacity);
    }
    for (const QRect& rect : layer.dirty)
        painter.drawImage(rect.topLeft(), layer.image, rect);
}

void DrawItem::Canvas::pushLayer()
{
    // The top picture is reused for the new layer.
    QImage image = foldTop();
    top.image = std::move(image);
}

QImage DrawItem::Canvas::foldTop()
{
    // Lower layers are never painted again, so folding them changes nothing on screen
    // and keeps memory at two pictures however often pen and eraser alternate.
    if (!top.image.isNull() && !top.dirty.isEmpty()) {
        if (base.isNull())
            base = blank();
        if (!base.isNull())
            applyLayer(base, top);
        // Cleared where it was painted, the picture is transparent again.
        QPainter painter(&top.image);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& rect : std::as_const(top.dirty))
            painter.fillRect(rect, Qt::transparent);
    }
    QImage image = std::move(top.image);
    top = Layer{};
    ++layerCount;
    return image;
}

QImage DrawItem::composeSurface() const
{
    if (!m_container)
        return {};
    const_cast<DrawItem*>(this)->settle();
    return m_canvas->compose();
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
