// Opening a live lesson as the student sees it: the menu screen of the sample service
// (devserver) pushes the lesson screen as it does for a tap on a lesson's row, with its own
// transition (the 300 ms slide over the menu screen), and the app's window renders the frames
// itself (its render loop, offscreen on the software renderer, at the design size). The
// lesson screen slides in under its wait pop-up and veil, while it reads its set-up from the
// service.
//
// BM_PushToFirstFrame: manual time from the push to the first frame the window renders
// after it (the slide's first step, the wait pop-up shown: wait_shown is 1 when it was up in
// that frame); slide_end_ms: from the push to the first frame after the slide's last step.
//
// Run from the build dir; it finds the sources and the devserver of its own build
// (SORVANTI_SOURCE_DIR, SORVANTI_DEVSERVER override them):
//   bench/bench_LessonPush

#include "menus/ClassListViewController.h"
#include "screens/lesson/LessonViewController.h"

#include "engine/CommandHelper.h"
#include "engine/ICommandChannel.h"
#include "platform/store/LocalStore.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Navigator.h"
#include "shell/core/CommonHelper.h"
#include "shell/core/Const.h"
#include "shell/core/SystemParams.h"
#include "shell/login/LoginInfo.h"
#include "shell/login/MenuScreens.h"
#include "shell/login/ServiceListLogic.h"
#include "shell/views/ViewHelper.h"
#include "support/DevServer.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Runs the event loop until done() holds, waking for every event.
bool spin(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.start(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Session {
    QTemporaryDir dir;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<platform::AppWindow> window;
    QString error;

    Session()
    {
        server = std::make_unique<DevServer>();
        if (!server->isRunning()) {
            error = QStringLiteral("sample service: ") + server->errorString();
            return;
        }
        Const::loadSettings({QStringLiteral("--service-root=") + server->url()});
        SystemParams::reset();
        CommonHelper::setUrlStartInfo(nullptr);
        CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
        CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
        CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
        CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
        platform::LocalStore::setFolder(dir.filePath(QStringLiteral("stores")));
        ICommandChannel::setDefaultFactory(CommandHelper::factory());
        window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(window.get());
        ClassListViewController::registerViews();
        LessonViewController::registerView();
        window->show();
        if (!QTest::qWaitForWindowExposed(window->window())) {
            error = QStringLiteral("the window was not shown");
            return;
        }
        // Signed in as the login road leaves it: the service list read, a session.
        ServiceListLogic serviceList;
        bool listRead = false;
        serviceList.readServiceList(QStringLiteral("webAppURL"), [&listRead] { listRead = true; });
        if (!spin([&listRead] { return listRead; }, 10000)) {
            error = QStringLiteral("the service list was not read: ")
                  + QString::fromUtf8(QJsonDocument(server->requests()).toJson(QJsonDocument::Compact));
            return;
        }
        LoginInfo session;
        session.setLoginId(QStringLiteral("student1"));
        session.setSessionId(QStringLiteral("session-student1"));
        SystemParams::setLoginInfo(session);
        ViewHelper::gotoNextView(MenuScreens::ClassListView, {}, {}, platform::Transition::immediate());
        if (!menuReady())
            error = QStringLiteral("the menu screen did not come up");
    }
    ~Session()
    {
        ViewHelper::uninstall();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    platform::Navigator& nav() const { return window->navigator(); }
    // The menu screen in sight and settled: read, no wait pop-up, no slide.
    bool menuReady() const
    {
        QElapsedTimer settledFor;
        return spin([&] {
            QQuickItem* top = ViewHelper::NowView();
            const bool ready = nav().topKind() == MenuScreens::ClassListView && !nav().isTransitioning() && top
                && top->opacity() == 1.0 && !ViewHelper::waitView();
            if (!ready)
                settledFor.invalidate();
            else if (!settledFor.isValid())
                settledFor.start();
            return ready && settledFor.elapsed() > 500;
        }, 20000);
    }
};

std::unique_ptr<Session> g_session;

void BM_PushToFirstFrame(benchmark::State& state)
{
    state.SetLabel("menu pushes the live lesson: push to first frame (slide, wait pop-up)");
    if (!g_session)
        g_session = std::make_unique<Session>();
    Session& s = *g_session;
    if (!s.error.isEmpty()) {
        state.SkipWithError(qPrintable(s.error));
        return;
    }
    QQuickWindow* w = s.window->window();
    double slideEnd = 0;
    int waitShown = 0;
    for (auto _ : state) {
        double first = -1;
        double end = -1;
        bool waitInFirst = false;
        bool pushed = false;
        QElapsedTimer t;
        const auto frames = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] {
            if (!pushed)
                return;
            const double ms = double(t.nsecsElapsed()) / 1e6;
            if (first < 0) {
                first = ms;
                waitInFirst = ViewHelper::waitView() != nullptr;
            }
            if (end < 0 && !s.nav().isTransitioning())
                end = ms;
        });
        t.start();
        pushed = true;
        // As the menu screen pushes a lesson (CommonClassListController::pushLesson).
        ViewHelper::gotoNextView(LessonViewController::KIND,
                                 QVariantMap{{QStringLiteral("playMode"), QStringLiteral("#live")},
                                             {QStringLiteral("classID"), QStringLiteral("live01")}},
                                 {}, ViewHelper::urlStartTransition(CommonHelper::urlStartInfo()));
        const bool shown = spin([&] { return first >= 0 && end >= 0; }, 10000);
        QObject::disconnect(frames);
        if (!shown) {
            state.SkipWithError("the lesson screen did not slide in");
            return;
        }
        state.SetIterationTime(first / 1000.0);
        slideEnd += end;
        waitShown += waitInFirst ? 1 : 0;

        state.PauseTiming();
        ViewHelper::gotoPrevView(platform::Transition::immediate());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!s.menuReady()) {
            state.SkipWithError("the menu screen did not come back");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["slide_end_ms"] = slideEnd / double(state.iterations());
    state.counters["wait_shown"] = double(waitShown) / double(state.iterations());
}
BENCHMARK(BM_PushToFirstFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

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
