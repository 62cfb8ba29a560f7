// The chapter list of a ten-hour recorded lesson (devserver/LongLesson.h at 600 minutes:
// 12,000 strokes of 40 points on eight boards, never erased, so that a tile replays up to
// 1,500; 5,000 chat lines; 601 tiles; a lecture log of 10 MB, under the 16 MB the app reads
// of a served text) on the real lesson screen in
// an offscreen window on the software renderer, against the sample service (devserver
// --long-lesson --long-lesson-minutes 600 --long-lesson-strokes 12000) and its video by RTMP from nginx-rtmp (made by
// tools/devserver/recorded-video at 160x90, 5 frames a second: some minutes before the first
// benchmark). Goals: no block of the UI thread above 50 ms, neither while the list builds
// nor while every tile is scrolled past, and at most 300 MB resident at the peak.
//
// Run from the build dir, with nginx and ffmpeg installed (scripts/setup); it finds the
// sources and the devserver of its own build (SORVANTI_SOURCE_DIR, SORVANTI_DEVSERVER
// override them):
//   bench/bench_ChapterListLong
// The benchmarks are steps of one session and run in their order (each once, no filter):
//   BM_Open         the lesson opened and played for 3 s
//   BM_Build        the chapter list opened by its button and built, until the tiles in
//                   sight show their ink
//   BM_ScrollAll    the strip scrolled from the first tile to the last at 64 px a frame, as
//                   a flick moves it, then held until the last tiles show their ink
// Counters: longestBlockMs (the longest time the UI thread gave no turn to a 1 ms timer),
// rssMB (VmRSS after the step), peakMB (VmHWM since the chapter list was opened: the peak
// is reset before BM_Build), tiles, and for the build buildMs (the button's click to the
// list built).

#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/chapters/GrpAnalysis.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"

#include "engine/DrawLayer.h"
#include "platform/media/VideoSurface.h"
#include "platform/store/LocalStore.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "shell/views/ViewHelper.h"
#include "support/RecordedVideo.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

constexpr int kMinutes = 600;
constexpr int kStrokes = 12000;

// A field of /proc/self/status in MB.
double statusMB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return -1;
}

// Starts VmHWM again from the resident memory of now.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

void click(QQuickItem* target)
{
    const QPointF centre(target->width() / 2, target->height() / 2);
    QTest::mouseClick(target->window(), Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
}

// The longest time the UI thread gives a 1 ms timer no turn: how long it was blocked.
class BlockProbe
{
public:
    BlockProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6);
            m_since.restart();
        });
        m_since.start();
        m_timer.start();
    }
    double longestMs() const { return std::max(m_longest, double(m_since.nsecsElapsed()) / 1e6); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longest = 0;
};

struct Session {
    QTemporaryDir dir;
    RecordedVideo video;
    std::unique_ptr<platform::AppWindow> window;
    LessonViewController* lesson = nullptr;
    QString error;

    Session()
    {
        if (!video.startLongLesson(dir.filePath(QStringLiteral("served")), QStringLiteral("160x90"), 5, kMinutes, kStrokes)) {
            error = QStringLiteral("sample service or video: ") + video.error;
            return;
        }
        Const::loadSettings({QStringLiteral("--service-root=") + video.server->url()});
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        platform::LocalStore::setFolder(dir.filePath(QStringLiteral("stores")));
        LoginInfo session;
        session.setLoginId(QStringLiteral("student01"));
        SystemParams::setLoginInfo(session);
        SystemParams::setSessionUrl(video.server->url(QStringLiteral("app/status")));
        window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(window.get());
        LessonViewController::registerView();
        window->show();
        if (!QTest::qWaitForWindowExposed(window->window()))
            error = QStringLiteral("the window was not shown");
    }
    ~Session()
    {
        ViewHelper::uninstall();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool settled() const
    {
        return waitFor([this] {
            return !lesson->playback()->seekFlg() && lesson->playback()->streamPlayFlg()
                && lesson->playback()->pair() == OnDemandPlayback::Pair::Normal;
        }, 120000);
    }
    bool open()
    {
        ViewHelper::gotoNextView(LessonViewController::KIND,
                                 QVariantMap{{QStringLiteral("playMode"), QStringLiteral("#od")},
                                             {QStringLiteral("classID"), QStringLiteral("od%1").arg(kMinutes)}},
                                 {}, platform::Transition::immediate());
        lesson = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        if (!lesson || !settled()) {
            error = QStringLiteral("the lesson did not open");
            return false;
        }
        return true;
    }
    QQuickItem* listView() const
    {
        auto* loader = qobject_cast<QQuickItem*>(lesson->control(QStringLiteral("analysisLoader")));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }
    // Every tile in sight shows its picture and its ink as the tile holds them.
    bool tilesInSightDrawn() const
    {
        AnalysisLstViewController* list = lesson->analysisController();
        QQuickItem* view = listView();
        if (!list || !view)
            return false;
        auto* scroller = platform::Controls::item(view, QStringLiteral("analysisScroller"));
        const qreal x = scroller->property("contentX").toReal();
        const int first = int(x / AnalysisLstViewController::TileStep) + 1;
        const int last = std::min(list->grpAnalysisCount(),
                                  int((x + scroller->width()) / AnalysisLstViewController::TileStep) + 1);
        for (int n = first; n <= last; ++n) {
            GrpAnalysis* tile = list->grpAnalysis(n);
            if (!platform::Controls::item(view, QStringLiteral("cap%1").arg(n)) || !tile || !tile->inkReady())
                return false;
        }
        return true;
    }
};

std::unique_ptr<Session> g_session;

Session& session()
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    return *g_session;
}

