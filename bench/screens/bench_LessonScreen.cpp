// The live lesson screen on the software renderer, offscreen, at the design size.
//
// BM_BoardSwitch: the lecturer switches the board shown large between two boards that
// each hold N strokes (the argument); one iteration is the switch and the next rendered
// frame. A board keeps its ink as a picture, so the time should not grow with N.
// BM_FrameOnly is the same frame without a switch, the floor under it.
// BM_PushToFirstFrame: from the push of the lesson screen to its first rendered frame.
// BM_ModeChange: a screen mode change (argument: 1 video, 2 boards full screen) and the
// return to normal, each rendered frame by frame while its step timers run; the counters
// give the longest frame and the frames per second held during the animation (60 is the
// goal: no frame longer than 16.7 ms).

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

void BM_PushToFirstFrame(benchmark::State& state)
{
    Screen& s = screen();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        s.push();
        s.frame();
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        s.pop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PushToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ModeChange(benchmark::State& state)
{
    Screen& s = screen();
    LessonViewController* c = s.push();
    drawStrokes(BoardItem::layerOf(c->control(QStringLiteral("activeDraw1"))), 2000, 7u);
    s.frame();
    const int full = int(state.range(0));
    qint64 frames = 0;
    qint64 longest = 0;
    qint64 total = 0;
    // One change: frames until its steps have run and the layout has settled.
    const auto animate = [&](int mode) {
        c->setScreenMode(mode);
        c->changeScreenMode(mode);
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 20 || c->modeChanger()->runningVideoSteps() > 0) {
            QElapsedTimer t;
            t.start();
            QCoreApplication::processEvents();
            s.frame();
            const qint64 ns = t.nsecsElapsed();
            longest = std::max(longest, ns);
            total += ns;
            ++frames;
        }
    };
    for (auto _ : state) {
        animate(full);
        animate(0);
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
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
