// The first synchronisation of a live lesson on the real lesson screen (offscreen, software
// renderer) against the sample service's command channel, whose "STUDENTS" slot holds N
// student entries (the second argument) and whose lecturer texts hold 5,000 strokes on
// board 1 of the lesson "live01". The first argument is the lesson's kind: 0 a normal live
// lesson, 1 a free-space lesson (a start URL's free-space part is active; the roster is the
// channel's student list). One iteration: the screen pushed, until the synchronisation is
// over, the veil gone, board 1 drawn and the next frame rendered; then it is popped.
// Free-space lessons should cost what normal ones cost, and both grow linearly with N.
//
// Run from the build dir (sources and devserver of its own build; SORVANTI_SOURCE_DIR and
// SORVANTI_DEVSERVER override them):
//   bench/bench_FreeSpaceSync --benchmark_repetitions=5 --benchmark_report_aggregates_only
// Counters: students (N), firstSyncMs (the iteration's time, the same as the real time).

#include "screens/lesson/LessonViewController.h"

#include "engine/CommandHelper.h"
#include "engine/DrawItem.h"
#include "engine/ICommandChannel.h"
#include "engine/StudentCommandHelper.h"
#include "platform/store/LocalStore.h"
#include "platform/ui/AppWindow.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "shell/net/ReadKVFFile.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/views/ViewHelper.h"
#include "support/DevServer.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

constexpr int kStrokes = 5000;
constexpr int kPoints = 20;

class FreeSpaceStart : public UrlStartInfo
{
public:
    FreeSpaceStart() { setFreeSpaceItem(QJsonArray{1000000, "k7", "hana", 1, 2, ""}); }
};

QString envelope(const QString& body)
{
    return QStringLiteral("[#errorCode: 0, #recipients: [\"@Koushi\"], #senderID: \"koushi\", "
                          "#subject: \"Whiteboard data\", #content: [%1]]")
        .arg(body);
}

QJsonObject lecturerSlots()
{
    QJsonObject texts;
    texts.insert(QStringLiteral("@Koushi0"), envelope(QStringLiteral("#command: #execcommand, #data: [#msg: #setwbno, #Option: 1]")));
    quint32 seed = 11;
    const auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    };
    for (int s = 1; s <= kStrokes; ++s) {
        int x = 20 + next(760);
        int y = 20 + next(560);
        QString points;
        for (int k = 0; k < kPoints; ++k) {
            x = qBound(0, x + next(21) - 10, 800);
            y = qBound(0, y + next(21) - 10, 600);
            points += QStringLiteral("%1point(%2, %3)").arg(k ? ", " : "").arg(x).arg(y);
        }
        texts.insert(QStringLiteral("@Koushi%1").arg(s),
                     envelope(QStringLiteral("#command: #canvas_displayStroke, #data: [#member: \"#fat\", "
                                             "#from: \"koushi\", #options: [#ink: 8, #color: rgb( 255, 0, 0)], "
                                             "#strokelist: [%1]]")
                                  .arg(points)));
    }
    return texts;
}

bool waitFor(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Session {
    QTemporaryDir dir;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<platform::AppWindow> window;
    QString error;
    int students = -1;

    Session()
    {
        server = std::make_unique<DevServer>(QString(), QStringList{QStringLiteral("--rtmp-port"), QStringLiteral("0")},
                                             QStringList{QStringLiteral("HTTP"), QStringLiteral("RTMP"),
                                                         QStringLiteral("SO_CONTROL")});
        if (!server->isRunning()) {
            error = QStringLiteral("sample service: ") + server->errorString();
            return;
        }
        if (server->writeSlots(QStringLiteral("live01"), lecturerSlots()) < 0) {
            error = QStringLiteral("the lecturer's texts were refused");
            return;
        }
        Const::loadSettings({QStringLiteral("--service-root=") + server->url()});
        platform::LocalStore::setFolder(dir.filePath(QStringLiteral("stores")));
        ICommandChannel::setDefaultFactory(CommandHelper::factory());
        window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(window.get());
        LessonViewController::registerView();
        window->show();
        if (!QTest::qWaitForWindowExposed(window->window()))
            error = QStringLiteral("the window was not shown");
    }
    ~Session()
    {
        ViewHelper::uninstall();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ICommandChannel::setDefaultFactory({});
    }

    bool setStudents(int n)
    {
        if (n == students)
            return true;
        QJsonArray list{QStringLiteral("hana<<k7>>")};
        for (int i = 1; i < n; ++i)
            list.append(QStringLiteral("stu%1<<key%1>>").arg(i));
        students = n;
        return server->writeSlots(QStringLiteral("live01"), QJsonObject{{QStringLiteral("STUDENTS"), list}}) >= 0;
    }

    // The time from the push to the first frame after the first synchronisation with board
    // 1 drawn, in ms; -1 when it did not get there.
    double firstSync(bool freeSpace)
    {
        SystemParams::reset();
        ReadKVFFile::reset();
        CommonHelper::setUrlStartInfo(freeSpace ? std::make_shared<FreeSpaceStart>() : nullptr);
        LoginInfo session;
        session.setLoginId(QStringLiteral("student01"));
        SystemParams::setLoginInfo(session);
        QElapsedTimer t;
        t.start();
        ViewHelper::gotoNextView(LessonViewController::KIND,
                                 QVariantMap{{QStringLiteral("playMode"), QStringLiteral("#live")},
                                             {QStringLiteral("classID"), QStringLiteral("live01")}},
                                 {}, platform::Transition::immediate());
        auto* c = qobject_cast<LessonViewController*>(ViewHelper::nowController());
        const bool done = c && waitFor([c] {
            if (c->initView() || ViewHelper::waitView() || !c->scHelper() || c->initMode())
                return false;
            DrawItem* board = c->scHelper()->drawCtrl(QStringLiteral("activeDraw1"));
            return board && !board->isDrawingInBackground();
        });
        if (done)
            window->window()->grabWindow();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return done ? ms : -1;
    }
};

std::unique_ptr<Session> g_session;

void BM_FirstSync(benchmark::State& state)
{
    if (!g_session)
        g_session = std::make_unique<Session>();
    Session& s = *g_session;
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    const bool freeSpace = state.range(0) == 1;
    if (!s.setStudents(int(state.range(1)))) {
        state.SkipWithError("the student list was refused");
        return;
    }
    for (auto _ : state) {
        const double ms = s.firstSync(freeSpace);
        if (ms < 0) {
            state.SkipWithError("the first synchronisation did not end");
            return;
        }
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["students"] = double(state.range(1));
}
BENCHMARK(BM_FirstSync)
    ->ArgsProduct({{0, 1}, {50, 500, 2000, 10000}})
    ->ArgNames({"freeSpace", "students"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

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
