#include "menus/CommonClassListController.h"

#include "shell/core/CommonHelper.h"
#include "shell/net/ComuServerHelper.h"
#include "shell/core/Const.h"
#include "shell/login/LoginInfo.h"
#include "shell/login/LoginLogic.h"
#include "shell/core/MenuType.h"
#include "shell/text/MessageResource.h"
#include "shell/net/NetworkHelper.h"
#include "shell/device/PrivateRightHelper.h"
#include "shell/core/SystemParams.h"
#include "shell/start/UrlStartInfo.h"
#include "shell/views/MenuCalloutView.h"
#include "shell/views/ViewHelper.h"
#include "menus/MenuScreenHost.h"
#include "platform/time/Guard.h"

#include <QGuiApplication>
#include <QPointer>

const QString CommonClassListController::LESSON_VIEW = QStringLiteral("LessonView");
const QString CommonClassListController::MOVIE_VIEW = QStringLiteral("MovieView");
const QString CommonClassListController::LOAD_MENU_BUY = QStringLiteral("Buy");

namespace {

const QString kType = QStringLiteral("#type");

QString sessionId()
{
    const auto session = SystemParams::loginInfo();
    return session ? session->SessionId() : QStringLiteral("");
}

QString loginId()
{
    const auto session = SystemParams::loginInfo();
    return session ? session->LoginId() : QStringLiteral("");
}

QString password()
{
    const auto user = SystemParams::UserInfo();
    return user ? user->Password() : QStringLiteral("");
}

bool holdsError(const QString& reply)
{
    return reply.contains(QStringLiteral("<error>"), Qt::CaseInsensitive);
}

} // namespace

// Wraps a callback so that it does nothing once the screen is removed or destroyed.
template <typename Fn>
auto CommonClassListController::guard(Fn fn)
{
    QPointer<CommonClassListController> self(this);
    return [self, fn](auto&&... args) {
        if (self && self->alive())
            fn(std::forward<decltype(args)>(args)...);
    };
}

CommonClassListController::CommonClassListController(IClassListHost& host, const QString& nextViewClass,
                                                     const QString& osType, QObject* parent)
    : CommonMainViewController(parent)
    , m_host(host)
    , m_nextViewClass(nextViewClass)
    , m_menuViewInfo(osType)
    , m_comuHelper(new ComuServerHelper(this))
    , m_loginLogic(new LoginLogic(this))
{
    // The follow-ups are the screen's own (virtual) operations, called only once the
    // object is whole.
    m_classLogic = new ClassListLogic(
        m_menuViewInfo, m_comuHelper, guard([this] { setMenuInfo(); }), guard([this] { showMenuList(); }), this);
}

CommonClassListController::~CommonClassListController()
{
    for (const auto& loader : m_loaders)
        loader->close();
    stopRefreshTimer();
}

QString CommonClassListController::lessonViewFor(const QStringList& excludedTypes)
{
    const auto startUrl = CommonHelper::urlStartInfo();
    if (CommonHelper::hasUrlStartInfo() && startUrl && startUrl->isMovieView()
        && !excludedTypes.contains(MenuType::MENU_KIND_MOVIE))
        return MOVIE_VIEW;
    return LESSON_VIEW;
}

QString CommonClassListController::selectMenuRenderer(const QVariantMap& item, int rowCount)
{
    if (rowCount == 1)
        return RENDERER_ALL_CORNERS;
    const int index = item.value(QStringLiteral("index")).toInt();
    if (index == 0)
        return RENDERER_TOP_CORNERS;
    if (index == rowCount - 1)
        return RENDERER_BOTTOM_CORNERS;
    return RENDERER_SQUARE;
}

bool CommonClassListController::refreshTimerRunning() const
{
    return m_reloadTimer != 0 && platform::Time::scheduler().isActive(m_reloadTimer);
}

// --- life of the screen ---------------------------------------------------------------

MenuScreenHost* CommonClassListController::screenHost() const
{
    return dynamic_cast<MenuScreenHost*>(&m_host);
}

