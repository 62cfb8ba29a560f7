// Opening the chapter captures of a 120-minute recorded lesson: 121 tiles made and every
// minute's capture rebuilt from the lecture log (RecordedLesson.h; no board is erased, so
// the strokes a tile replays grow to the whole board), and the last tile's ink drawn as
// when it comes into sight (the others keep their strokes undrawn until then).

#include "screens/chapters/AnalysisLstViewController.h"
#include "screens/chapters/GrpAnalysis.h"

#include "engine/DrawItem.h"

#include "RecordedLesson.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QVariantMap>

#include <memory>

namespace {

using namespace recordedlesson;

void BM_OpenChapterCaptures(benchmark::State& state)
{
    const std::unique_ptr<LessonViewInfo> info = makeLesson();
    for (auto _ : state) {
        AnalysisLstViewController ctl;
        ctl.setLessonInfo(info.get());
        ctl.makeTiles(ctl.getPagingTail());
        ctl.makeDispatcher("me");
        ctl.setDisplayFromLog();
        GrpAnalysis* last = ctl.grpAnalysis(121);
        last->setInSight(true);
        last->drawItem()->settle();
        benchmark::DoNotOptimize(last->activeDraw()->image());
        if (ctl.grpAnalysisCount() != kMinutes + 1)
            state.SkipWithError("wrong number of tiles");
    }
}
BENCHMARK(BM_OpenChapterCaptures)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
