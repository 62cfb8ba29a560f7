#include "platform/device/AppState.h"
#include "platform/device/InvokeChannel.h"
#include "platform/store/LocalStore.h"
#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Navigator.h"
#include "platform/ui/SceneGraphBackend.h"
#include "shell/views/AlertHelper.h"
#include "shell/device/CameraSettingHelper.h"
#include "shell/core/CommonHelper.h"
#include "shell/login/CommonLoginController.h"
#include "shell/core/Const.h"
#include "shell/core/LaunchOptions.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/device/PrivateRightHelper.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/views/ViewHelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

// VmHWM of /proc/self/status; -1 where there is none.
long long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The menu and lesson screens, with the engine, the players and FFmpeg, lie in a module
// beside the program: loaded at the first push of one of them, so that the start maps
// only what the login screen needs.
void loadScreensModule()
{
    QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/" SORVANTI_SCREENS_MODULE_NAME));
    using Register = void (*)();
    const auto registerScreens = reinterpret_cast<Register>(module.resolve("sorvantiRegisterScreens"));
    if (!registerScreens)
        throw std::runtime_error("cannot load the screens: " + module.errorString().toStdString());
    registerScreens();
}

} // namespace

int main(int argc, char** argv)
{
    // A screenshot run draws without a display.
    if (LaunchOptions::wantsScreenshot(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("sorvanti"));

    const QStringList args = QGuiApplication::arguments().mid(1);
    const LaunchOptions options(args);
    const QString screenshot = options.value(QStringLiteral("screenshot"));

    UncaughtErrorHandler::install();
    platform::guarded([&] { Const::loadSettings(args); });

    // A later launch hands its start URL to the running app and ends. A screenshot run
    // stands alone, so that it neither hands over nor takes a running app's invokes.
    const QString channelName = screenshot.isEmpty()
        ? platform::InvokeChannel::defaultServerName()
        : platform::InvokeChannel::defaultServerName() + QStringLiteral("-shot-")
              + QString::number(QCoreApplication::applicationPid());
    platform::InvokeChannel invoke(channelName);
    if (invoke.start(options.invokeArguments()) == platform::InvokeChannel::Role::Secondary)
        return 0;

    // The platform and role of this build, before any screen reads them.
    CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
    CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
    CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
    CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
    platform::guarded([] { CameraSettingHelper::getSetting(); });

    platform::AppState appState;
    appState.setActivateHandler([] { PrivateRightHelper::active(); });
    appState.setDeactivateHandler([] { PrivateRightHelper::inactive(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &appState,
                     [&appState](Qt::ApplicationState state) { appState.applicationStateChanged(state); });

    // Before the first window: the scene graph is fixed once one exists.
    platform::SceneGraphBackend::choose(options.value(QStringLiteral("quick-backend")));
    platform::AppWindow window;
    ViewHelper::install(&window);
    window.window()->setTitle(QStringLiteral("Sorvanti"));
    window.window()->setColor(Qt::black);
    window.show();

    CommonLoginController::setInvokeChannel(&invoke);
    platform::guarded([&] {
        LoginViewController::registerView();
        window.navigator().setKindLoader(loadScreensModule);
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
    });

    // The about pop-up first, so that the alerts lie over it.
    if (options.isSet(QStringLiteral("show-about")))
        platform::guarded([] { ViewHelper::showAboutDialog(); });
    for (const QString& text : options.values(QStringLiteral("show-alert")))
        platform::guarded([&] {
            auto* alert = new AlertHelper;
            alert->show(ViewHelper::NowView(), text, QStringLiteral("お知らせ"), true);
        });

    // The layout state the next lesson screen opens in, as the gear menu keeps it.
    if (const QString state = options.value(QStringLiteral("lesson-state")); !state.isEmpty()) {
        platform::LocalStore store = platform::LocalStore::open(QStringLiteral("sorvanti"));
        store.setValue(QStringLiteral("state"), state);
        store.flush();
    }

    if (options.isSet(QStringLiteral("startup-report"))) {
        // The first frame is what the student waits for; the peak is read once the first
        // screen has settled.
        QObject::connect(
            window.window(), &QQuickWindow::frameSwapped, &app,
            [] {
                static bool reported = false;
                if (std::exchange(reported, true))
                    return;
                std::printf("first-frame\n");
                std::fflush(stdout);
                platform::Time::scheduler().startOnce(500, [] {
                    std::printf("peak-kb %lld\n", peakResidentKb());
                    std::fflush(stdout);
                    QGuiApplication::exit(0);
                });
            },
            Qt::QueuedConnection);
    }
    if (!screenshot.isEmpty()) {
        // Give the first frames time to be drawn (and a start URL time to reach its
        // screen), then capture and leave.
        bool ok = false;
        const int after = options.value(QStringLiteral("screenshot-after")).toInt(&ok);
        platform::Time::scheduler().startOnce(ok && after > 0 ? after : 1500, [&] {
            const bool saved = window.saveScreenshot(screenshot);
            if (!saved)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
            QGuiApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