void CommonClassListController::initialized(QQuickItem* view, const QString& id)
{
    CommonMainViewController::initialized(view, id);
    onClose([this] { removingEvent(); });
    // Only real changes count: the screen is deactivated when the app leaves the front and
    // activated again when it comes back.
    m_appActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool active = state == Qt::ApplicationActive;
        if (active == m_appActive || !alive())
            return;
        m_appActive = active;
        platform::guarded([&] {
            if (active)
                activateEvent();
            else
                deactivateEvent();
        });
    });
}

void CommonClassListController::viewActivated()
{
    activateEvent();
}

void CommonClassListController::creationCompleteHandler()
{
    m_host.makeCurrent();
    m_host.hideScreen();
    m_host.setServiceListVisible(false);
    m_host.showWaitView();

    m_services.clear();
    const auto session = SystemParams::loginInfo();
    if (session) {
        const QVariantMap list = session->ServiceList();
        for (const QString& id : session->ServiceListOrder()) {
            if (list.contains(id))
                m_services.append(list.value(id));
        }
    }
    m_host.setServices(m_services);
    QString wanted = SystemParams::ServiceId();
    if (CommonHelper::hasUrlStartInfo())
        wanted = CommonHelper::urlStartInfo()->serviceId();
    int selected = m_services.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_services.size(); ++i) {
        if (m_services.at(i).toMap().value(QStringLiteral("id")).toString() == wanted) {
            selected = i;
            break;
        }
    }
    m_host.setServiceGroupVisible(m_services.size() > 1);
    if (selected >= 0) {
        m_host.selectService(selected);
        serviceCommitted(m_services.at(selected).toMap());
    } else {
        // No service: nothing will be read, so nothing would ever lift the wait.
        bringIntoSight();
    }
    actionUrlStart();
}

void CommonClassListController::activateEvent()
{
    if (!alive())
        return;
    m_isActive = true;
    reloadMenu();
    if (m_reloadTimer != 0)
        startRefreshTimer(m_timerPeriodMs);
    m_isActiveFlg = true;
}

void CommonClassListController::deactivateEvent()
{
    if (!alive())
        return;
    m_isActive = false;
    if (m_reloadTimer != 0)
        platform::Time::scheduler().cancel(m_reloadTimer);
}

void CommonClassListController::removingEvent()
{
    if (m_removed)
        return;
    for (const auto& loader : m_loaders)
        loader->close();
    m_loaders.clear();
    stopRefreshTimer();
    if (m_callout)
        m_callout->close();
    m_comuHelper->clear();
    if (m_keyPopup)
        m_keyPopup->remove();
    m_keyPopup.reset();
    m_isActive = false;
    m_removed = true;
}

void CommonClassListController::bringIntoSight()
{
    m_host.showScreen();
    m_host.setServiceListVisible(true);
    m_host.hideWaitView();
}

void CommonClassListController::transportFailed()
{
    // The screen answers its own requests' transport failures: it stays, comes into sight
    // with what it shows, takes taps again and tells the user once, and the refresh timer
    // tries again. (The error alert would pop the screen and leave nothing to retry.)
    m_isClickLesson = false;
    bringIntoSight();
    if (!refreshTimerRunning())
        startRefreshTimer(m_reloadTimer != 0 ? m_timerPeriodMs : qint64(Const::DEFAULT_MENU_REFRESH_SEC) * 1000);
    if (m_networkAlertShown)
        return;
    m_networkAlertShown = true;
    QPointer<CommonClassListController> self(this);
    m_host.showAlert(MessageResource::ERROR_NETWORK_OTHER(), MessageResource::ERROR(), [self] {
        if (!self)
            return;
        self->m_networkAlertShown = false;
        self->m_host.hideWaitView();
    });
}

ClassListLogic::FailFunc CommonClassListController::failHandler()
{
    return NetworkHelper::ownFailure(guard([this](int) { transportFailed(); }));
}

// --- load and refresh -----------------------------------------------------------------

void CommonClassListController::reloadMenu(bool isReload)
{
    if (!alive())
        return;
    const QString session = sessionId();
    const QString login = loginId();
    if (session.isEmpty() && login == Const::NO_LOGIN_USER_ID()) {
        reloadMenuOrIdentification(isReload);
    } else if (!session.isEmpty()) {
        // The reply replaces the session when it is a sign-in; either way a full read.
        m_loginLogic->sessionIdLogin(
            session, guard([this] { reloadMenuOrIdentification(); }),
            guard([this](int status) { errorCantLoginBySessionId(status); }), failHandler());
    } else if (!login.isEmpty() && !password().isEmpty()) {
        m_loginLogic->authLogin(login, password(), guard([this] { reloadMenuOrIdentification(); }), failHandler());
    } else {
        reloadMenuOrIdentification(isReload);
    }
}

