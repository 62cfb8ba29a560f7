// CPU time to decode and show 60 s of a 640 x 360, 25 fps H.264 RTMP stream: the app's
// player (RtmpPlayer on a VideoSurface in an offscreen window on the software renderer) next
// to the ffmpeg command line decoding the same stream to nothing. Both run as whole
// processes, from their start to their exit, and are measured alike: the CPU time (user and
// system, every thread) of the child process once it has ended. The recording is played
// from nginx's vod application; both clients ask the server for the same buffer time, so the
// server paces neither differently, and both decode as fast as the data comes (the player
// presents each frame as it is decoded, without its clock).
//
// BM_PlayerAgainstFfmpeg runs kPairs pairs, alternating which of the two goes first, and
// prints each pair; its counters are the medians of the pairs' CPU seconds and the median,
// lowest and highest ratio player / ffmpeg (below 1: the player costs less).
//
// Run from the build dir, with nginx and ffmpeg installed:
//   bench/bench_RtmpDecode
// The player's process is this program again, started with --play URL NAME.

#include "support/NginxRtmp.cpp" // the test peer, built into this program (benchmarks link no test library)

#include "platform/media/RtmpPlayer.h"
#include "platform/media/VideoSurface.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSeconds = 60;
constexpr int kFps = 25;
constexpr int kPairs = 5;

NginxRtmp* g_nginx = nullptr;
QString g_file;
QString g_self;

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

// The player's process: plays the stream to its end and exits (1 when it did not get there).
int playerProcess(int argc, char** argv, const QString& url, const QString& name)
{
    QGuiApplication app(argc, argv);
    platform::rtmp::NetConnection nc;
    nc.connect(url);
    if (!waitUntil([&] { return nc.connected(); }, 10000)) {
        std::fprintf(stderr, "no RTMP connection\n");
        return 1;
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
    player.play(name, 0);
    // The decoder keeps its last few pictures (one per decoding thread) until more data
    // comes, which at the end of the recording it never does.
    const quint64 expected = quint64(kSeconds * kFps * 97 / 100);
    const bool ok = waitUntil(
        [&] { return player.framesPresented() >= expected && stream.time() >= kSeconds - 1; }, 90000);
    std::printf("%llu\n", static_cast<unsigned long long>(player.framesPresented()));
    player.close();
    if (!ok) {
        std::fprintf(stderr, "presented %llu frames, stream time %.1f s\n",
                     static_cast<unsigned long long>(player.framesPresented()), stream.time());
        return 1;
    }
    return 0;
}

struct Child {
    double cpu = -1; // seconds, user and system
    double wall = 0;
    QString output;
    QString error;
};

// Runs a program to its end; its CPU time is what the kernel counted for it, read when it
// is reaped.
Child runChild(const QString& program, const QStringList& args)
{
    Child child;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    QElapsedTimer wall;
    wall.start();
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    p.start();
    if (!p.waitForStarted(10000)) {
        child.error = program + QStringLiteral(": did not start");
        return child;
    }
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished(5000);
        child.error = program + QStringLiteral(": did not end");
        return child;
    }
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    child.wall = double(wall.elapsed()) / 1000.0;
    child.output = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        child.error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        return child;
    }
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    child.cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    return child;
}

Child runPlayer()
{
    Child c = runChild(g_self, {QStringLiteral("--play"), g_nginx->rtmpUrl(QStringLiteral("vod")), g_file});
    if (c.error.isEmpty() && c.output.toULongLong() < quint64(kSeconds * kFps * 97 / 100))
        c.error = QStringLiteral("the player presented only ") + c.output + QStringLiteral(" frames");
    return c;
}

Child runFfmpeg()
{
    return runChild(QStringLiteral("ffmpeg"),
                    {"-hide_banner", "-loglevel", "error", "-nostdin", "-rtmp_buffer", QString::number(kSeconds * 1000),
                     "-i", g_nginx->rtmpUrl(QStringLiteral("vod")) + '/' + g_file, "-f", "null", "-"});
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_PlayerAgainstFfmpeg(benchmark::State& state)
{
    state.SetLabel("CPU s of whole processes, 60 s of 640x360 H.264 by RTMP: player / ffmpeg -f null");
    std::vector<double> player;
    std::vector<double> ffmpeg;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            Child a;
            Child b;
            if (i % 2 == 0) {
                a = runPlayer();
                b = runFfmpeg();
            } else {
                b = runFfmpeg();
                a = runPlayer();
            }
            for (const Child* c : {&a, &b}) {
                if (!c->error.isEmpty()) {
                    state.SkipWithError(qPrintable(c->error));
                    return;
                }
            }
            player.push_back(a.cpu);
            ffmpeg.push_back(b.cpu);
            ratios.push_back(a.cpu / b.cpu);
            std::printf("pair %d: player %.2f s CPU (%.1f s wall), ffmpeg %.2f s CPU (%.1f s wall), ratio %.2f\n", i + 1,
                        a.cpu, a.wall, b.cpu, b.wall, a.cpu / b.cpu);
        }
    }
    state.counters["pairs"] = double(ratios.size());
    state.counters["player_cpu_s"] = median(player);
    state.counters["ffmpeg_cpu_s"] = median(ffmpeg);
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_PlayerAgainstFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (argc == 4 && std::strcmp(argv[1], "--play") == 0)
        return playerProcess(1, argv, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    g_self = QCoreApplication::applicationFilePath();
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
    return 0;
}
