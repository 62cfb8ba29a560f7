// CPU time to decode and show 60 s of a 640 x 360 H.264 RTMP stream with RtmpPlayer on a
// VideoSurface in a window, next to the ffmpeg command line decoding the same stream to
// nothing. The recording is played from nginx's vod application; both clients ask the
// server for the same buffer time, so the server paces neither of them differently. The
// player presents each frame as it is decoded (no clock), so both sides do the whole work
// at full speed. The wait blocks on the event loop: the benchmark's own waiting costs no
// CPU. The ratio (player / ffmpeg) is printed at the end.

#include "support/NginxRtmp.cpp" // the test peer, built into this program (benchmarks link no test library)

#include "platform/media/RtmpPlayer.h"
#include "platform/media/VideoSurface.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kSeconds = 60;
constexpr int kFps = 25;

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

NginxRtmp* g_nginx = nullptr;
QString g_file;
double g_playerCpu = 0;
double g_ffmpegCpu = 0;

// Sleeps in the event loop until done() holds; the presenter's timer wakes it often enough.
bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.start(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_RtmpPlayerDecodeAndPresent(benchmark::State& state)
{
    for (auto _ : state) {
        platform::rtmp::NetConnection nc;
        nc.connect(g_nginx->rtmpUrl(QStringLiteral("vod")));
        if (!waitUntil([&] { return nc.connected(); }, 10000)) {
            state.SkipWithError("no RTMP connection");
            return;
        }
        platform::rtmp::NetStream stream(&nc);
        QQuickWindow window;
        window.resize(640, 360);
        auto* surface = new platform::VideoSurface(window.contentItem());
        surface->setSize({640, 360});
        window.show();
        platform::RtmpPlayer player;
        player.setRealTime(false);
        player.setSurface(surface);
        player.attach(&stream);
        stream.setBufferTime(kSeconds);
        const double before = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer elapsed;
        elapsed.start();
        player.play(g_file, 0);
        // The decoder keeps its last few pictures (one per decoding thread) until more
        // data comes, which at the end of the recording it never does.
        const quint64 expected = quint64(kSeconds * kFps * 97 / 100);
        const bool ok = waitUntil(
            [&] { return player.framesPresented() >= expected && stream.time() >= kSeconds - 1; }, 90000);
        const double cpu = cpuSeconds(RUSAGE_SELF) - before;
        if (!ok) {
            std::fprintf(stderr, "presented %llu frames, stream time %.1f s\n",
                         static_cast<unsigned long long>(player.framesPresented()), stream.time());
            state.SkipWithError("the stream did not play to its end");
            return;
        }
        state.SetIterationTime(cpu);
        state.counters["frames"] = double(player.framesPresented());
        state.counters["wall_s"] = double(elapsed.elapsed()) / 1000.0;
        g_playerCpu = cpu;
        player.close();
    }
}

void BM_FfmpegNullDecode(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer elapsed;
        elapsed.start();
        QString errors;
        const bool ok = NginxRtmp::ffmpeg({"-hide_banner", "-loglevel", "error", "-nostdin",
                                           "-rtmp_buffer", QString::number(kSeconds * 1000), "-i",
                                           g_nginx->rtmpUrl(QStringLiteral("vod")) + '/' + g_file, "-f", "null", "-"},
                                          180000, &errors);
        const double cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
        if (!ok) {
            state.SkipWithError(errors.toStdString().c_str());
            return;
        }
        state.SetIterationTime(cpu);
        state.counters["wall_s"] = double(elapsed.elapsed()) / 1000.0;
        g_ffmpegCpu = cpu;
    }
}

BENCHMARK(BM_RtmpPlayerDecodeAndPresent)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegNullDecode)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    NginxRtmp nginx;
    if (!nginx.start()) {
        std::fprintf(stderr, "nginx: %s\n", qPrintable(nginx.errorString()));
        return 1;
    }
    QDir().mkpath(nginx.vodDir());
    g_file = QStringLiteral("bench360.flv");
    QString errors;
    if (!NginxRtmp::ffmpeg({"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc=size=640x360:rate=%1:duration=%2").arg(kFps).arg(kSeconds),
                            "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(kSeconds),
                            "-c:v", "libx264", "-preset", "veryfast", "-g", "50", "-c:a", "aac",
                            "-flvflags", "add_keyframe_index", "-f", "flv", QDir(nginx.vodDir()).filePath(g_file)},
                           180000, &errors)) {
        std::fprintf(stderr, "ffmpeg: %s\n", qPrintable(errors));
        return 1;
    }
    g_nginx = &nginx;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_playerCpu > 0 && g_ffmpegCpu > 0)
        std::printf("CPU time, player / ffmpeg: %.2f s / %.2f s = %.2f\n", g_playerCpu, g_ffmpegCpu,
                    g_playerCpu / g_ffmpegCpu);
    return 0;
}
