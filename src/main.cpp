#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"
#include "platform/ui/AppWindow.h"
#include "shell/AlertHelper.h"
#include "shell/Const.h"
#include "shell/UncaughtErrorHandler.h"
#include "shell/ViewHelper.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

// The first screen kind of the stack.
const QString FirstScreenKind = QStringLiteral("StartView");

void registerScreens()
{
    ViewHelper::registerView(QStringLiteral("StartView"), QUrl(QStringLiteral("qrc:/assets/qml/StartView.qml")),
                             nullptr);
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

    platform::AppWindow window;
    ViewHelper::install(&window);
    window.window()->setTitle(QStringLiteral("Sorvanti"));
    window.show();

    platform::guarded([] {
        registerScreens();
        ViewHelper::gotoNextView(FirstScreenKind, {}, {}, platform::Transition::immediate());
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
        platform::Time::scheduler().startOnce(400, [&] {
            const bool saved = window.saveScreenshot(demo.screenshot);
            if (!saved)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(demo.screenshot));
            QGuiApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