bool ready(benchmark::State& state)
{
    if (!session().error.isEmpty()) {
        state.SkipWithError(qPrintable(session().error));
        return false;
    }
    return true;
}

void BM_Open(benchmark::State& state)
{
    if (!ready(state))
        return;
    Session& s = session();
    for (auto _ : state) {
        if (!s.open())
            break;
        QTest::qWait(3000);
    }
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    state.counters["rssMB"] = statusMB("VmRSS");
}
BENCHMARK(BM_Open)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Build(benchmark::State& state)
{
    if (!ready(state) || !session().lesson)
        return;
    Session& s = session();
    LessonViewController* c = s.lesson;
    double longest = 0;
    double buildMs = 0;
    for (auto _ : state) {
        resetPeak();
        QElapsedTimer t;
        const BlockProbe probe;
        t.start();
        click(platform::Controls::item(c->view(), QStringLiteral("btnAnalysis")));
        AnalysisLstViewController* list = c->analysisController();
        if (!list || !waitFor([list] { return list->built(); }, 120000)) {
            state.SkipWithError("the chapter list was not built");
            return;
        }
        buildMs = double(t.nsecsElapsed()) / 1e6;
        if (!waitFor([&s] { return s.tilesInSightDrawn(); }, 60000)) {
            state.SkipWithError("the tiles in sight did not show their ink");
            return;
        }
        longest = probe.longestMs();
        state.counters["tiles"] = list->grpAnalysisCount();
    }
    state.counters["buildMs"] = buildMs;
    state.counters["longestBlockMs"] = longest;
    state.counters["rssMB"] = statusMB("VmRSS");
    state.counters["peakMB"] = statusMB("VmHWM");
}
BENCHMARK(BM_Build)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ScrollAll(benchmark::State& state)
{
    if (!ready(state) || !session().lesson || !session().listView())
        return;
    Session& s = session();
    QQuickItem* scroller = platform::Controls::item(s.listView(), QStringLiteral("analysisScroller"));
    double longest = 0;
    for (auto _ : state) {
        const BlockProbe probe;
        const qreal end = scroller->property("contentWidth").toReal() - scroller->width();
        for (qreal x = 0; x < end; x += 64) {
            scroller->setProperty("contentX", x);
            QTest::qWait(16);
        }
        scroller->setProperty("contentX", end);
        if (!waitFor([&s] { return s.tilesInSightDrawn(); }, 60000)) {
            state.SkipWithError("the last tiles did not show their ink");
            return;
        }
        longest = probe.longestMs();
    }
    state.counters["longestBlockMs"] = longest;
    state.counters["rssMB"] = statusMB("VmRSS");
    state.counters["peakMB"] = statusMB("VmHWM");
}
BENCHMARK(BM_ScrollAll)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("SORVANTI_SOURCE_DIR"))
        qputenv("SORVANTI_SOURCE_DIR", SORVANTI_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("SORVANTI_DEVSERVER"))
        qputenv("SORVANTI_DEVSERVER", SORVANTI_DEVSERVER_DEFAULT);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_session.reset();
    benchmark::Shutdown();
    return 0;
}
