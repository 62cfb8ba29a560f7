#include "engine/CommandHelper.h"
#include "engine/ICommandChannel.h"
#include "platform/device/AppState.h"
#include "platform/device/InvokeChannel.h"
#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"
#include "platform/ui/AppWindow.h"
#include "shell/views/AlertHelper.h"
#include "shell/device/CameraSettingHelper.h"
#include "shell/core/CommonHelper.h"
#include "shell/login/CommonLoginController.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/core/Const.h"
#include "shell/login/LoginViewController.h"
#include "shell/login/MenuScreens.h"
#include "shell/device/PrivateRightHelper.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/views/ViewHelper.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

// Stands for the menu screen until the service menus register theirs: it goes back to
// the login screen on an error, as the menu screen does.
class MenuPlaceholderController : public CommonMainViewController
{
public:
    void creationCompleteHandler() override
    {
        CommonMainViewController::creationCompleteHandler();
        // The menu screen is where a start URL is carried out and the wait of its sign-in
        // ends; the placeholder has no action to run, so it only closes both.
        if (CommonHelper::hasUrlStartInfo())
            CommonHelper::urlStartInfo()->setEnabled(false);
        ViewHelper::hideWaitView();
    }
    void errorFunc() override { showFirstView(); }
};

void registerScreens()
{
    LoginViewController::registerView();
    if (!ViewHelper::window()->navigator().hasKind(MenuScreens::ClassListView))
        ViewHelper::registerView(MenuScreens::ClassListView,
                                 QUrl(QStringLiteral("qrc:/shell/login/MenuPlaceholderView.qml")),
                                 [] { return new MenuPlaceholderController; });
}

// The launch arguments that are the invoke's: everything but the options ("--name value"
// for the options that take one, "--name=value", "--flag").
QStringList invokeArguments(const QStringList& args)
{
    static const QStringList withValue{
        QStringLiteral("--settings"),         QStringLiteral("--service-root"),
        QStringLiteral("--identification-url"), QStringLiteral("--usage-log-url"),
        QStringLiteral("--no-login-user"),    QStringLiteral("--no-login-password"),
        QStringLiteral("--visitor-user"),     QStringLiteral("--visitor-password"),
        QStringLiteral("--start-url-key"),    QStringLiteral("--screenshot"),
        QStringLiteral("--show-alert"),
    };
    QStringList out;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg.startsWith(QLatin1String("--"))) {
            if (withValue.contains(arg))
                ++i;
            continue;
        }
        out << arg;
    }
    return out;
}

struct DemoOptions {
    QString screenshot;
    QStringList alerts;
    bool about = false;
};

// Takes the demo options out of args ("--name value" or "--name=value"); the rest stays.
DemoOptions takeDemoOptions(QStringList& args)
{
    DemoOptions options;
    QStringList rest;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        auto value = [&](const QString& name, QString* out) {
            if (arg == name && i + 1 < args.size()) {
                *out = args.at(++i);
                return true;
            }
            if (arg.startsWith(name + QLatin1Char('='))) {
                *out = arg.mid(name.size() + 1);
                return true;
            }
            return false;
        };
        QString text;
        if (value(QStringLiteral("--screenshot"), &options.screenshot))
            continue;
        if (value(QStringLiteral("--show-alert"), &text)) {
            options.alerts << text;
            continue;
        }
        if (arg == QLatin1String("--show-about")) {
            options.about = true;
            continue;
        }
        rest << arg;
    }
    args = rest;
    return options;
}

bool wantsScreenshot(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--screenshot", 12) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // A screenshot run draws without a display.
    if (wantsScreenshot(argc, argv)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
            qputenv("QT_QUICK_BACKEND", "software");
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("sorvanti"));

    QStringList args = QGuiApplication::arguments();
    const DemoOptions demo = takeDemoOptions(args);

    UncaughtErrorHandler::install();
    platform::guarded([&] { Const::loadSettings(args); });

    // A later launch hands its start URL to the running app and ends. A screenshot run
    // stands alone, so that it neither hands over nor takes a running app's invokes.
    const QString channelName = demo.screenshot.isEmpty()
        ? platform::InvokeChannel::defaultServerName()
        : platform::InvokeChannel::defaultServerName() + QStringLiteral("-shot-")
              + QString::number(QCoreApplication::applicationPid());
    platform::InvokeChannel invoke(channelName);
    if (invoke.start(invokeArguments(args)) == platform::InvokeChannel::Role::Secondary)
        return 0;

    // The platform and role of this build, before any screen reads them.
    CommonHelper::setOsType(Const::OS_TYPE_ANDROID);
    CommonHelper::setDeviceType(Const::DEVICE_TYPE_ANDROID);
    CommonHelper::setPlatformType(Const::PLATFORM_TYPE_ANDROID);
    CommonHelper::setRoleType(Const::ROLE_TYPE_STUDENT);
    platform::guarded([] { CameraSettingHelper::getSetting(); });

    // Lesson dispatchers talk to the media server through the RTMP command channel.
    ICommandChannel::setDefaultFactory(CommandHelper::factory());

    platform::AppState appState;
    appState.setActivateHandler([] { PrivateRightHelper::active(); });
    appState.setDeactivateHandler([] { PrivateRightHelper::inactive(); });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &appState,
                     [&appState](Qt::ApplicationState state) { appState.applicationStateChanged(state); });

    platform::AppWindow window;
    ViewHelper::install(&window);
    window.window()->setTitle(QStringLiteral("Sorvanti"));
    window.window()->setColor(Qt::black);
    window.show();

    CommonLoginController::setInvokeChannel(&invoke);
    platform::guarded([] {
        registerScreens();
        ViewHelper::gotoNextView(MenuScreens::LoginView, {}, {}, platform::Transition::immediate());
    });

    // The about pop-up first, so that the alerts lie over it.
    if (demo.about)
        platform::guarded([] { ViewHelper::showAboutDialog(); });
    for (const QString& text : demo.alerts)
        platform::guarded([&] {
            auto* alert = new AlertHelper;
            alert->show(ViewHelper::NowView(), text, QStringLiteral("お知らせ"), true);
        });

    if (!demo.screenshot.isEmpty()) {
        // Give the first frames time to be drawn, then capture and leave.
        platform::Time::scheduler().startOnce(1500, [&] {
            const bool saved = window.saveScreenshot(demo.screenshot);
            if (!saved)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(demo.screenshot));
            QGuiApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
