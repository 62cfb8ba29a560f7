// A first synchronisation replays every stroke of the lesson at once. This measures that
// replay: 5,000 strokes of 40 points spread over eight boards of 1280 x 720, each stroke
// drawn on its board and on the board's thumbnail as the stroke handlers do, one in twenty
// an eraser, and every layer's picture composed once at the end as the screen reads it.

#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"

#include <benchmark/benchmark.h>

#include <QVariantMap>

#include <memory>
#include <vector>

namespace {

constexpr int kBoards = 8;
constexpr int kStrokes = 5000;
constexpr int kPoints = 40;
constexpr qreal kBoardWidth = 1280;
constexpr qreal kBoardHeight = 720;
constexpr qreal kThumbResolution = 0.125;

struct Stroke {
    QVariantList points;
    quint32 color;
    qreal thickness;
};

std::vector<Stroke> makeStrokes()
{
    quint32 seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    std::vector<Stroke> strokes;
    strokes.reserve(kStrokes);
    for (int s = 0; s < kStrokes; ++s) {
        qreal x = 40 + next(1200);
        qreal y = 40 + next(640);
        QVariantList points;
        for (int k = 0; k < kPoints; ++k) {
            x = qBound<qreal>(0, x + next(21) - 10, kBoardWidth);
            y = qBound<qreal>(0, y + next(21) - 10, kBoardHeight);
            points.append(QVariantMap{{"x", x}, {"y", y}});
        }
        const bool eraser = s % 20 == 19;
        strokes.push_back({points, eraser ? 0x003300u : 0xFF0000u >> (8 * (s % 3)),
                           eraser ? 32.0 : (s % 2 ? 4.0 : 2.0)});
    }
    return strokes;
}

struct Board {
    std::unique_ptr<DrawLayer> layer;
    std::unique_ptr<DrawLayer> marge;
    std::unique_ptr<DrawItem> item;
};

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
            const int n = s % kBoards;
            boards[size_t(n)].item->drawStart(stroke.points, stroke.color, stroke.thickness, 8, 0);
            if (withThumbnails)
                thumbs[size_t(n)].item->drawStart(stroke.points, stroke.color, stroke.thickness,
                                                   8, 0);
        }
        for (const Board& b : boards)
            benchmark::DoNotOptimize(b.layer->image().constBits());
        for (const Board& b : thumbs)
            benchmark::DoNotOptimize(b.layer->image().constBits());

        state.PauseTiming();
        boards.clear();
        thumbs.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStrokes);
}

void BM_FirstSyncBoards(benchmark::State& state)
{
    replay(state, false);
}

void BM_FirstSyncBoardsAndThumbnails(benchmark::State& state)
{
    replay(state, true);
}

} // namespace

BENCHMARK(BM_FirstSyncBoards)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSyncBoardsAndThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
