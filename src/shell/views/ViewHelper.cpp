#include "shell/views/ViewHelper.h"

#include "platform/time/Guard.h"
#include "platform/time/Scheduler.h"
#include "platform/ui/AppWindow.h"
#include "platform/ui/Controls.h"
#include "shell/views/AboutViewController.h"
#include "shell/views/AlertHelper.h"
#include "shell/views/CommonMainViewController.h"
#include "shell/core/Const.h"
#include "shell/login/LoginSettingViewController.h"
#include "shell/text/MessageResource.h"
#include "shell/net/NetworkHelper.h"
#include "shell/views/ProgressViewController.h"
#include "shell/core/UncaughtErrorHandler.h"
#include "shell/start/UrlStartTransition.h"
#include "shell/views/WaitViewController.h"

#include <QDebug>
#include <QPointer>
#include <QQmlEngine>

#include <array>
#include <memory>

namespace {

struct State {
    QPointer<platform::AppWindow> window;
    QPointer<QQuickItem> nowView;
    QPointer<QQuickItem> waitView;
    QPointer<QQuickItem> progressView;
};

State& state()
{
    static State s;
    return s;
}

platform::AppWindow& requireWindow()
{
    auto* window = state().window.data();
    if (!window)
        throw std::logic_error("ViewHelper used before install()");
    return *window;
}

// Horizontal and vertical scale live in a Scale transform of the item, made on first use.
QObject* scaleTransform(QQuickItem* item, bool create)
{
    QQmlListReference transforms(item, "transform");
    for (qsizetype i = 0; i < transforms.count(); ++i) {
        QObject* t = transforms.at(i);
        if (t && t->objectName() == QLatin1String("_scaleXY"))
            return t;
    }
    if (!create)
        return nullptr;
    QQmlEngine* engine = qmlEngine(item);
    if (!engine && state().window)
        engine = state().window->engine();
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData("import QtQuick\nScale { objectName: \"_scaleXY\" }", QUrl());
    QObject* scale = component.create();
    if (!scale)
        return nullptr;
    scale->setParent(item);
    transforms.append(scale);
    return scale;
}

qreal scaleX(QQuickItem* item)
{
    QObject* t = scaleTransform(item, false);
    return t ? platform::Controls::get(t, "xScale").toReal() : 1.0;
}

qreal scaleY(QQuickItem* item)
{
    QObject* t = scaleTransform(item, false);
    return t ? platform::Controls::get(t, "yScale").toReal() : 1.0;
}

void setScaleXY(QQuickItem* item, qreal sx, qreal sy)
{
    if (QObject* t = scaleTransform(item, true)) {
        platform::Controls::set(t, "xScale", sx);
        platform::Controls::set(t, "yScale", sy);
    }
}

// One move of a control: four values stepped on a repeating timer owned by the control.
void animate(QQuickItem* target, bool grows, std::array<qreal, 4> to, int steps, int delay,
             std::function<std::array<qreal, 4>()> read, std::function<void(std::array<qreal, 4>)> write)
{
    if (!target)
        return;
    steps = qMax(1, steps);
    platform::Controls::setDepth(target, grows ? 999 : 998);
    const std::array<qreal, 4> from = read();
    std::array<qreal, 4> step{};
    for (int i = 0; i < 4; ++i)
        step[i] = (to[i] - from[i]) / steps;
    auto ticks = std::make_shared<int>(0);
    QPointer<QQuickItem> guard(target);
    platform::Time::scheduler().startRepeating(
        qMax(0, delay),
        [guard, ticks, steps, step, to, grows, read, write] {
            if (!guard)
                return;
            if (++*ticks >= steps) {
                write(to);
                platform::Controls::setDepth(guard, grows ? 999 : 0);
                return;
            }
            std::array<qreal, 4> now = read();
            for (int i = 0; i < 4; ++i)
                now[i] += step[i];
            write(now);
        },
        steps, target);
}

} // namespace

void ViewHelper::install(platform::AppWindow* window)
{
    State& s = state();
    s.window = window;
}

void ViewHelper::uninstall()
{
    State& s = state();
    s.window = nullptr;
    s.nowView = nullptr;
    s.waitView = nullptr;
    s.progressView = nullptr;
}

platform::AppWindow* ViewHelper::window()
{
    return state().window;
}

void ViewHelper::registerView(const QString& kind, const QUrl& view,
                              std::function<CommonMainViewController*()> makeController)
{
    requireWindow().navigator().registerKind(
        kind, platform::ScreenKind{view, [make = std::move(makeController)]() -> platform::ViewController* {
                                       return make ? make() : new CommonMainViewController;
                                   }});
}

QQuickItem* ViewHelper::NowView()
{
    return state().nowView;
}

void ViewHelper::setNowView(QQuickItem* view)
{
    const bool first = !state().nowView && view;
    state().nowView = view;
    if (first)
        UncaughtErrorHandler::screenAvailable();
}

void ViewHelper::InitViewCommon(QQuickItem* view)
{
    setNowView(view);
}

CommonMainViewController* ViewHelper::nowController()
{
    return qobject_cast<CommonMainViewController*>(platform::ViewController::of(NowView()));
}

void ViewHelper::showView(QQuickItem* view)
{
    platform::Controls::setOpacity(view, 1);
}

void ViewHelper::hideView(QQuickItem* view)
{
    platform::Controls::setOpacity(view, 0);
}

void ViewHelper::gotoNextView(const QString& kind, const QVariant& data, const QVariant& context,
                              Transition transition)
{
    requireWindow().navigator().push(kind, data, context, transition);
}

void ViewHelper::gotoPrevView(Transition transition)
{
    requireWindow().navigator().pop(transition);
}