void CommonClassListController::reloadMenuOrIdentification(bool isReload)
{
    if (!alive())
        return;
    const QString service = SystemParams::ServiceId();
    if (service.isEmpty()) {
        bringIntoSight();
        return;
    }
    const QString mode = SystemParams::LoadMenu();
    if (mode.isEmpty()) {
        m_loaders.push_back(m_classLogic->readMainMenu(service, isReload, failHandler()));
    } else if (mode != LOAD_MENU_BUY) {
        m_loaders.push_back(m_classLogic->readSubMenu(service, mode, isReload, failHandler()));
    } else {
        if (!checkMakeEcUrl(service))
            return;
        if (!sessionId().isEmpty()) {
            m_loaders.push_back(m_classLogic->readBuyLessonMenu(service, loginId(), sessionId(), false, failHandler()));
        } else {
            m_classLogic->readIdentificationID(loginId(), password(), guard([this] { callBackIdentification(); }),
                                               guard([this](int status) { errorIdentification(status); }),
                                               failHandler());
        }
    }
}

void CommonClassListController::callBackIdentification()
{
    if (!alive())
        return;
    m_loaders.push_back(m_classLogic->readBuyLessonMenu(SystemParams::ServiceId(), loginId(),
                                                        SystemParams::IdentificationId(), false, failHandler()));
}

void CommonClassListController::setMenuInfo()
{
    if (!alive())
        return;
    const QSize stage = m_host.stageSize();
    const QString background = m_classLogic->getBackgroundUrl(stage.width(), stage.height());
    if (!background.isEmpty())
        m_host.showBackground(background);
    if (!m_menuViewInfo.LogoLinkedURL().isEmpty() && !m_logoTapAttached) {
        m_logoTapAttached = true;
        m_host.attachBackgroundTap(guard([this] {
            // A later menu without a link leaves the handler on, doing nothing.
            const QString link = m_menuViewInfo.LogoLinkedURL();
            if (!link.isEmpty())
                m_host.showUrlToBrowser(link);
        }));
    }
    const int seconds = m_menuViewInfo.RefreshSec();
    startRefreshTimer(qint64(seconds > 0 ? seconds : Const::DEFAULT_MENU_REFRESH_SEC) * 1000);
    showMenuList();
}

void CommonClassListController::startRefreshTimer(qint64 periodMs)
{
    stopRefreshTimer();
    m_timerPeriodMs = periodMs;
    platform::Scheduler& scheduler = platform::Time::scheduler();
    auto id = std::make_shared<platform::TimerId>(0);
    *id = scheduler.startRepeating(
        periodMs, [this, id] {
            if (!alive())
                return;
            if (SystemParams::ServiceId().isEmpty()) {
                platform::Time::scheduler().cancel(*id);
                return;
            }
            reloadMenu(true);
        },
        0, this);
    m_reloadTimer = *id;
}

void CommonClassListController::stopRefreshTimer()
{
    if (m_reloadTimer != 0)
        platform::Time::scheduler().cancel(m_reloadTimer);
}

void CommonClassListController::showMenuList()
{
    if (!alive())
        return;
    m_host.setMenuRows({});
    m_rows.clear();
    if (SystemParams::ServiceId().isEmpty()) {
        bringIntoSight();
        return;
    }
    m_downloadLogic.getDownloadList();
    const QStringList excluded = exclusionMenuTypes();
    QVariantList rows;
    for (const QVariant& value : m_menuViewInfo.MenuItem()) {
        QVariantMap item = value.toMap();
        if (excluded.contains(item.value(kType).toString()))
            continue;
        if (!m_classLogic->checkMenuInfo(int(rows.size()), item))
            continue;
        rows.append(item);
    }
    m_rows = rows;
    m_host.setMenuRows(rows);
    bringIntoSight();
}

