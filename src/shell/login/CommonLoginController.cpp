/*
 * Leads two ways of signing in, a typed login and a start URL, through one static Road that
 * outlives the login screens. A typed login enters at authLogin; while no sign-in URL is known its
 * credentials wait in the Road, and afterCbServiceLogin sends them once the service list is read.
 * A start URL enters at actionUrlStart, which reads the list and goes on to startIdCheck, where
 * the screen is hidden during the check. Replies of both ways meet in finishLogin.
 * setInvokeChannel must run before the first creationCompleteHandler, since the invoke handler is
 * installed there.
 */
#include "shell/login/CommonLoginController.h"

#include "platform/device/Device.h"
#include "platform/device/InvokeChannel.h"
#include "platform/ui/AppWindow.h"
#include "shell/login/LoginLogic.h"
#include "shell/login/MenuScreens.h"
#include "shell/text/MessageResource.h"
#include "shell/start/NotificationLogic.h"
#include "shell/login/ServiceListLogic.h"
#include "shell/text/StringHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartHolder.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/views/ViewHelper.h"

#include <QPointer>

const QString CommonLoginController::appKey = QStringLiteral("webAppURL");

namespace {

struct Road {
    // Parent of the request logic; replies of a forgotten road end with it.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    // Both logic objects are made on first use as children of owner and are deleted with it, so
    // nothing else may delete them.
    LoginLogic* loginLogic = nullptr;
    ServiceListLogic* serviceListLogic = nullptr;
    QString waitingLoginId;
    QString waitingPassword;
    bool signInPending = false;
    // The login screen stays transparent while a start URL's check is under way.
    bool hiddenForStartUrl = false;
    // A QPointer turns null when its object is destroyed, so a reply that arrives between two
    // login screens finds null and not a dangling pointer.
    QPointer<CommonLoginController> screen;
    QPointer<platform::InvokeChannel> channel;
    bool listening = false;
};

std::unique_ptr<Road>& roadPtr()
{
    // Held by pointer so that resetRoad can replace the whole state in one step. A Road reference
    // taken before that call must not be used after it.
    static std::unique_ptr<Road> road = std::make_unique<Road>();
    return road;
}

Road& road()
{
    return *roadPtr();
}

void setShown(QQuickItem* view, bool shown)
{
    if (!view)
        return;
    // Done for hiding too, so that showView and hideView both start from an item whose visible
    // flag is on.
    view->setVisible(true);
    if (shown)
        ViewHelper::showView(view);
    else
        ViewHelper::hideView(view);
}

} // namespace

CommonLoginController::CommonLoginController(QObject* parent)
    : CommonMainViewController(parent)
{
}

CommonLoginController::~CommonLoginController() = default;

void CommonLoginController::creationCompleteHandler()
{
    CommonMainViewController::creationCompleteHandler();
    platform::Device::setKeepAwake(true);
    resetConfiguration();
    Road& r = road();
    r.screen = this;
    if (!r.listening && r.channel) {
        // The base returns an empty handler, which leaves listening false, so a later screen that
        // supplies one can still install it. Once one is installed, later screens leave it in
        // place.
        if (InvokeHandler handler = wholeRunInvokeHandler()) {
            r.listening = true;
            r.channel->setHandler(std::move(handler));
        }
    }
    if (QQuickItem* screen = targetView())
        screen->setSize(QSizeF(platform::AppWindow::DesignWidth, platform::AppWindow::DesignHeight));
    // A screen built while the start URL's check is running has to come up hidden like the one
    // before it. With no start URL left the flag is out of date and is cleared.
    if (r.hiddenForStartUrl && UrlStartHolder::hasUrlStartInfo())
        setShown(targetView(), false);
    else
        r.hiddenForStartUrl = false;
}

void CommonLoginController::showNotifyIfNeedFunc()
{
    if (auto notification = NotificationLogic::getNotification()) {
        ViewHelper::showNotifyAlert(*notification);
        NotificationLogic::setShown(true);
    }
}

void CommonLoginController::readServiceList(std::function<void()> after)
{
    serviceListLogic().readServiceList(appKey, std::move(after));
}

void CommonLoginController::afterCbServiceLogin()
{
    Road& r = road();
    // An error alert shown meanwhile (another read failing) ended the tap and forgot its
    // credentials: the student taps again.
    if (!r.signInPending)
        return;
    // Calls LoginLogic directly: this class's own authLogin would read the service list again if
    // the sign-in URL were still empty, and could go round without end.
    loginLogic().authLogin(r.waitingLoginId, r.waitingPassword, &CommonLoginController::finishLogin,
                           [](int) { releaseSignIn(); });
}

void CommonLoginController::afterCbServiceList()
{
    showNotifyIfNeedFunc();
    if (UrlStartHolder::hasUrlStartInfo())
        startIdCheck();
}

QString CommonLoginController::checkInputData(const QString& loginId, const QString& password)
{
    QString text;
    if (loginId.isEmpty())
        text += StringHelper::replaceParamMsg(MessageResource::MSG_ERROR_REQUIRED(), {MessageResource::LOGIN_ID()})
            + u'\n';
    if (password.isEmpty())
        text += StringHelper::replaceParamMsg(MessageResource::MSG_ERROR_REQUIRED(), {MessageResource::PASSWORD()})
            + u'\n';
    return text;
}