void ViewHelper::gotoFirstView(Transition transition)
{
    requireWindow().navigator().popToFirst(transition);
}

void ViewHelper::showWaitView(std::function<void(bool)> before, bool flag)
{
    State& s = state();
    if (s.waitView)
        return;
    if (before)
        before(flag);
    s.waitView = requireWindow().openPopUp(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Shell/WaitView.qml")),
                                           new WaitViewController, QSizeF(360, 100), NowView(), {});
}

void ViewHelper::hideWaitView(std::function<void(bool)> after, bool flag)
{
    State& s = state();
    if (QQuickItem* wait = s.waitView) {
        s.waitView = nullptr;
        if (s.window)
            s.window->closePopUp(wait);
    }
    if (after)
        after(flag);
}

QQuickItem* ViewHelper::waitView()
{
    return state().waitView;
}

void ViewHelper::showProgressView()
{
    State& s = state();
    if (s.progressView)
        return;
    s.progressView = requireWindow().openPopUp(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Shell/ProgressView.qml")),
                                               new ProgressViewController, QSizeF(360, 140), NowView(), {});
}

void ViewHelper::hideProgressView()
{
    State& s = state();
    if (QQuickItem* progress = s.progressView) {
        s.progressView = nullptr;
        if (s.window)
            s.window->closePopUp(progress);
    }
}

QQuickItem* ViewHelper::progressView()
{
    return state().progressView;
}

ProgressViewController* ViewHelper::progressViewController()
{
    return qobject_cast<ProgressViewController*>(platform::ViewController::of(progressView()));
}

void ViewHelper::MoveAndZoomCtrl(QQuickItem* target, qreal x, qreal y, qreal width, qreal height,
                                 int steps, int delay)
{
    if (!target)
        return;
    QPointer<QQuickItem> item(target);
    animate(
        target, target->width() < width, {x, y, width, height}, steps, delay,
        [item]() -> std::array<qreal, 4> {
            return {item->x(), item->y(), item->width(), item->height()};
        },
        [item](std::array<qreal, 4> v) {
            item->setX(v[0]);
            item->setY(v[1]);
            item->setWidth(v[2]);
            item->setHeight(v[3]);
        });
}

void ViewHelper::MoveAndReScaleCtrl(QQuickItem* target, qreal x, qreal y, qreal sx, qreal sy, int steps,
                                    int delay)
{
    if (!target)
        return;
    QPointer<QQuickItem> item(target);
    animate(
        target, scaleX(target) < sx, {x, y, sx, sy}, steps, delay,
        [item]() -> std::array<qreal, 4> {
            return {item->x(), item->y(), scaleX(item), scaleY(item)};
        },
        [item](std::array<qreal, 4> v) {
            item->setX(v[0]);
            item->setY(v[1]);
            setScaleXY(item, v[2], v[3]);
        });
}

QPointF ViewHelper::scaleOf(QQuickItem* target)
{
    return target ? QPointF(scaleX(target), scaleY(target)) : QPointF(1, 1);
}

void ViewHelper::runErrorFunc()
{
    // The alert must open even when the screen's own reaction fails.
    try {
        if (CommonMainViewController* controller = nowController())
            controller->errorFunc();
    } catch (const std::exception& e) {
        qWarning() << "errorFunc failed:" << e.what();
    } catch (...) {
        qWarning() << "errorFunc failed";
    }
}

void ViewHelper::showErrorAlert(const QString& message)
{
    auto* alert = new AlertHelper;
    alert->setOkCloseFunction([] { hideWaitView(); });
    runErrorFunc();
    alert->show(NowView(), message, MessageResource::ERROR(), false);
}

void ViewHelper::showErrorAlertView(const QString& message)
{
    auto* alert = new AlertHelper;
    runErrorFunc();
    alert->show(NowView(), message, MessageResource::ERROR(), false);
}

void ViewHelper::showNotifyAlert(const QVariantMap& notification)
{
    const QString title = notification.value(QStringLiteral("title")).toString();
    const QString message = notification.value(QStringLiteral("message")).toString();
    const QString url = notification.value(QStringLiteral("url")).toString();
    auto* alert = new AlertHelper;
    if (url.isEmpty()) {
        alert->setOkCloseFunction([] { hideWaitView(); });
        alert->show(NowView(), message, title, false, MessageResource::CLOSE());
        return;
    }
    alert->setOkCloseFunction([url] {
        hideWaitView();
        NetworkHelper::showUrlToBrowser(url);
    });
    alert->setCancelCloseFunction([] { hideWaitView(); });
    alert->show(NowView(), message, title, true, MessageResource::SHOW_DETAILS(), MessageResource::CLOSE());
}

void ViewHelper::showBoughtAlert()
{
    auto* alert = new AlertHelper;
    alert->show(NowView(), MessageResource::MSG_BOUGHT_LESSON(), MessageResource::MSG_LESSON_BUY_SCREEN(), false);
}

void ViewHelper::showAboutDialog()
{
    requireWindow().openPopUp(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Shell/AboutView.qml")), new AboutViewController,
                              QSizeF(Const::ABOUT_WIDTH, Const::ABOUT_HEIGHT), NowView(), {});
}

void ViewHelper::showLoginSettingDialog()
{
    requireWindow().openPopUp(QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Shell/LoginSettingView.qml")),
                              new LoginSettingViewController,
                              QSizeF(Const::LOGIN_SETTING_WIDTH, Const::LOGIN_SETTING_HEIGHT), NowView(), {});
}

ViewHelper::Transition ViewHelper::urlStartTransition(const std::shared_ptr<UrlStartInfo>& startUrl)
{
    if (const UrlStartTransition* slide = UrlStartTransition::urlStartTransition(startUrl))
        return platform::Transition{slide->durationMs};
    return std::nullopt;
}
