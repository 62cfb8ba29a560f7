// CPU time the video item costs per presented 640 x 360 frame: from a decoded YUV picture
// to the window's next frame, on the software renderer (as the tests run) unless
// QT_QPA_PLATFORM names another platform (xcb on an X server with OpenGL: the shader path).
// The process's CPU time is counted, the render thread's and the GL driver's included. The
// cost of rendering the same window with nothing in it is measured beside and taken off.

#include "platform/media/FfmpegUtil.h"
#include "platform/media/VideoSurface.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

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

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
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
QByteArray g_renderer = "software";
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
    if (QSGRendererInterface* renderer = window.rendererInterface();
        renderer && QSGRendererInterface::isApiRhiBased(renderer->graphicsApi()))
        g_renderer = "RHI, shader";
    for (auto _ : state) {
        const double before = cpuSeconds();
        for (int i = 0; i < kFrames; ++i) {
            if (surface)
                surface->present(platform::VideoPicture::fromFrame(frames[size_t(i) % frames.size()].get()));
            benchmark::DoNotOptimize(window.grabWindow());
        }
        const double ms = (cpuSeconds() - before) * 1000.0 / kFrames;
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("video item CPU per presented %dx%d frame (%s): %.3f ms (window with it %.3f ms, empty %.3f ms)\n",
                kWidth, kHeight, g_renderer.constData(), g_itemMs - g_emptyMs, g_itemMs, g_emptyMs);
    return 0;
}
