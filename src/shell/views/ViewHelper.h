#pragma once

#include "platform/ui/Navigator.h"

#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class AppWindow;
}
class CommonMainViewController;
class ProgressViewController;
class UrlStartInfo;

// Navigation, pop-ups, alerts and control animations for every screen. Static: it keeps
// the current screen (NowView) and the one wait and one progress pop-up for the whole run.
class ViewHelper
{
public:
    ViewHelper() = delete;

    using Transition = std::optional<platform::Transition>;

    // Binds the helper to the app window; call once the window exists.
    static void install(platform::AppWindow* window);
    // Forgets the window and every shown pop-up (tests).
    static void uninstall();
    static platform::AppWindow* window();

    // Screen kinds, pushed by name.
    static void registerView(const QString& kind, const QUrl& view,
                             std::function<CommonMainViewController*()> makeController);

    // The current main screen: the last one whose creation completed.
    static QQuickItem* NowView();
    static void setNowView(QQuickItem* view);
    static void InitViewCommon(QQuickItem* view);
    // The controller of the current screen, or null.
    static CommonMainViewController* nowController();

    static void showView(QQuickItem* view);
    static void hideView(QQuickItem* view);

    static void gotoNextView(const QString& kind, const QVariant& data = {}, const QVariant& context = {},
                             Transition transition = std::nullopt);
    static void gotoPrevView(Transition transition = std::nullopt);
    static void gotoFirstView(Transition transition = std::nullopt);

    static void showWaitView(std::function<void(bool)> before = {}, bool flag = true);
    static void hideWaitView(std::function<void(bool)> after = {}, bool flag = true);
    static QQuickItem* waitView();

    static void showProgressView();
    static void hideProgressView();
    static QQuickItem* progressView();
    static ProgressViewController* progressViewController();

    // Moves and resizes (or rescales) a control in equal steps, one per tick of a repeating
    // timer, ending on the exact values. A growing control is drawn on top (999) during
    // and after the move; another one at 998 during the move and 0 afterwards.
    static void MoveAndZoomCtrl(QQuickItem* target, qreal x, qreal y, qreal width, qreal height,
                                int steps = 5, int delay = 10);
    static void MoveAndReScaleCtrl(QQuickItem* target, qreal x, qreal y, qreal scaleX, qreal scaleY,
                                   int steps = 5, int delay = 10);
    // The scale that MoveAndReScaleCtrl gave a control; (1, 1) before any.
    static QPointF scaleOf(QQuickItem* target);

    // The shared alerts, over the current screen.
    static void showErrorAlert(const QString& message);
    static void showErrorAlertView(const QString& message);
    // notification: `title`, `message`, `url` ("" without one).
    static void showNotifyAlert(const QVariantMap& notification);
    static void showBoughtAlert();
    static void showAboutDialog();
    // A new login-settings pop-up over the current screen; each call opens another.
    static void showLoginSettingDialog();

    // No duration while the start URL is being acted on; otherwise the default transition.
    static Transition urlStartTransition(const std::shared_ptr<UrlStartInfo>& startUrl);

private:
    static void runErrorFunc();
};
