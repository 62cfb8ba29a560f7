// CPU time the video item costs per presented 640 x 360 frame: from a decoded YUV picture
// to the window's next frame on the software renderer (as the tests run). The cost of
// rendering the same window with nothing in it is measured beside and taken off.

#include "platform/media/FfmpegUtil.h"
#include "platform/media/VideoSurface.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <sys/resource.h>

#include <cstdio>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFrames = 300;

double threadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Eight pictures that differ, as a decoder's pool would hand them out.
std::vector<platform::FramePtr> makeFrames()
{
    std::vector<platform::FramePtr> frames;
    for (int n = 0; n < 8; ++n) {
        platform::FramePtr f(av_frame_alloc());
        f->format = AV_PIX_FMT_YUV420P;
        f->width = kWidth;
        f->height = kHeight;
        av_frame_get_buffer(f.get(), 0);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                f->data[0][y * f->linesize[0] + x] = uint8_t((x + y + n * 31) & 0xff);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < kHeight / 2; ++y)
                for (int x = 0; x < kWidth / 2; ++x)
                    f->data[p][y * f->linesize[p] + x] = uint8_t((x * p + y + n * 17) & 0xff);
        frames.push_back(std::move(f));
    }
    return frames;
}

double g_emptyMs = 0;
double g_itemMs = 0;

// Renders the window once per iteration; with a surface, each iteration shows a new picture.
void run(benchmark::State& state, bool withSurface)
{
    const auto frames = makeFrames();
    QQuickWindow window;
    window.resize(kWidth, kHeight);
    platform::VideoSurface* surface = nullptr;
    if (withSurface) {
        surface = new platform::VideoSurface(window.contentItem());
        surface->setSize({kWidth, kHeight});
    }
    window.show();
    for (auto _ : state) {
        const double before = threadCpuSeconds();
        for (int i = 0; i < kFrames; ++i) {
            if (surface)
                surface->present(platform::VideoPicture::fromFrame(frames[size_t(i) % frames.size()].get()));
            benchmark::DoNotOptimize(window.grabWindow());
        }
        const double ms = (threadCpuSeconds() - before) * 1000.0 / kFrames;
        state.SetIterationTime(ms / 1000.0);
        (withSurface ? g_itemMs : g_emptyMs) = ms;
    }
}

void BM_EmptyWindowFrame(benchmark::State& state) { run(state, false); }
void BM_VideoSurfaceFrame(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_EmptyWindowFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VideoSurfaceFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("video item CPU per presented %dx%d frame: %.3f ms (window with it %.3f ms, empty %.3f ms)\n", kWidth,
                kHeight, g_itemMs - g_emptyMs, g_itemMs, g_emptyMs);
    return 0;
}