void CommonClassListController::errorCantLoginBySessionId(int)
{
    if (!alive())
        return;
    // The screen was veiled for its first load; it stays, so it must be seen.
    m_host.showScreen();
    m_host.setServiceListVisible(true);
    QPointer<CommonClassListController> self(this);
    m_host.showAlert(MessageResource::MSG_LESSON_CANT_LOGIN_BY_SESSID(), MessageResource::ERROR(), [self] {
        if (self)
            self->m_host.hideWaitView();
    });
}

void CommonClassListController::errorIdentification(int)
{
    if (!alive())
        return;
    QPointer<CommonClassListController> self(this);
    m_host.showAlert(MessageResource::MSG_LESSON_BUY_ID_NOTFOUND(), MessageResource::ERROR(), [self] {
        if (!self)
            return;
        self->m_host.hideWaitView();
        self->m_host.gotoFirstView();
    });
}

void CommonClassListController::errorNotGetEcUrl()
{
    QPointer<CommonClassListController> self(this);
    m_host.showAlert(MessageResource::MSG_LESSON_BUY_NOTFOUND(), MessageResource::ERROR(), [self] {
        if (self)
            self->m_host.hideWaitView();
    });
}

bool CommonClassListController::checkMakeEcUrl(const QString& serviceId)
{
    return !CommonHelper::makeEcUrl(serviceId).isEmpty();
}

// --- the service list -----------------------------------------------------------------

void CommonClassListController::serviceChanged(const QVariantMap& service)
{
    if (service.isEmpty() || !alive())
        return;
    SystemParams::setServiceId(service.value(QStringLiteral("id")).toString());
    SystemParams::setLoadMenu(QStringLiteral(""));
    if (m_isActiveFlg)
        reloadMenu();
}

void CommonClassListController::serviceCommitted(const QVariantMap& service)
{
    if (service.isEmpty() || !alive())
        return;
    closeCallout();
    const QString id = service.value(QStringLiteral("id")).toString();
    SystemParams::setServiceId(id);
    m_host.setScreenButtonVisible(checkMakeEcUrl(id));
    if (m_isActiveFlg)
        reloadMenu();
}

void CommonClassListController::menuRowCommitted(const QVariantMap& item)
{
    // A tap while another is under way is ignored whole: the running one acts on its own
    // row, not on the one tapped later.
    if (item.isEmpty() || !alive() || m_isClickLesson)
        return;
    m_menuInfo = item;
    selectMenu();
}

void CommonClassListController::lstService_changeHandler(int index)
{
    fromView([&] {
        if (index >= 0 && index < m_services.size())
            serviceChanged(m_services.at(index).toMap());
    });
}

void CommonClassListController::lstService_valueCommitHandler(int index)
{
    fromView([&] {
        if (index < 0 || index >= m_services.size())
            return;
        m_host.selectService(index);
        serviceCommitted(m_services.at(index).toMap());
    });
}

void CommonClassListController::lstMenu_valueCommitHandler(int index)
{
    fromView([&] {
        if (index < 0 || index >= m_rows.size())
            return;
        const QVariantMap item = m_rows.at(index).toMap();
        closeCallout();
        menuRowCommitted(item);
    });
}

void CommonClassListController::imgConfig_clickHandler()
{
    fromView([this] {
        if (calloutOpen()) {
            closeCallout();
            return;
        }
        auto* anchor = qobject_cast<QQuickItem*>(control(QStringLiteral("imgConfig")));
        m_callout = MenuCalloutView::open(this, anchor, 300, calloutHeight());
        m_callout->refreshList(calloutEntries());
    });
}

bool CommonClassListController::calloutOpen() const
{
    return m_callout && m_callout->isOpen();
}

void CommonClassListController::closeCallout(const QString& data)
{
    if (m_callout)
        m_callout->close();
    m_callout = nullptr;
    if (!data.isEmpty() && alive())
        configCallout_closeHandler(data);
}

// --- checks and actions ---------------------------------------------------------------

