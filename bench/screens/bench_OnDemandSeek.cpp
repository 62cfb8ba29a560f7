// A seek in a 120-minute recorded lesson (RecordedLesson.h: 5,000 strokes on eight boards,
// 1,000 chat lines) until the boards show the new position: the replay of the lecture log
// from the start, the chat list refilled, every stroke layer drawn and the active board
// composed. The boards are 800 x 600 units at one pixel a unit, the thumbnails at 0.125,
// as on the lesson screen.
// Seeks go on from the board ink kept by earlier replays; the straight replay and the first
// seek to the end (which keeps the ink on its way) are measured for comparison.

#include "screens/chat/ChatListModel.h"
#include "screens/lesson/OnDemandReplay.h"

#include "engine/BoardItem.h"
#include "engine/DrawLayer.h"
#include "engine/ILessonViewController.h"
#include "engine/LessonViewInfo.h"
#include "engine/StudentCommandHelper.h"

#include "RecordedLesson.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHash>

#include <memory>

namespace {

using namespace recordedlesson;

class Screen : public ILessonViewController
{
public:
    Screen()
        : model(makeLesson())
    {
        for (int n = 1; n <= kBoards; ++n) {
            const QString b = QString::number(n);
            add("activeDraw" + b, new DrawLayer(800, 600, 1.0));
            add("imgDrawArea" + b, new DrawLayer(800, 600, 1.0));
            for (const char* thumb : {"readyDraw", "imgReadyDrawArea", "readyGrp", "readyKeepDraw"})
                add(QString::fromLatin1(thumb) + b, new DrawLayer(800, 600, 0.125));
            add("readyImg" + b, new BoardItem);
        }
        add("activeImg", new BoardItem);
        add("grpDrawArea", new DrawLayer(800, 600, 1.0));
        add("imgDrawArea", new DrawLayer(800, 600, 1.0));
        model->setWbbgColor("#white");
        helper = std::make_unique<StudentCommandHelper>(this, "u1", "@Canvas", QString(), "L120");
        replay.load(*model);
    }
    ~Screen() override
    {
        helper.reset();
        qDeleteAll(controls);
    }

    LessonViewInfo* lessonInfo() const override { return model.get(); }
    bool seekFlg() const override { return true; }
    void setActiveWb(int n) override { model->setActiveWbNo(n); }
    void addChatMsg(const QString& name, const QString& msg, bool, const std::optional<QString>&) override
    {
        chat.addLine(name, msg, name + "> " + msg);
    }

    void clearAll()
    {
        setActiveWb(1);
        for (int n = 1; n <= kBoards; ++n) {
            const QString b = QString::number(n);
            helper->clearDrawElement("activeDraw" + b);
            helper->clearDrawElement("readyDraw" + b);
            for (const char* picture : {"imgDrawArea", "imgReadyDrawArea", "readyKeepDraw"})
                BoardItem::layerOf(controls.value(QString::fromLatin1(picture) + b))->clear();
        }
        helper->clearAllDrawCtrl();
        chat.clear();
    }
    void seek(qint64 now, bool keepInk)
    {
        replay.replayFromStart(now, helper.get(), {true, keepInk}, [this] { clearAll(); });
        QCoreApplication::processEvents();
        helper->boardInk();
        benchmark::DoNotOptimize(BoardItem::layerOf(controls.value(
            "activeDraw" + QString::number(model->ActiveWbNo())))->image());
    }
    qint64 tickOfMinute(qint64 minute) const { return 1 + minute * 3600 + 1800; }

    std::unique_ptr<LessonViewInfo> model;
    QHash<QString, QObject*> controls;
    ChatListModel chat;
    std::unique_ptr<StudentCommandHelper> helper;
    OnDemandReplay replay;

protected:
    QObject* findControl(const QString& id) const override { return controls.value(id); }

private:
    void add(const QString& id, QObject* control) { controls.insert(id, control); }
};

// Made on first use and gone before the application object is: a screen of Qt Quick items
// outliving it crashes the exit.
std::unique_ptr<Screen> g_screen;

Screen& screen()
{
    if (!g_screen)
        g_screen = std::make_unique<Screen>();
    return *g_screen;
}

void BM_FirstSeekToTheEnd(benchmark::State& state)
{
    for (auto _ : state) {
        screen().replay.dropInk();
        screen().seek(screen().tickOfMinute(kMinutes - 1), true);
    }
    state.counters["kept"] = screen().replay.keptMoments();
    state.counters["keptMB"] = double(screen().replay.keptInkBytes()) / (1024 * 1024);
}
BENCHMARK(BM_FirstSeekToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SeekToMinute(benchmark::State& state)
{
    Screen& s = screen();
    s.seek(s.tickOfMinute(kMinutes - 1), true); // the ink of the whole lesson is kept
    const qint64 minute = state.range(0);
    for (auto _ : state) {
        // Coming from elsewhere, so that nothing of the target is still on the boards.
        state.PauseTiming();
        s.seek(s.tickOfMinute((minute + 61) % kMinutes), true);
        state.ResumeTiming();
        s.seek(s.tickOfMinute(minute), true);
    }
    if (s.chat.count() == 0 && minute > 0)
        state.SkipWithError("the chat was not replayed");
}
BENCHMARK(BM_SeekToMinute)->Arg(0)->Arg(1)->Arg(17)->Arg(30)->Arg(59)->Arg(60)->Arg(90)->Arg(119)
    ->Unit(benchmark::kMillisecond);

// Resident memory of the process with the lesson open: its model and log, the boards'
// layers and the ink kept by a replay of the whole lesson (the screen's view and video are
// not part of this figure).
qint64 residentKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void BM_ResidentWithTheLessonOpen(benchmark::State& state)
{
    Screen& s = screen();
    for (auto _ : state)
        s.seek(s.tickOfMinute(kMinutes - 1), true);
    state.counters["residentMB"] = double(residentKB()) / 1024;
    state.counters["keptMB"] = double(s.replay.keptInkBytes()) / (1024 * 1024);
}
BENCHMARK(BM_ResidentWithTheLessonOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StraightSeekToMinute(benchmark::State& state)
{
    Screen& s = screen();
    for (auto _ : state)
        s.seek(s.tickOfMinute(state.range(0)), false);
}
BENCHMARK(BM_StraightSeekToMinute)->Arg(30)->Arg(119)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Its pictures are drawn without a display, as the tests draw them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_screen.reset();
    benchmark::Shutdown();
    return 0;
}
