// A first synchronisation replays every stroke of the lesson at once. This measures that
// replay: 5,000 strokes of 40 points spread over eight boards of 1280 x 720, each stroke
// drawn on its board and on the board's thumbnail as the stroke handlers do, one in twenty
// an eraser (they fall on boards 4 and 8), and every layer's picture composed once at the
// end as the screen reads it.
//
// BM_FirstSync draws as the replay does, each layer on the drawing pool, until every board
// and thumbnail shows its strokes (its time); its counter onScreen_ms is the time until the
// board on screen shows them (the argument: that board's number, 4 holds erasers), and
// threads the most threads the process had meanwhile. Run it on the CPUs a student's
// tablet has, e.g. taskset -c 0-3.
// BM_FirstSyncOneThread draws the boards and thumbnails with drawStart, one stroke after
// the other on one thread; its anchor draws the same strokes with QPainter on one thread,
// each straight into its picture (the points read beforehand, outside the time).

#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"

#include "../BenchRatio.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kBoards = 8;
constexpr int kStrokes = 5000;
constexpr int kPoints = 40;
constexpr qreal kBoardWidth = 1280;
constexpr qreal kBoardHeight = 720;
// A thumbnail is 160 x 90 pixels: 1280 and 720 times 0.125.
constexpr qreal kThumbResolution = 0.125;

struct Stroke {
    QVariantList points;
    quint32 color;
    qreal thickness;
};

std::vector<Stroke> makeStrokes()
{
    // The seed is fixed, so each call returns the same strokes and all benchmarks here draw the
    // same picture.
    quint32 seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        // The low eight bits are dropped because in a generator modulo 2^32 they repeat after a
        // short period. The result lies in 0 to range - 1.
        return int((seed >> 8) % quint32(range));
    };
    std::vector<Stroke> strokes;
    strokes.reserve(kStrokes);
    for (int s = 0; s < kStrokes; ++s) {
        qreal x = 40 + next(1200);
        qreal y = 40 + next(640);
        QVariantList points;
        for (int k = 0; k < kPoints; ++k) {
            // Each point moves at most 10 units along each axis from the one before, and qBound
            // keeps the walk on the board.
            x = qBound<qreal>(0, x + next(21) - 10, kBoardWidth);
            y = qBound<qreal>(0, y + next(21) - 10, kBoardHeight);
            points.append(QVariantMap{{"x", x}, {"y", y}});
        }
        // Strokes 19, 39, 59 and so on. As boards are dealt by s % 8, 19 gives index 3 and 39
        // gives index 7, and the pattern repeats from there.
        const bool eraser = s % 20 == 19;
        // The shift by 0, 8 or 16 bits gives red, green and blue in turn. None of them equals
        // 0x003300, by which the anchor recognises an eraser.
        strokes.push_back({points, eraser ? 0x003300u : 0xFF0000u >> (8 * (s % 3)),
                           eraser ? 32.0 : (s % 2 ? 4.0 : 2.0)});
    }
    return strokes;
}

// The process's threads now, from /proc.
int threadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// item holds plain pointers to the two layers. It is declared last and so destroyed first, and
// moving a Board leaves the layers at their heap addresses, so the pointers stay valid while the
// vector grows.
struct Board {
    std::unique_ptr<DrawLayer> layer;
    std::unique_ptr<DrawLayer> marge;
    std::unique_ptr<DrawItem> item;
};

// Boards and thumbnails have the same logical size and differ only in resolution, so both take the
// same stroke coordinates.
Board makeBoard(qreal resolution)
{
    Board b;
    b.layer = std::make_unique<DrawLayer>(kBoardWidth, kBoardHeight, resolution);
    b.marge = std::make_unique<DrawLayer>(kBoardWidth, kBoardHeight, resolution);
    b.item = std::make_unique<DrawItem>(b.layer.get(), QStringLiteral("#black"));
    b.item->setMargeImage(b.marge.get());
    return b;
}

void replay(benchmark::State& state, bool withThumbnails)
{
    const std::vector<Stroke> strokes = makeStrokes();
    for (auto _ : state) {
        // Creating the layers is kept out of the measured time.
        state.PauseTiming();
        std::vector<Board> boards;
        std::vector<Board> thumbs;
        for (int n = 0; n < kBoards; ++n) {
            boards.push_back(makeBoard(1.0));
            if (withThumbnails)
                thumbs.push_back(makeBoard(kThumbResolution));
        }
        state.ResumeTiming();

        for (int s = 0; s < kStrokes; ++s) {
            const Stroke& stroke = strokes[size_t(s)];
            // Strokes are dealt out in turn, 5000 / 8 = 625 to a board.
            const int n = s % kBoards;
            boards[size_t(n)].item->drawStart(stroke.points, stroke.color, stroke.thickness, 8, 0);
            if (withThumbnails)
                thumbs[size_t(n)].item->drawStart(stroke.points, stroke.color, stroke.thickness,
                                                   8, 0);
        }
        // Reading the image is part of the timed work, since the picture is composed when it is
        // asked for. Without thumbnails the second loop has nothing to do.
        for (const Board& b : boards)
            benchmark::DoNotOptimize(b.layer->image().constBits());
        for (const Board& b : thumbs)
            benchmark::DoNotOptimize(b.layer->image().constBits());

        // Clearing the vectors here keeps the destructors out of the time; left to the end of the
        // loop body they would run with the clock on.
        state.PauseTiming();
        boards.clear();
        thumbs.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStrokes);
}