void CommonClassListController::selectMenu()
{
    if (!alive() || m_isClickLesson)
        return;
    m_isClickLesson = true;

    enum class Rule { None, Passed, Failed };
    const auto session = SystemParams::loginInfo();
    const QVariantMap services = session ? session->ServiceList() : QVariantMap();
    const auto entry = services.constFind(SystemParams::ServiceId());
    const bool hasEntry = entry != services.cend();
    const QString auth = m_menuInfo.value(QStringLiteral("#auth")).toString();
    auto listHolds = [&](const QString& listKey, const QString& itemKey) {
        return hasEntry && entry->toMap().value(listKey).toStringList().contains(m_menuInfo.value(itemKey).toString());
    };
    Rule rule = Rule::None;
    if (auth == u"#serviceID" && m_menuInfo.contains(QStringLiteral("#serviceID")))
        rule = hasEntry ? Rule::Passed : Rule::Failed;
    else if (auth == u"#classID" && m_menuInfo.contains(QStringLiteral("#classID")))
        rule = listHolds(QStringLiteral("classId"), QStringLiteral("#classID")) ? Rule::Passed : Rule::Failed;
    else if (auth == u"#groupID" && m_menuInfo.contains(QStringLiteral("#groupID")))
        rule = listHolds(QStringLiteral("groupId"), QStringLiteral("#groupID")) ? Rule::Passed : Rule::Failed;

    switch (rule) {
    case Rule::None:
        checkKeyword(false);
        break;
    case Rule::Passed:
        m_classLogic->sendAutoLogMessage(true, m_menuInfo,
                                         guard([this](const QString& reply) { autoAuthSucceedCallBack(reply); }), {},
                                         failHandler());
        break;
    case Rule::Failed:
        m_classLogic->sendAutoLogMessage(false, m_menuInfo, {},
                                         guard([this](const QString& reply) { authFailedCallBack(reply); }),
                                         failHandler());
        m_host.showErrorAlert(MessageResource::ERROR_AUTH_MENU());
        break;
    }
}

void CommonClassListController::autoAuthSucceedCallBack(const QString& reply)
{
    if (holdsError(reply))
        m_host.gotoFirstView();
    else
        checkKeyword(true);
}

void CommonClassListController::keywordAuthSucceedCallBack(const QString& reply)
{
    if (holdsError(reply))
        m_host.gotoFirstView();
    else
        actionMenu();
}

void CommonClassListController::authFailedCallBack(const QString& reply)
{
    if (holdsError(reply))
        m_host.gotoFirstView();
}

void CommonClassListController::checkKeyword(bool authFlg)
{
    if (!alive())
        return;
    const QString keyword = ClassListLogic::getKeyword(m_menuInfo);
    if (!keyword.isEmpty()) {
        const QVariantMap item = m_menuInfo;
        m_keyPopup = m_host.openKeywordPopup();
        if (!m_keyPopup)
            return;
        m_keyPopup->setKeyword(keyword);
        m_keyPopup->setSuccessFunc(guard([this, item] {
            m_classLogic->sendKeywordLogMessage(
                true, item, guard([this](const QString& reply) { keywordAuthSucceedCallBack(reply); }), {},
                failHandler());
        }));
        m_keyPopup->setCloseFunc(guard([this] {
            m_isClickLesson = false;
            reloadMenu();
        }));
        m_keyPopup->setFailFunc(guard([this, item] {
            m_classLogic->sendKeywordLogMessage(false, item, {},
                                                guard([this](const QString& reply) { authFailedCallBack(reply); }),
                                                failHandler());
        }));
        m_keyPopup->setMsg(m_menuInfo.value(QStringLiteral("#authcomment"), QStringLiteral("")).toString());
        m_keyPopup->centreAndRaise(200);
    } else if (!authFlg) {
        NetworkHelper::chkSession(guard([this] { actionMenu(); }), guard([this] { m_host.gotoFirstView(); }),
                                  failHandler(), this);
    } else {
        actionMenu();
    }
}

void CommonClassListController::pushLesson(const QString& playMode, const QString& classId)
{
    m_host.gotoNextView(m_nextViewClass,
                        QVariantMap{{QStringLiteral("playMode"), playMode}, {QStringLiteral("classID"), classId}},
                        ViewHelper::urlStartTransition(CommonHelper::urlStartInfo()));
    m_isClickDuplicateDenial = true;
}

