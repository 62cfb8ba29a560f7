// Control lookup on a screen of 1,200 objects: the table a view resolves once, against the
// tree walk that every access used to make.
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

#include <QGuiApplication>
#include <QQuickItem>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kObjects = 1200;

// Twelve panels of ten groups of ten named items, the last one deepest and met last.
std::unique_ptr<QQuickItem> makeScreen()
{
    auto root = std::make_unique<QQuickItem>();
    root->setObjectName(QStringLiteral("LessonView"));
    int made = 0;
    for (int p = 0; p < 12; ++p) {
        auto* panel = new QQuickItem(root.get());
        panel->setParentItem(root.get());
        for (int g = 0; g < 10 && made < kObjects; ++g) {
            auto* group = new QQuickItem(panel);
            group->setParentItem(panel);
            for (int i = 0; i < 10 && made < kObjects; ++i) {
                auto* item = new QQuickItem(group);
                item->setParentItem(group);
                item->setObjectName(QStringLiteral("control") + QString::number(made++));
            }
        }
    }
    return root;
}

struct Screen {
    Screen()
        : view(makeScreen())
    {
        controller.initialized(view.get(), QStringLiteral("LessonView"));
    }
    std::unique_ptr<QQuickItem> view;
    platform::ViewController controller;
};

Screen& screen()
{
    static Screen s;
    return s;
}

const QString kLast = QStringLiteral("control1199");
const QString kMissing = QStringLiteral("readyImg9");

void BM_TableLookupPresent(benchmark::State& state)
{
    const platform::ViewController& c = screen().controller;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.control(kLast));
}
BENCHMARK(BM_TableLookupPresent);

void BM_TableLookupMissing(benchmark::State& state)
{
    const platform::ViewController& c = screen().controller;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.control(kMissing));
}
BENCHMARK(BM_TableLookupMissing);

// The engine's usual form: a stem and a board number.
void BM_TableLookupStemAndNumber(benchmark::State& state)
{
    const platform::ViewController& c = screen().controller;
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.control(QStringLiteral("control"), 1100 + (n++ & 63)));
}
BENCHMARK(BM_TableLookupStemAndNumber);

// A lookup and a checked write of a declared property.
void BM_TableCheckedWrite(benchmark::State& state)
{
    const platform::ViewController& c = screen().controller;
    bool on = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(c.setControl(kLast, "visible", (on = !on)));
}
BENCHMARK(BM_TableCheckedWrite);

void BM_TreeWalkPresent(benchmark::State& state)
{
    const QQuickItem* view = screen().view.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Controls::find(view, kLast));
}
BENCHMARK(BM_TreeWalkPresent);

void BM_TreeWalkMissing(benchmark::State& state)
{
    const QQuickItem* view = screen().view.get();
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::Controls::find(view, kMissing));
}
BENCHMARK(BM_TreeWalkMissing);

// Resolving the table, once per view.
void BM_TableResolve(benchmark::State& state)
{
    const QQuickItem* view = screen().view.get();
    platform::ControlTable table;
    for (auto _ : state) {
        table.resolve(view);
        benchmark::DoNotOptimize(table.size());
    }
}
BENCHMARK(BM_TableResolve);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
