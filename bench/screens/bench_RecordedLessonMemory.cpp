// The app's resident memory with the two-hour recorded lesson open (devserver/LongLesson.h:
// 5,000 strokes on eight boards, 1,000 chat lines): the real lesson screen in an offscreen
// window on the software renderer, the lesson's setup, lecture log and board pictures from
// the sample service (devserver --long-lesson) and its video by RTMP from nginx-rtmp (made
// by tools/devserver/recorded-video at the live lesson's 640x360, 25 frames a second: some
// minutes before the first benchmark). The goal is at most 250 MB resident, the peak
// included.
//
// Run from the build dir, with nginx and ffmpeg installed (scripts/setup); it finds the
// sources and the devserver of its own build (SORVANTI_SOURCE_DIR, SORVANTI_DEVSERVER
// override them):
//   bench/bench_RecordedLessonMemory
// The benchmarks are steps of one session and run in their order (each once, no filter):
//   BM_Open             opened, seeked to the start and played for 10 s
//   BM_SeekThrough      seeks by the seek bar to minutes 0, 10, ..., 110, 119 and back down
//                       to 0, each waiting for the boards to be drawn and video to arrive,
//                       then 3 s of play
//   BM_ChapterList      the chapter list ("チャプター") opened and built (openRssMB), then
//                       cancelled and 3 s of play
// Counters: rssMB (VmRSS after the step), peakMB (VmHWM, the peak so far), libsMB (the
// mapped libraries' share of rssMB), heapUsedMB and heapFreeMB (the allocator's blocks in
// use, and free but kept); for the seeks lastSeekRssMB (VmRSS right after the last one),
// keptInkMB (the replay's kept board ink) and the longest and mean time from the release of
// the seek bar to the next video frame after the replay.

#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/lesson/LessonViewController.h"
#include "screens/lesson/OnDemandPlayback.h"
#include "screens/lesson/OnDemandReplay.h"

#include "devserver/LongLesson.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"
#include "platform/ui/Controls.h"

#include "RecordedLessonScreen.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <malloc.h>
#include <cmath>
#include <functional>
#include <memory>

namespace {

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

// Resident memory as counters; the heap's share from the allocator (glibc): in use, and
// free but kept by the process.
void memoryCounters(benchmark::State& state)
{
    state.counters["rssMB"] = statusMB("VmRSS");
    state.counters["peakMB"] = statusMB("VmHWM");
    state.counters["libsMB"] = statusMB("RssFile");
    const struct mallinfo2 mi = mallinfo2();
    state.counters["heapUsedMB"] = double(mi.uordblks + mi.hblkhd) / (1024 * 1024);
    state.counters["heapFreeMB"] = double(mi.fordblks) / (1024 * 1024);
}

using recordedscreen::click;
using recordedscreen::waitFor;

struct Session : recordedscreen::Session {
    QString seekError;

    // Presses and releases the seek bar where it stands for minute and a half, as a finger
    // would, and waits for the replay, its ink and the video from there. The time taken, or
    // -1 when it did not get there.
    double seekTo(int minute)
    {
        QQuickItem* bar = seekBar();
        const QPoint at = barPoint(minute);
        QElapsedTimer t;
        t.start();
        QTest::mousePress(bar->window(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(bar->window(), Qt::LeftButton, {}, at);
        if (!waitFor([this] { return lesson->playback()->seekFlg(); }, 10000) || !settled()) {
            seekError = QStringLiteral("the seek to minute %1 did not settle").arg(minute);
            return -1;
        }
        lesson->scHelper()->boardInk();
        if (!framesArrive(1)) {
            seekError = QStringLiteral("no video after the seek to minute %1").arg(minute);
            return -1;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        // A pixel of the bar is many seconds of a long video; the key frame adds a few.
        const double pixel = barPixelSeconds();
        if (std::abs(lesson->videoPosition() - (minute * 60 + 30)) > pixel + 5) {
            seekError = QStringLiteral("the seek to minute %1 landed at %2 s").arg(minute).arg(lesson->videoPosition());
            return -1;
        }
        return ms;
    }
};

// Made by the first benchmark, ended before the application.
std::unique_ptr<Session> g_session;

Session& session()
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    return *g_session;
}

bool ready(benchmark::State& state)
{
    Session& s = session();
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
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
        QTest::qWait(10000);
    }
    if (!s.lesson || !s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    if (s.lesson->replay().size() < longlesson::kStrokes + longlesson::kChats * 9 / 10) {
        state.SkipWithError(qPrintable(QStringLiteral("the lecture log was not loaded whole: %1 entries")
                                           .arg(s.lesson->replay().size())));
        return;
    }
    state.counters["position_s"] = s.lesson->videoPosition();
    state.counters["frames"] = double(s.lesson->liveVideo()->framesShown());
    memoryCounters(state);
}
BENCHMARK(BM_Open)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SeekThrough(benchmark::State& state)
{
    if (!ready(state) || !session().lesson)
        return;
    Session& s = session();
    QList<int> minutes;
    for (int m = 0; m < longlesson::kMinutes; m += 10)
        minutes << m;
    minutes << longlesson::kMinutes - 1;
    for (int i = int(minutes.size()) - 1; i >= 0; --i)
        minutes << minutes[i];
    double longest = 0;
    double total = 0;
    for (auto _ : state) {
        for (int minute : minutes) {
            const double ms = s.seekTo(minute);
            if (ms < 0) {
                state.SkipWithError(qPrintable(s.seekError));
                return;
            }
            longest = std::max(longest, ms);
            total += ms;
        }
    }
    state.counters["seeks"] = double(minutes.size());
    state.counters["longest_seek_ms"] = longest;
    state.counters["mean_seek_ms"] = total / double(minutes.size());
    state.counters["keptInkMB"] = double(s.lesson->replay().keptInkBytes()) / (1024 * 1024);
    state.counters["lastSeekRssMB"] = statusMB("VmRSS");
    // Playing on, past the release of what the seeks freed.
    QTest::qWait(3000);
    memoryCounters(state);
}
BENCHMARK(BM_SeekThrough)->Unit(benchmark::kSecond)->Iterations(1);

void BM_ChapterList(benchmark::State& state)
{
    if (!ready(state) || !session().lesson)
        return;
    Session& s = session();
    LessonViewController* c = s.lesson;
    for (auto _ : state) {
        click(platform::Controls::item(c->view(), QStringLiteral("btnAnalysis")));
        AnalysisLstViewController* list = c->analysisController();
        if (!list || !waitFor([list] { return list->built(); }, 20000)) {
            state.SkipWithError("the chapter list was not built");
            return;
        }
        QTest::qWait(500);
        state.counters["tiles"] = list->grpAnalysisCount();
        state.counters["openRssMB"] = statusMB("VmRSS");
        auto* loader = qobject_cast<QQuickItem*>(c->control(QStringLiteral("analysisLoader")));
        auto* view = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
        QQuickItem* cancel = view ? platform::Controls::item(view, QStringLiteral("cancel")) : nullptr;
        if (!cancel) {
            state.SkipWithError("no cancel button on the chapter list");
            return;
        }
        click(cancel);
        if (!waitFor([c] { return !c->analysisController() && c->playback()->streamPlayFlg(); }, 20000)
            || !s.framesArrive(5)) {
            state.SkipWithError("the lesson did not play on after the chapter list");
            return;
        }
        QTest::qWait(3000);
    }
    memoryCounters(state);
}
BENCHMARK(BM_ChapterList)->Unit(benchmark::kSecond)->Iterations(1);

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
