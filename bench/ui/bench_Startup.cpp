// Start-up as the student sees it: each program started as a whole process (offscreen, on
// the software renderer, with a fresh home folder), timed from its start to its first frame
// on screen, and its peak resident memory read half a second later. The app shows its login
// screen (sorvanti --startup-report); its anchors are an empty Qt Quick window and a window
// with the login screen's kinds of controls (startup_anchor bare|controls). The three are
// started in turn, kPairs times; the counters are medians over the rounds, the ratios those
// of each round's app figure to its anchors' figures in the same round.
//
// Run from the build dir (SORVANTI_APP and SORVANTI_STARTUP_ANCHOR override the programs):
//   bench/bench_Startup
// Counters: appMs, controlsMs, bareMs (start to first frame), appPeakMB, controlsPeakMB,
// barePeakMB, and appVsControls, appVsBare, peakVsControls, peakVsBare (goal: at most 1.2
// against the controls window).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

constexpr int kPairs = 11;

struct Run {
    double ms = -1;
    double peakMB = -1;
};

Run runOnce(const QString& program, const QStringList& args)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    Run run;
    QByteArray out;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable() > 0) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        if (run.ms < 0 && out.contains("first-frame\n"))
            run.ms = double(t.nsecsElapsed()) / 1e6;
        const qsizetype peak = out.indexOf("peak-kb ");
        if (peak >= 0 && out.indexOf('\n', peak) > 0) {
            run.peakMB = out.mid(peak + 8, out.indexOf('\n', peak) - peak - 8).toDouble() / 1024;
            break;
        }
        if (t.elapsed() > 30000)
            break;
    }
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
    }
    return run;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString fromEnv(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

void BM_StartupToLoginScreen(benchmark::State& state)
{
    const QString app = fromEnv("SORVANTI_APP", SORVANTI_APP_DEFAULT);
    const QString anchor = fromEnv("SORVANTI_STARTUP_ANCHOR", SORVANTI_STARTUP_ANCHOR_DEFAULT);
    // Nothing answers there: the login screen shows as it does before any reply.
    const QStringList appArgs{QStringLiteral("--startup-report"), QStringLiteral("--service-root=http://127.0.0.1:9/"),
                              QStringLiteral("--identification-url=http://127.0.0.1:9/id"),
                              QStringLiteral("--usage-log-url=http://127.0.0.1:9/log")};
    std::vector<double> appMs, controlsMs, bareMs, appPeak, controlsPeak, barePeak;
    std::vector<double> vsControls, vsBare, peakVsControls, peakVsBare;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            const Run a = runOnce(app, appArgs);
            const Run c = runOnce(anchor, {QStringLiteral("controls")});
            const Run b = runOnce(anchor, {QStringLiteral("bare")});
            if (a.ms < 0 || c.ms < 0 || b.ms < 0 || a.peakMB < 0 || c.peakMB < 0 || b.peakMB < 0) {
                state.SkipWithError("a program did not show its first frame");
                return;
            }
            appMs.push_back(a.ms);
            controlsMs.push_back(c.ms);
            bareMs.push_back(b.ms);
            appPeak.push_back(a.peakMB);
            controlsPeak.push_back(c.peakMB);
            barePeak.push_back(b.peakMB);
            vsControls.push_back(a.ms / c.ms);
            vsBare.push_back(a.ms / b.ms);
            peakVsControls.push_back(a.peakMB / c.peakMB);
            peakVsBare.push_back(a.peakMB / b.peakMB);
        }
        state.SetIterationTime(median(appMs) / 1e3);
    }
    state.counters["appMs"] = median(appMs);
    state.counters["controlsMs"] = median(controlsMs);
    state.counters["bareMs"] = median(bareMs);
    state.counters["appPeakMB"] = median(appPeak);
    state.counters["controlsPeakMB"] = median(controlsPeak);
    state.counters["barePeakMB"] = median(barePeak);
    state.counters["appVsControls"] = median(vsControls);
    state.counters["appVsBare"] = median(vsBare);
    state.counters["peakVsControls"] = median(peakVsControls);
    state.counters["peakVsBare"] = median(peakVsBare);
}
BENCHMARK(BM_StartupToLoginScreen)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
