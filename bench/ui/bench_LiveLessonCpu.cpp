// What a live lesson with video costs on a machine without a GPU, as the student runs the
// app: the real program (its own process, no scene graph backend chosen) under a virtual X
// server of its own, whose OpenGL is Mesa's software rasterizer, opens the live sample
// lesson from a start URL against the sample service (the web application and the scripted
// lecturer going through its lesson again and again) and nginx-rtmp (the lecturer's video,
// ffmpeg's test pattern at 640x360, 25 frames a second, with a tone). Once the app plays the
// video (nginx counts its client) and the lesson has settled, the process's CPU time is read
// from /proc/PID/stat over 60 s. Without Xvfb the app draws offscreen (counter xvfb = 0).
//
// Run from the build dir, with Xvfb, nginx and ffmpeg installed (scripts/setup); it finds
// the app, the devserver and the sources of its own build (SORVANTI_APP, SORVANTI_DEVSERVER
// and SORVANTI_SOURCE_DIR override them):
//   bench/bench_LiveLessonCpu
//   BM_LiveLesson/asStarted   no backend chosen: the app picks its scene graph itself
//   BM_LiveLesson/openGL      QT_QUICK_BACKEND=rhi: the OpenGL scene graph on the software
//                             rasterizer, for comparison (the choice this avoids)
// Counters: cpuPercent (CPU time over wall time, all threads, in % of one core; goal at most
// 10 for asStarted), rssMB (VmRSS at the end), peakMB (VmHWM), threads, xvfb.

#include "support/DevServer.h"
#include "support/NginxRtmp.h"
#include "support/Xvfb.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <optional>

#include <unistd.h>

namespace {

constexpr int kMeasureMs = 60'000;
constexpr int kSettleMs = 5'000;

QString fromEnv(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

// utime + stime of a process, in seconds; -1 once it is gone.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after "(comm)": state is field 3, utime 14 and stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status as a number (kB for the memory fields).
double statusField(qint64 pid, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// The number of clients of a live stream (its publisher included) by nginx's statistics.
int streamClients(const NginxRtmp& nginx, const QString& name)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/stat").arg(nginx.httpPort())));
    request.setTransferTimeout(3000);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QString body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    const qsizetype at = body.indexOf(QStringLiteral("<name>%1</name>").arg(name));
    if (at < 0)
        return 0;
    const qsizetype end = body.indexOf(QLatin1String("</stream>"), at);
    const QString stream = body.mid(at, end - at);
    const qsizetype n = stream.indexOf(QLatin1String("<nclients>"));
    return n < 0 ? 0 : stream.mid(n + 10, stream.indexOf('<', n + 10) - n - 10).toInt();
}

// Waits while the event loop runs, so that the helpers' processes are served.
void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
}

// The peers of one run: the video server with the lecturer's stream and the sample service.
struct Peers
{
    NginxRtmp nginx;
    std::unique_ptr<QProcess> publisher;
    std::unique_ptr<DevServer> server;
    QTemporaryDir dir;
    QString settings;
    QString error;

    ~Peers()
    {
        server.reset();
        if (publisher && publisher->state() != QProcess::NotRunning) {
            publisher->kill();
            publisher->waitForFinished();
        }
    }

    bool start()
    {
        if (!nginx.start()) {
            error = QStringLiteral("nginx: ") + nginx.errorString();
            return false;
        }
        // The lecturer's camera as the demo's video server publishes it.
        publisher = std::make_unique<QProcess>();
        publisher->setStandardOutputFile(QProcess::nullDevice());
        publisher->setStandardErrorFile(QProcess::nullDevice());
        publisher->start(QStringLiteral("ffmpeg"),
                         {"-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
                          "testsrc=size=640x360:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
                          "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-g", "25", "-c:a", "aac",
                          "-f", "flv", nginx.rtmpUrl(QStringLiteral("live")) + QStringLiteral("/live01")});
        if (!publisher->waitForStarted(5000) || !nginx.waitForPublishing(QStringLiteral("live01"))) {
            error = QStringLiteral("the lecturer's video is not published");
            return false;
        }
        const QString source = qEnvironmentVariable("SORVANTI_SOURCE_DIR");
        settings = dir.filePath(QStringLiteral("sorvanti.ini"));
        server = std::make_unique<DevServer>(
            QString(),
            QStringList{"--media-port", QString::number(nginx.rtmpPort()), "--media-http-port",
                        QString::number(nginx.httpPort()), "--lecturer-script",
                        source + QStringLiteral("/tools/devserver/lecturer/live01.script"), "--lecturer-loop",
                        "--write-settings", settings},
            QStringList{QStringLiteral("HTTP"), QStringLiteral("WEBAPP")});
        if (!server->isRunning()) {
            error = QStringLiteral("devserver: ") + server->errorString();
            return false;
        }
        return true;
    }
};

void BM_LiveLesson(benchmark::State& state, bool openGL)
{
    const QString app = fromEnv("SORVANTI_APP", SORVANTI_APP_DEFAULT);
    // Where the tests' helpers find the devserver and its sample tree.
    if (qEnvironmentVariableIsEmpty("SORVANTI_DEVSERVER"))
        qputenv("SORVANTI_DEVSERVER", SORVANTI_DEVSERVER_DEFAULT);
    if (qEnvironmentVariableIsEmpty("SORVANTI_SOURCE_DIR"))
        qputenv("SORVANTI_SOURCE_DIR", SORVANTI_SOURCE_DIR_DEFAULT);

    std::optional<Xvfb> x(std::in_place);
    const bool onX = x->start();
    if (!onX)
        x.reset();
    Peers peers;
    if (!peers.start()) {
        state.SkipWithError(qPrintable(peers.error));
        return;
    }

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), onX ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QSG_RHI_BACKEND"));
    if (openGL)
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("rhi"));
    else
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));
    if (onX)
        env.insert(QStringLiteral("DISPLAY"), x->display());

    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(home.filePath(QStringLiteral("app.log")));
    // The lesson as a start URL of the web site opens it: signed in by its discernment id.
    process.start(app, {QStringLiteral("--settings"), peers.settings, QStringLiteral("mplq://sample/live/live01/D-1001")});
    if (!process.waitForStarted(10'000)) {
        state.SkipWithError("the app did not start");
        return;
    }
    const qint64 pid = process.processId();

    QElapsedTimer joining;
    joining.start();
    while (streamClients(peers.nginx, QStringLiteral("live01")) < 2) {
        if (process.state() != QProcess::Running || joining.elapsed() > 60'000) {
            state.SkipWithError("the app did not play the lesson's video");
            process.kill();
            process.waitForFinished();
            return;
        }
        pause(200);
    }
    pause(kSettleMs);

    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(pid);
        QElapsedTimer wall;
        wall.start();
        pause(kMeasureMs);
        const double after = cpuSeconds(pid);
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        if (before < 0 || after < 0) {
            state.SkipWithError("the app ended during the lesson");
            return;
        }
        cpu = 100.0 * (after - before) / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cpuPercent"] = cpu;
    state.counters["rssMB"] = statusField(pid, "VmRSS") / 1024;
    state.counters["peakMB"] = statusField(pid, "VmHWM") / 1024;
    state.counters["threads"] = statusField(pid, "Threads");
    state.counters["xvfb"] = onX ? 1 : 0;
    // Still in the lesson at the end: the video is still being played.
    state.counters["stillPlaying"] = streamClients(peers.nginx, QStringLiteral("live01")) >= 2 ? 1 : 0;

    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
}
BENCHMARK_CAPTURE(BM_LiveLesson, asStarted, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_LiveLesson, openGL, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