void CommonClassListController::actionMenu()
{
    if (!alive())
        return;
    const QString type = m_menuInfo.value(kType).toString();
    const QString channel = m_menuInfo.value(QStringLiteral("#channelID")).toString();
    const QString lesson = m_menuInfo.value(QStringLiteral("#sorvantiID")).toString();
    if (type == MenuType::MENU_KIND_LIVE) {
        if (!m_isClickDuplicateDenial)
            pushLesson(MenuType::MENU_KIND_LIVE, channel);
    } else if (type == MenuType::MENU_KIND_OD || type == MenuType::MENU_KIND_MOVIE) {
        if (!m_isClickDuplicateDenial)
            pushLesson(MenuType::MENU_KIND_OD, lesson);
    } else if (type == MenuType::MENU_KIND_KOUSHI) {
        if (!m_isClickDuplicateDenial) {
            if (CommonHelper::osType() == Const::OS_TYPE_IOS)
                checkPermission();
            else
                pushLesson(MenuType::MENU_KIND_KOUSHI, channel);
        }
    } else if (type == MenuType::MENU_KIND_MENU) {
        SystemParams::setLoadMenu(m_menuInfo.value(QStringLiteral("#menuID")).toString());
        reloadMenu();
    } else if (type == MenuType::MENU_KIND_MARKER) {
        SystemParams::setLoadMenu(QStringLiteral(""));
        reloadMenu();
    } else if (type == MenuType::MENU_KIND_HP || type == MenuType::MENU_KIND_BUY) {
        m_host.showUrlToBrowser(m_menuInfo.value(QStringLiteral("#url")).toString());
    } else if (type == MenuType::MENU_KIND_BOUGHT) {
        m_host.showBoughtAlert();
    }
    m_isClickLesson = false;
}

void CommonClassListController::checkPermission()
{
    if (!alive() || m_isClickDuplicateDenial)
        return;
    using platform::PermissionStatus;
    const PermissionStatus camera = PrivateRightHelper::cameraStatus();
    const PermissionStatus microphone = PrivateRightHelper::microphoneStatus();
    if (camera == PermissionStatus::Granted && microphone == PermissionStatus::Granted)
        pushLesson(MenuType::MENU_KIND_KOUSHI, m_menuInfo.value(QStringLiteral("#channelID")).toString());
    else if (camera == PermissionStatus::Undecided)
        PrivateRightHelper::getFrontCamera(guard([this] { checkPermission(); }));
    else if (microphone == PermissionStatus::Undecided)
        PrivateRightHelper::getMicrophone(guard([this] { checkPermission(); }));
}

void CommonClassListController::actionUrlStart()
{
    if (!CommonHelper::hasUrlStartInfo())
        return;
    const std::shared_ptr<UrlStartInfo> startUrl = CommonHelper::urlStartInfo();
    m_host.showWaitView();
    m_host.hideScreen();
    const QStringList excluded = exclusionMenuTypes();
    const QString type = startUrl->type();
    const QString opt = startUrl->opt();
    QVariantMap item;
    if (type == u"menu") {
        item = {{kType, MenuType::MENU_KIND_MENU}, {QStringLiteral("#menuID"), opt}};
    } else if (type == u"od" && !excluded.contains(MenuType::MENU_KIND_OD)) {
        item = {{kType, startUrl->isMovieView() ? MenuType::MENU_KIND_MOVIE : MenuType::MENU_KIND_OD},
                {QStringLiteral("#sorvantiID"), opt}};
    } else if (type == u"live" && !excluded.contains(MenuType::MENU_KIND_LIVE)) {
        item = {{kType, MenuType::MENU_KIND_LIVE}, {QStringLiteral("#channelID"), opt}};
    } else if (type == u"koushi" && !excluded.contains(MenuType::MENU_KIND_KOUSHI)) {
        item = {{kType, MenuType::MENU_KIND_KOUSHI}, {QStringLiteral("#channelID"), opt}};
    }
    if (!item.isEmpty()) {
        SystemParams::setServiceId(startUrl->serviceId());
        for (int i = 0; i < m_services.size(); ++i) {
            if (m_services.at(i).toMap().value(QStringLiteral("id")).toString() == startUrl->serviceId()) {
                m_host.selectService(i);
                break;
            }
        }
        m_menuInfo = item;
        actionMenu();
    }
    startUrl->setEnabled(false);
}