void CommonLoginController::authLogin(const QString& loginId, const QString& password)
{
    // The credentials wait in the Road until the list is read; a second call meanwhile overwrites
    // them. The caller must have called beginSignIn before, or afterCbServiceLogin returns without
    // sending anything.
    if (SystemParams::AuthUrl().isEmpty()) {
        Road& r = road();
        r.waitingLoginId = loginId;
        r.waitingPassword = password;
        readServiceList(&CommonLoginController::afterCbServiceLogin);
        return;
    }
    loginLogic().authLogin(loginId, password, &CommonLoginController::finishLogin, [](int) { releaseSignIn(); });
}

void CommonLoginController::afterCbLogin()
{
    if (loginLogic().lastLoinResuleMsg().isEmpty())
        return;
    showScreenAgain();
    resetConfiguration(true);
}

void CommonLoginController::actionUrlStart(std::shared_ptr<UrlStartInfo> startUrl)
{
    // Stored first: the notification's targeting reads its service id.
    UrlStartHolder::setUrlStartInfo(std::move(startUrl));
    // LoginLogic sends one check and then refuses more, so each new start URL has to reset it
    // first.
    loginLogic().resetIdCheck();
    try {
        readServiceList(&CommonLoginController::afterCbServiceList);
    } catch (...) {
        // Drops the start URL when the read throws, so that a later service list does not start a
        // check for it.
        resetConfiguration(true);
        throw;
    }
}

void CommonLoginController::setInvokeChannel(platform::InvokeChannel* channel)
{
    road().channel = channel;
}

LoginLogic& CommonLoginController::loginLogic()
{
    Road& r = road();
    if (!r.loginLogic)
        r.loginLogic = new LoginLogic(r.owner.get());
    return *r.loginLogic;
}

ServiceListLogic& CommonLoginController::serviceListLogic()
{
    Road& r = road();
    if (!r.serviceListLogic)
        r.serviceListLogic = new ServiceListLogic(r.owner.get());
    return *r.serviceListLogic;
}

CommonLoginController* CommonLoginController::current()
{
    return road().screen;
}

bool CommonLoginController::signInPending()
{
    return road().signInPending;
}

void CommonLoginController::resetRoad()
{
    // Has to come before the swap: the channel and the listening flag are in the old Road, and
    // without them the handler could not be taken off the channel.
    if (road().channel && road().listening)
        road().channel->setHandler({});
    roadPtr() = std::make_unique<Road>();
}

void CommonLoginController::beginSignIn()
{
    road().signInPending = true;
}

void CommonLoginController::releaseSignIn()
{
    Road& r = road();
    r.signInPending = false;
    r.waitingLoginId.clear();
    r.waitingPassword.clear();
}

void CommonLoginController::finishLogin()
{
    // Released before the screen is told: a sign-in begun from within afterCbLogin would otherwise
    // lose its flag and its waiting credentials here.
    releaseSignIn();
    if (CommonLoginController* screen = current()) {
        screen->afterCbLogin();
        return;
    }
    if (!loginLogic().lastLoinResuleMsg().isEmpty()) {
        showScreenAgain();
        resetConfiguration(true);
    }
    pushMenuOrAlert();
}

void CommonLoginController::pushMenuOrAlert()
{
    const QString message = loginLogic().lastLoinResuleMsg();
    if (message.isEmpty())
        ViewHelper::gotoNextView(MenuScreens::ClassListView, {}, {},
                                 ViewHelper::urlStartTransition(UrlStartHolder::urlStartInfo()));
    else
        ViewHelper::showErrorAlert(message);
}

void CommonLoginController::resetConfiguration(bool dropStartUrl)
{
    SystemParams::setServiceId(QStringLiteral(""));
    SystemParams::setLoadMenu(QStringLiteral(""));
    if (dropStartUrl || !UrlStartHolder::hasUrlStartInfo())
        UrlStartHolder::setUrlStartInfo(nullptr);
}

void CommonLoginController::startIdCheck()
{
    // Tested before anything is hidden. LoginLogic returns without a callback when the check URL
    // is empty, and the screen would then stay hidden behind the wait view.
    if (!UrlStartHolder::hasUrlStartInfo() || SystemParams::IdCheckUrl().isEmpty())
        return;
    // Set before gotoFirstView, because a login screen created by that navigation reads the flag
    // in creationCompleteHandler.
    road().hiddenForStartUrl = true;
    if (CommonLoginController* screen = current())
        setShown(screen->targetView(), false);
    ViewHelper::showWaitView();
    // At a launch the login screen is the first screen already; while the app runs this
    // closes the menu or lesson screen on display.
    ViewHelper::gotoFirstView(ViewHelper::urlStartTransition(UrlStartHolder::urlStartInfo()));
    loginLogic().startIdCheck(&CommonLoginController::finishLogin, &CommonLoginController::afterErrRequest,
                              &CommonLoginController::afterFailRequest);
}

void CommonLoginController::showScreenAgain()
{
    road().hiddenForStartUrl = false;
    if (CommonLoginController* screen = current())
        setShown(screen->targetView(), true);
    // Callers run resetConfiguration(true) only after this method: it drops the start URL, and
    // this test would then leave the wait view up.
    if (UrlStartHolder::hasUrlStartInfo())
        ViewHelper::hideWaitView();
}

void CommonLoginController::afterErrRequest(int status)
{
    showScreenAgain();
    resetConfiguration(true);
    ViewHelper::showErrorAlert(StringHelper::replaceParamMsg(MessageResource::ERROR_NETWORK_STATUS(), {status}));
}

void CommonLoginController::afterFailRequest(int)
{
    // The request service shows the connect error right after this.
    showScreenAgain();
    resetConfiguration(true);
}