void BM_FirstSync(benchmark::State& state)
{
    const std::vector<Stroke> strokes = makeStrokes();
    const int active = int(state.range(0)) - 1;
    double onScreenMs = 0;
    int threads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Board> boards;
        std::vector<Board> thumbs;
        for (int n = 0; n < kBoards; ++n) {
            boards.push_back(makeBoard(1.0));
            thumbs.push_back(makeBoard(kThumbResolution));
        }
        std::vector<QList<DrawItem::StrokeArgs>> batches(kBoards);
        for (int s = 0; s < kStrokes; ++s) {
            const Stroke& stroke = strokes[size_t(s)];
            batches[size_t(s % kBoards)].append({stroke.points, stroke.color, stroke.thickness, 8});
        }
        qint64 shownAt = -1;
        QElapsedTimer timer;
        state.ResumeTiming();

        timer.start();
        QObject::connect(boards[size_t(active)].layer.get(), &DrawLayer::changed, [&] {
            if (shownAt < 0)
                shownAt = timer.nsecsElapsed();
        });
        // The board on screen first, then the others, then the thumbnails.
        boards[size_t(active)].item->drawAtOnceInBackground(batches[size_t(active)]);
        for (int n = 0; n < kBoards; ++n)
            if (n != active)
                boards[size_t(n)].item->drawAtOnceInBackground(batches[size_t(n)]);
        for (int n = 0; n < kBoards; ++n)
            thumbs[size_t(n)].item->drawAtOnceInBackground(batches[size_t(n)]);
        const auto busy = [&] {
            for (const Board& b : boards)
                if (b.item->isDraw())
                    return true;
            for (const Board& b : thumbs)
                if (b.item->isDraw())
                    return true;
            return false;
        };
        threads = std::max(threads, threadCount());
        while (busy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            threads = std::max(threads, threadCount());
        }
        for (const Board& b : boards)
            benchmark::DoNotOptimize(b.layer->image().constBits());
        for (const Board& b : thumbs)
            benchmark::DoNotOptimize(b.layer->image().constBits());
        onScreenMs += shownAt / 1e6;

        state.PauseTiming();
        boards.clear();
        thumbs.clear();
        state.ResumeTiming();
    }
    state.counters["onScreen_ms"] = benchmark::Counter(onScreenMs / double(state.iterations()));
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * kStrokes);
}

// The same strokes as plain antialiased polylines with the same pens, on one thread.
void BM_FirstSyncOneThread_Anchor(benchmark::State& state)
{
    const std::vector<Stroke> strokes = makeStrokes();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<QImage> images;
        std::vector<QImage> thumbImages;
        for (int n = 0; n < kBoards; ++n) {
            images.emplace_back(int(kBoardWidth), int(kBoardHeight), QImage::Format_ARGB32_Premultiplied);
            images.back().fill(Qt::transparent);
            thumbImages.emplace_back(int(kBoardWidth * kThumbResolution), int(kBoardHeight * kThumbResolution),
                                     QImage::Format_ARGB32_Premultiplied);
            thumbImages.back().fill(Qt::transparent);
        }
        std::vector<QPolygonF> lines;
        for (const Stroke& stroke : strokes) {
            QPolygonF line;
            for (const QVariant& p : stroke.points) {
                const QVariantMap m = p.toMap();
                line.append(QPointF(m.value("x").toDouble(), m.value("y").toDouble()));
            }
            lines.push_back(line);
        }
        state.ResumeTiming();
        for (int s = 0; s < kStrokes; ++s) {
            const Stroke& stroke = strokes[size_t(s)];
            const bool eraser = stroke.color == 0x003300u;
            const QPen pen(eraser ? QColor(Qt::black) : QColor::fromRgb(QRgb(stroke.color)), stroke.thickness,
                           Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            for (QImage* image : {&images[size_t(s % kBoards)], &thumbImages[size_t(s % kBoards)]}) {
                QPainter painter(image);
                painter.setRenderHint(QPainter::Antialiasing);
                if (eraser)
                    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                painter.setPen(pen);
                if (image->width() < int(kBoardWidth))
                    painter.scale(kThumbResolution, kThumbResolution);
                painter.drawPolyline(lines[size_t(s)]);
            }
        }
        for (const QImage& image : images)
            benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kStrokes);
}

void BM_FirstSyncOneThreadBoards(benchmark::State& state)
{
    replay(state, false);
}

void BM_FirstSyncOneThread(benchmark::State& state)
{
    replay(state, true);
}

} // namespace

BENCHMARK(BM_FirstSync)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSyncOneThreadBoards)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSyncOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstSyncOneThread_Anchor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Has to be set before the application object is created, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return bench::runWithRatios(argc, argv);
}
