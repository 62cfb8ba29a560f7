// The live lesson screen on the software renderer, offscreen, at the design size.
//
// BM_BoardSwitch: the lecturer switches the board shown large between two boards that
// each hold N strokes (the argument); one iteration is the switch and the next rendered
// frame. A board keeps its ink as a picture, so the time should not grow with N.
// BM_FrameOnly is the same frame without a switch, the floor under it.
// (The push of the lesson screen to its first frames, with the slide over the menu screen
// and the wait pop-up as the app shows them, is bench/menus/bench_LessonPush.cpp.)
// BM_ModeChange: a screen mode change (argument: 1 video, 2 boards full screen) and the
// return to normal, each rendered frame by frame from the trigger to the last frame in which
// the video or the board moved; the counters give animation_ms (trigger to last moved frame,
// both changes), the frames and the longest frame of the animation and the frames per second
// it held (60 is the goal: no frame longer than 16.7 ms).

#include "screens/layout/ScreenModeChanger.h"
#include "screens/lesson/LessonViewController.h"

#include "engine/BoardItem.h"
#include "engine/DrawItem.h"
#include "engine/DrawLayer.h"
#include "engine/LessonViewInfo.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Navigator.h"
#include "shell/core/Const.h"
#include "shell/views/ViewHelper.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <memory>

namespace {

constexpr int kPoints = 20;

struct Screen {
    Screen()
    {
        // Nothing answers on this port: the screen stays as it was pushed, which is all
        // the frames below need.
        Const::loadSettings({QStringLiteral("--service-root=http://127.0.0.1:9/")});
        window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(window.get());
        LessonViewController::registerView();
        window->show();
    }
    ~Screen()
    {
        ViewHelper::uninstall();
        window.reset();
    }

    LessonViewController* push()
    {
        ViewHelper::gotoNextView(LessonViewController::KIND,
                                 QVariantMap{{QStringLiteral("playMode"), QStringLiteral("#live")},
                                             {QStringLiteral("classID"), QStringLiteral("live01")}},
                                 {}, platform::Transition::immediate());
        auto* c = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        // Seen as the student sees it once the lesson runs.
        ViewHelper::hideWaitView();
        c->view()->setOpacity(1);
        return c;
    }
    void pop()
    {
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void frame() { window->window()->grabWindow(); }

    std::unique_ptr<platform::AppWindow> window;
};

// Made on first use and gone before the application object is: a screen of Qt Quick items
// outliving it crashes the exit.
std::unique_ptr<Screen> g_screen;

Screen& screen()
{
    if (!g_screen)
        g_screen = std::make_unique<Screen>();
    return *g_screen;
}

void drawStrokes(DrawLayer* layer, int count, quint32 seed)
{
    DrawItem item(layer, QStringLiteral("#white"));
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    for (int s = 0; s < count; ++s) {
        qreal x = 20 + next(760);
        qreal y = 20 + next(560);
        QVariantList points;
        for (int k = 0; k < kPoints; ++k) {
            x = qBound<qreal>(0, x + next(21) - 10, 800);
            y = qBound<qreal>(0, y + next(21) - 10, 600);
            points.append(QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}});
        }
        item.drawStart(points, 0xff0000u >> (8 * (s % 3)), s % 2 ? 4 : 2, 8, 0);
    }
    item.drawAllData();
}

void BM_BoardSwitch(benchmark::State& state)
{
    Screen& s = screen();
    LessonViewController* c = s.push();
    for (int board : {1, 2})
        drawStrokes(BoardItem::layerOf(c->control(QStringLiteral("activeDraw%1").arg(board))), int(state.range(0)),
                    quint32(board));
    c->setActiveWb(1);
    s.frame();
    c->setActiveWb(2);
    s.frame();
    int board = 1;
    for (auto _ : state) {
        c->setActiveWb(board);
        s.frame();
        board = 3 - board;
    }
    state.counters["strokes"] = double(state.range(0));
    s.pop();
}
BENCHMARK(BM_BoardSwitch)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

void BM_FrameOnly(benchmark::State& state)
{
    Screen& s = screen();
    s.push();
    s.frame();
    for (auto _ : state)
        s.frame();
    s.pop();
}
BENCHMARK(BM_FrameOnly)->Unit(benchmark::kMillisecond);

void BM_ModeChange(benchmark::State& state)
{
    Screen& s = screen();
    LessonViewController* c = s.push();
    drawStrokes(BoardItem::layerOf(c->control(QStringLiteral("activeDraw1"))), 2000, 7u);
    s.frame();
    const int full = int(state.range(0));
    // What the change moves: the video, the board area and the board on it.
    QList<QQuickItem*> moving;
    for (const char* id : {"grpVideoWrapper", "areaActive", "activeImg", "activeDraw1"})
        if (auto* item = qobject_cast<QQuickItem*>(c->control(QString::fromLatin1(id))))
            moving.append(item);
    const auto geometry = [&] {
        QList<QRectF> out;
        for (QQuickItem* item : std::as_const(moving))
            out.append(QRectF(item->mapToScene(QPointF(0, 0)), item->size() * item->scale()));
        return out;
    };
    qint64 frames = 0;
    qint64 longest = 0;
    qint64 total = 0;
    qint64 animationNs = 0;
    // One change: rendered frame by frame from the trigger to the last frame in which
    // something moved; it is over once the steps have run and nothing moved for 50 ms.
    const auto animate = [&](int mode) {
        QList<QRectF> last = geometry();
        QElapsedTimer since;
        since.start();
        c->setScreenMode(mode);
        c->changeScreenMode(mode);
        qint64 lastMove = 0;
        qint64 movingFrames = 0;
        qint64 movingNs = 0;
        qint64 movingLongest = 0;
        while (c->modeChanger()->runningVideoSteps() > 0 || since.nsecsElapsed() - lastMove < 50'000'000) {
            QElapsedTimer t;
            t.start();
            QCoreApplication::processEvents();
            s.frame();
            const qint64 ns = t.nsecsElapsed();
            movingLongest = std::max(movingLongest, ns);
            movingNs += ns;
            ++movingFrames;
            const QList<QRectF> now = geometry();
            if (now != last) {
                last = now;
                lastMove = since.nsecsElapsed();
                // The frames up to this one are the animation's.
                frames += movingFrames;
                total += movingNs;
                longest = std::max(longest, movingLongest);
                movingFrames = 0;
                movingNs = 0;
                movingLongest = 0;
            }
            if (since.elapsed() > 5000)
                break;
        }
        animationNs += lastMove;
    };
    for (auto _ : state) {
        animate(full);
        animate(0);
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    state.counters["animation_ms"] =
        benchmark::Counter(double(animationNs) / 1e6, benchmark::Counter::kAvgIterations);
    state.counters["longest_frame_ms"] = double(longest) / 1e6;
    state.counters["fps_held"] = frames > 0 ? 1e9 / (double(total) / double(frames)) : 0;
    s.pop();
}
BENCHMARK(BM_ModeChange)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_screen.reset();
    benchmark::Shutdown();
    return 0;
}
