// A seek on the real lesson screen, as the student sees it: the two-hour recorded lesson
// (RecordedLessonScreen.h: the sample service, nginx-rtmp, an offscreen window on the
// software renderer), the seek bar pressed and released as a finger does it.
//
// boards_ms: from the release of the seek bar to the first frame that shows the boards at
// the new place: the lecture log replayed up to it, every stroke of the eight boards and
// their thumbnails drawn, the chat list and the question as the log has them. Goal: at most
// 16.7 ms (one frame at 60 fps) for each seek, flat in the position.
// video_ms: from the same release to the first frame of video from the new place, which
// follows when the stream's buffer is full; given beside, without a goal.
//
// Run from the build dir, with nginx and ffmpeg installed (scripts/setup); it finds the
// sources and the devserver of its own build (SORVANTI_SOURCE_DIR, SORVANTI_DEVSERVER
// override them), and makes the lesson's video first (some minutes):
//   bench/bench_OnDemandSeek
// The benchmarks are steps of one session and run in their order (each once, no filter):
//   BM_Open         the lesson opened from its start data, at the recorded start, 10 s played
//   BM_SeekThrough  26 seeks: minutes 0, 10, ..., 110, 119 and back down to 0, each to the
//                   minute and a half, waiting for the video and 0.5 s of play after each;
//                   every seek is printed ("seek to minute M: boards B ms, video V ms")
// Counters of BM_SeekThrough: longest_ms, median_ms and mean_ms of boards_ms over the 26
// seeks, slope_ms_per_hour (least-squares slope of boards_ms on the position: 0 is flat),
// video_median_ms.

#include "screens/PlayerConnection.h"
#include "screens/BaseStreamHelper.h"

#include "devserver/LongLesson.h"
#include "engine/StudentCommandHelper.h"

#include "RecordedLessonScreen.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {


// Runs the event loop until done() holds, waking for every event (no polling sleep that
// would delay the frames timed here).
bool spin(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.start(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Seek {
    int minute = 0;
    double boardsMs = -1;
    double videoMs = -1;
};

struct Session : recordedscreen::Session {
    QString seekError;

    // Presses the bar where it stands for minute and a half, and times its release.
    bool seekTo(Seek& seek)
    {
        QQuickWindow* w = window->window();
        const QPoint at = barPoint(seek.minute);
        PlayerStream* stream = lesson->stHelper() ? lesson->stHelper()->Stream() : nullptr;
        StudentCommandHelper* helper = lesson->scHelper();
        if (!stream || !helper) {
            seekError = QStringLiteral("no video stream or command helper");
            return false;
        }
        QTest::mousePress(w, Qt::LeftButton, {}, at);
        // The press's own frame (the thumb moved) is not the seek's.
        spin([] { return false; }, 50);

        bool started = false;
        bool full = false;
        quint64 framesAtStart = 0;
        QElapsedTimer t;
        // After the player's own handlers, which run the seek's start.
        const auto statusSeen = QObject::connect(stream, &PlayerStream::status, w, [&](const QString& code) {
            if (code == QLatin1String("NetStream.SeekStart.Notify")) {
                started = true;
                framesAtStart = lesson->liveVideo()->framesShown();
            } else if (code == QLatin1String("NetStream.Buffer.Full") && started) {
                full = true;
            }
        });
        const auto frameSeen = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (started && seek.boardsMs < 0 && helper->checkAllDraw())
                seek.boardsMs = ms;
            if (started && seek.videoMs < 0 && lesson->liveVideo()->framesShown() > framesAtStart)
                seek.videoMs = ms;
        });
        t.start();
        QTest::mouseRelease(w, Qt::LeftButton, {}, at);
        const bool drawn = spin([&] { return seek.boardsMs >= 0 && seek.videoMs >= 0 && full; }, 20000);
        QObject::disconnect(statusSeen);
        QObject::disconnect(frameSeen);
        if (!drawn) {
            seekError = QStringLiteral("the seek to minute %1 was not shown (boards %2, video %3, buffer %4)")
                            .arg(seek.minute).arg(seek.boardsMs).arg(seek.videoMs).arg(full);
            return false;
        }
        if (!settled() || !framesArrive(1)) {
            seekError = QStringLiteral("the video did not play on after the seek to minute %1").arg(seek.minute);
            return false;
        }
        // A pixel of the bar is many seconds of a long video; the key frame adds a few.
        if (std::abs(lesson->videoPosition() - (seek.minute * 60 + 30)) > barPixelSeconds() + 5) {
            seekError = QStringLiteral("the seek to minute %1 landed at %2 s").arg(seek.minute).arg(lesson->videoPosition());
            return false;
        }
        spin([] { return false; }, 500);
        return true;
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

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_Open(benchmark::State& state)
{
    state.SetLabel("the recorded lesson opened and played 10 s (set-up of the seeks)");
    if (!ready(state))
        return;
    Session& s = session();
    for (auto _ : state) {
        if (!s.open())
            break;
        spin([] { return false; }, 10000);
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
}
BENCHMARK(BM_Open)->Unit(benchmark::kSecond)->Iterations(1);

void BM_SeekThrough(benchmark::State& state)
{
    state.SetLabel("26 seeks by the seek bar: release to the frame with the boards drawn (video beside)");
    if (!ready(state) || !session().lesson)
        return;
    Session& s = session();
    std::vector<Seek> seeks;
    for (int m = 0; m < longlesson::kMinutes; m += 10)
        seeks.push_back({m});
    seeks.push_back({longlesson::kMinutes - 1});
    for (int i = int(seeks.size()) - 1; i >= 0; --i)
        seeks.push_back({seeks[size_t(i)].minute});
    for (auto _ : state) {
        for (Seek& seek : seeks) {
            if (!s.seekTo(seek)) {
                state.SkipWithError(qPrintable(s.seekError));
                return;
            }
            std::printf("seek to minute %3d: boards %6.1f ms, video %6.1f ms\n", seek.minute, seek.boardsMs,
                        seek.videoMs);
        }
    }
    std::vector<double> boards;
    std::vector<double> video;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Seek& seek : seeks) {
        boards.push_back(seek.boardsMs);
        video.push_back(seek.videoMs);
        const double hour = (seek.minute + 0.5) / 60.0;
        sx += hour;
        sy += seek.boardsMs;
        sxx += hour * hour;
        sxy += hour * seek.boardsMs;
    }
    const double n = double(seeks.size());
    state.counters["seeks"] = n;
    state.counters["longest_ms"] = *std::max_element(boards.begin(), boards.end());
    state.counters["median_ms"] = median(boards);
    state.counters["mean_ms"] = sy / n;
    state.counters["slope_ms_per_hour"] = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    state.counters["video_median_ms"] = median(video);
}
BENCHMARK(BM_SeekThrough)->Unit(benchmark::kSecond)->Iterations(1);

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
