/*
 * Gives the shell's UI tests a real window whose registered kinds share one QML file and one
 * controller class. ShellFixture builds the clock and the window, hands the window to ViewHelper
 * and registers the kinds; stack() then opens screens, and the free functions find and click
 * controls on them. The controllers report through static members, so a test can read what a
 * screen did even after it was popped. setUp() must run before any of this and tearDown() after
 * it.
 */
#pragma once

#include "platform/time/Guard.h"
#include "platform/time/ManualClock.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/core/SystemError.h"
#include "shell/views/ViewHelper.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// A main screen of the tests. Its kind decides its errorFunc: "Login" goes back to the
// first screen, "Menu" pops itself, "Lesson" stays.
class ScreenController : public CommonMainViewController
{
    Q_OBJECT

public:
    // Static because the factory in setUp() creates the controllers and a test holds no pointer to
    // them.
    static inline QStringList log;
    static inline QStringList callouts;
    static inline std::function<void(ScreenController*, const QString&)> onCallout;

    void creationCompleteHandler() override
    {
        CommonMainViewController::creationCompleteHandler();
        log << "created " + viewId() + "(" + navigationData().toString() + ")";
    }
    void errorFunc() override
    {
        // Logged before the navigation below, so the count is that on entry: an alert opened after
        // errorFunc is not in it.
        log << "errorFunc " + viewId() + " popups=" + QString::number(ViewHelper::window()->popUps().size());
        if (viewId() == "Login")
            showFirstView();
        else if (viewId() == "Menu")
            popView();
    }
    void closeCallout(const QString& data) override
    {
        callouts << data;
        if (onCallout)
            onCallout(this, data);
    }
    Q_INVOKABLE void btnFail_clickHandler()
    {
        fromView([] { throw SystemError(QStringLiteral("ボタンの処理に失敗しました。")); });
    }
};

inline QUrl shellScreenUrl()
{
    return QUrl::fromLocalFile(qEnvironmentVariable("SORVANTI_SOURCE_DIR") + "/tests/ui/shell/ShellScreen.qml");
}

inline void flushDeletes()
{
    // deleteLater() normally waits for the event loop; sending these events by hand lets a test
    // check a QPointer straight away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline QObject* ctl(QQuickItem* view, const char* name)
{
    return platform::Controls::find(view, QString::fromLatin1(name));
}

inline QQuickItem* item(QQuickItem* view, const char* name)
{
    return platform::Controls::item(view, QString::fromLatin1(name));
}

inline void click(QQuickItem* target)
{
    // QVERIFY leaves only this function: a null target fails the test, but the caller carries on.
    QVERIFY(target);
    const QPointF centre(target->width() / 2, target->height() / 2);
    QTest::mouseClick(target->window(), Qt::LeftButton, {}, target->mapToScene(centre).toPoint());
}

struct ShellFixture
{
    std::unique_ptr<platform::ManualClock> clock;
    std::unique_ptr<platform::AppWindow> window;

    void setUp()
    {
        // The statics outlive each test, so they are emptied before a new screen can write to
        // them.
        ScreenController::log.clear();
        ScreenController::callouts.clear();
        ScreenController::onCallout = nullptr;
        clock = std::make_unique<platform::ManualClock>();
        window = std::make_unique<platform::AppWindow>();
        ViewHelper::install(window.get());
        for (const QString kind : {"Login", "Menu", "Lesson"})
            ViewHelper::registerView(kind, shellScreenUrl(), [] { return new ScreenController; });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window->window()));
    }

    void tearDown()
    {
        // ViewHelper was given the raw window pointer, so it lets go first. Deletes posted while
        // the window goes are run before the clock is destroyed.
        ViewHelper::uninstall();
        window.reset();
        flushDeletes();
        clock.reset();
    }

    // Login, then each further kind, without animation.
    void stack(const QStringList& kinds)
    {
        for (const QString& kind : kinds)
            ViewHelper::gotoNextView(kind, kind.toLower(), {}, platform::Transition::immediate());
    }

    QList<QQuickItem*> popUps() const { return window->popUps(); }
};
