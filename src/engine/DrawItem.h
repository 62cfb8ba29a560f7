#pragma once

#include "platform/time/Scheduler.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <utility>

class DrawLayer;
class DrawPointer;
class QPolygonF;

// Draws whiteboard strokes into one stroke layer of a screen, either at once or animated
// at the pace of the lecturer's writing with the pointer following, and merges each
// finished animated stroke into the layer's merge picture.
//
// The drawing surface is a stack of layers; a stroke in the board's own colour is an
// eraser and goes on a layer of its own kind that removes what lies beneath it. Pen layers
// show at half opacity as a whole, so crossing strokes of one layer do not darken. Only the
// top layer is ever painted, so the layers under it are kept folded into one picture.
//
// The screen stacks the merge picture directly under the stroke layer. An eraser stroke
// also removes ink already merged into that picture; it never touches the board picture or
// the background, which are other controls.
class DrawItem : public QObject
{
    Q_OBJECT

public:
    // Points are records with numeric "x" and "y" (container units), oldest first.
    DrawItem(DrawLayer* container, const QString& boardKey, DrawPointer* pointer = nullptr,
             bool linesOnly = false, QObject* parent = nullptr);
    ~DrawItem() override;

    DrawLayer* container() const;
    QString boardKey() const { return m_boardKey; }
    DrawPointer* pointer() const;
    bool linesOnly() const { return m_linesOnly; }

    DrawLayer* margeImage() const;
    void setMargeImage(DrawLayer* picture);

    // Starts the stroke now, or queues it while a stroke is being animated. A drawing time
    // of 0 draws it whole at once without merging it. A backlog longer than 64 strokes is
    // caught up at once: the running stroke completes and the waiting ones are drawn whole.
    void drawStart(const QVariantList& points, quint32 color, qreal thickness, int ink,
                   int drawingTime);
    // One stroke for drawAtOnceInBackground: the arguments of drawStart without the time.
    struct StrokeArgs {
        QVariantList points;
        quint32 color = 0;
        qreal thickness = 0;
        int ink = 0;
    };
    // Draws the strokes as drawStart with a drawing time of 0 would draw them one after the
    // other, pixel for pixel, but on a thread of the drawing pool: the surface shows the
    // result when all are drawn (the layer says it changed then), with the signals of each
    // stroke. Meanwhile isDraw() is true, and any other call that touches the surface first
    // waits for the drawing to end. A drawer that is busy animating queues them instead.
    void drawAtOnceInBackground(QList<StrokeArgs> strokes);
    // Waits for background drawing to end and shows its result now.
    void settle();

    // Finishes the running stroke at the next tick and every queued one in one tick each.
    void drawAllData();
    // True while a stroke is being animated or strokes wait.
    bool isDraw() const;
    // Stops drawing and drops what waits; what is drawn stays, unmerged.
    void drawBreak();
    // Empties the surface down to one fresh layer. Waiting strokes are kept; the rest of
    // a stroke being drawn goes nowhere.
    void removeAll();
    // The board's erase: drops the strokes still waiting (so none appears after the
    // erase), empties the surface and clears the merge picture.
    void erase();

    // The ink of the surface at one moment (its layers, shared until either side paints
    // again), to be put back by restore(): a replay that reaches a kept moment goes on from
    // there instead of drawing everything before it again.
    struct Canvas;
    class Snapshot
    {
    public:
        bool isNull() const { return !m_state; }
        // Its pictures as {key, bytes}: a picture shared between snapshots, or packed from
        // one that was, has one key; packed pictures count their packed bytes.
        QList<std::pair<qint64, qint64>> pictures() const;
        // The same ink with its pictures compressed (ink is mostly transparent, so it packs
        // many times smaller); restore() unpacks it, unpacked() does so once for reuse.
        Snapshot packed() const;
        Snapshot unpacked() const;
        bool isPacked() const;
        // Identifies the state it holds: equal for copies of one snapshot.
        const void* identity() const { return m_state.get(); }

    private:
        friend class DrawItem;
        struct Packed;
        std::shared_ptr<const Canvas> m_state;
        std::shared_ptr<const Packed> m_packed;
    };
    // Waits for background drawing and takes the surface's ink as it stands (a stroke being
    // animated counts as far as it got).
    Snapshot snapshot();
    // Drops what waits and shows the ink of the snapshot; a null one empties the surface.
    // The merge picture is not touched.
    void restore(const Snapshot& snapshot);

    // The surface as the screen shows it (the container's image).
    QImage surfaceImage() const;
    int layerCount() const;
    bool isDrawingInBackground() const { return bool(m_job); }
    int queuedCount() const { return int(m_queue.size()); }
    bool isDrawingAll() const { return m_drawAll; }

signals:
    // After each step of the current stroke: points reached so far of its total.
    void stepped(int reached, int total);
    // When a stroke is complete; merged when it went into the merge picture.
    void strokeCompleted(bool merged);

private:
    void jobFinished(quint64 serial);

    struct Stroke {
        QList<QPointF> points;
        quint32 color = 0;
        qreal thickness = 0;
        int ink = 0;
        int drawingTime = 0;
    };
    struct Job;

    static Stroke makeStroke(const QVariantList& points, quint32 color, qreal thickness,
                             int ink, int drawingTime);

    void begin(Stroke stroke);
    void drawWhole();
    void startAnimated();
    void tick();
    void step();
    void completeStroke();
    void startQueued();
    void catchUp();
    void reach(int count);
    void movePointer(const QPointF& point);
    void merge();
    QImage composeSurface() const;
    void drawStroke(Stroke stroke);
    void drawBatch(QList<Stroke> batch);
    void startJob(QList<Stroke> strokes);
    void installEraseMarge();
    void applyJob();

    void startTimer(qint64 delayMs);
    void stopTimer();
    bool timerRunning() const;

    QPointer<DrawLayer> m_container;
    QString m_boardKey;
    QPointer<DrawPointer> m_pointer;
    bool m_linesOnly = false;
    QPointer<DrawLayer> m_marge;

    QList<Stroke> m_queue;

    int m_stepsPerTick = 10;
    bool m_animated = false;
    bool m_done = true;
    qint64 m_stepDelay = 0;

    // The layers and the stroke being drawn; a background job holds it while it draws.
    std::unique_ptr<Canvas> m_canvas;
    std::unique_ptr<Job> m_job;
    // Batches handed over and drawAllData calls (nullopt) while a job draws, in order.
    QList<std::optional<QList<Stroke>>> m_afterJob;

    platform::TimerId m_timer = 0;
    bool m_drawAll = false;
    bool m_instant = false; // backlog catch-up: queued strokes count as instant
    bool m_inStep = false;
};
