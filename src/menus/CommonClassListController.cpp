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
#include "platform/text/PercentEncoding.h"
#include "platform/text/ShiftJis.h"
#include "platform/time/Guard.h"
#include "platform/ui/Controls.h"
#include "shell/net/KvfText.h"
#include "shell/text/StringHelper.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>

#include <limits>

const QString CommonClassListController::LESSON_VIEW = QStringLiteral("LessonView");
const QString CommonClassListController::MOVIE_VIEW = QStringLiteral("MovieView");
const QString CommonClassListController::LOAD_MENU_BUY = QStringLiteral("Buy");

namespace {

const QString kType = QStringLiteral("#type");
const QString kContentDownload = QStringLiteral("#contentDownload");
const QString kEnable = QStringLiteral("#enable");
const QString kAlready = QStringLiteral("#already");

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
    endTransfer();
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
    // A download cut short by the removal leaves nothing behind either.
    if (m_downloading) {
        m_isCancel = true;
        clearDownloadInfo();
    }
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
    showLoadAlert(MessageResource::ERROR_NETWORK_OTHER());
}

void CommonClassListController::showLoadAlert(const QString& message, std::function<void()> afterOk)
{
    // While the web application is down every refresh fails the same way: the user is
    // told once, and a failure while that alert is up (of any kind) adds no other.
    if (m_loadAlertShown)
        return;
    m_loadAlertShown = true;
    QPointer<CommonClassListController> self(this);
    m_host.showAlert(message, MessageResource::ERROR(), [self, afterOk = std::move(afterOk)] {
        if (!self)
            return;
        self->m_loadAlertShown = false;
        self->m_host.hideWaitView();
        if (afterOk)
            afterOk();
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
    const QString service = SystemParams::ServiceId();
    QString serviceDownload;
    if (const auto session = SystemParams::loginInfo())
        serviceDownload = session->ServiceList().value(service).toMap().value(QStringLiteral("contentDownload")).toString();
    QVariantList rows;
    for (const QVariant& value : m_menuViewInfo.MenuItem()) {
        QVariantMap item = value.toMap();
        if (excluded.contains(item.value(kType).toString()))
            continue;
        if (!m_classLogic->checkMenuInfo(int(rows.size()), item))
            continue;
        if (isDownlodable() && item.value(kType).toString() == MenuType::MENU_KIND_OD) {
            QString state = item.contains(QStringLiteral("#contentdownloadbtn"))
                ? item.value(QStringLiteral("#contentdownloadbtn")).toString()
                : serviceDownload;
            if (state == kEnable
                && m_downloadLogic.checkDownload(service, item.value(QStringLiteral("#sorvantiID")).toString()))
                state = kAlready;
            item.insert(kContentDownload, state);
        }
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
    showLoadAlert(MessageResource::MSG_LESSON_CANT_LOGIN_BY_SESSID());
}

void CommonClassListController::errorIdentification(int)
{
    if (!alive())
        return;
    // Asked again at every refresh of the buy screen: one alert while it keeps failing.
    QPointer<CommonClassListController> self(this);
    showLoadAlert(MessageResource::MSG_LESSON_BUY_ID_NOTFOUND(), [self] {
        if (self)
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

void CommonClassListController::menuRowCommitted(const QVariantMap& item, qreal x, qreal listWidth)
{
    // A tap while another is under way is ignored whole: the running one acts on its own
    // row, not on the one tapped later.
    if (item.isEmpty() || !alive() || m_isClickLesson)
        return;
    m_menuInfo = item;
    if (isDownlodable())
        checkClickDownload(x, listWidth);
    selectMenu();
}

void CommonClassListController::checkClickDownload(qreal x, qreal listWidth)
{
    m_isClickDownload = false;
    if (isDownlodable() && m_menuInfo.value(kType).toString() == MenuType::MENU_KIND_OD
        && m_menuInfo.value(kContentDownload).toString() == kEnable && x >= 0 && listWidth > 0)
        m_isClickDownload = x >= listWidth - 60;
    m_menuInfo.remove(QStringLiteral("#downloadID"));
    if (m_isClickDownload)
        m_menuInfo.insert(QStringLiteral("#downloadID"), m_menuInfo.value(QStringLiteral("#sorvantiID")));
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

void CommonClassListController::lstMenu_valueCommitHandler(int index, qreal x)
{
    fromView([&] {
        if (index < 0 || index >= m_rows.size())
            return;
        const QVariantMap item = m_rows.at(index).toMap();
        closeCallout();
        QObject* list = control(QStringLiteral("lstMenu"));
        menuRowCommitted(item, x, list ? platform::Controls::get(list, "width").toReal() : -1);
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
    } else if (type == MenuType::MENU_KIND_OD && isDownlodable() && m_isClickDownload) {
        confirmDownload();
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

// --- the lesson download --------------------------------------------------------------

namespace {

// An appended configuration chain ends at a URL already read, and after this many files.
constexpr int kMaxAppendedFiles = 32;

QString progressMessage(const QString& what)
{
    return StringHelper::replaceParamMsg(MessageResource::MSG_PROG_DOWNLOAD(), {what});
}

QString urlSegment(const QString& name)
{
    return QString::fromLatin1(platform::PercentEncoding::encodePathSegment(name));
}

// Runs a write of the download's files; one that fails ends the download as failed
// (its folder goes with it) rather than leaving it half done behind the progress pop-up.
template <typename Write, typename Error>
bool stored(Write write, const Error& error)
{
    try {
        write();
        return true;
    } catch (const std::exception& e) {
        error(QString::fromStdString(e.what()));
        return false;
    }
}

QString refusedName(const QString& name)
{
    return QStringLiteral("refused file name: \"%1\"").arg(name);
}

// The first value of a key (named without its "#") in a "<files>" block.
QString blockValue(const QString& block, const QString& key)
{
    return KvfText::quotedValue(block, key, true);
}

} // namespace

QString CommonClassListController::downloadLessonId() const
{
    return m_menuInfo.value(QStringLiteral("#sorvantiID")).toString();
}

void CommonClassListController::confirmDownload()
{
    QPointer<CommonClassListController> self(this);
    m_host.showConfirm(
        StringHelper::replaceParamMsg(MessageResource::MSG_START_DOWNLOAD_CONF(), {m_menuInfo.value(QStringLiteral("#title"))}),
        MessageResource::DOWNLOAD_CONFIRMATION(),
        [self] {
            if (self && self->alive())
                self->startDownload();
        },
        {});
    reloadMenu();
}

void CommonClassListController::startDownload()
{
    m_appendCount = 1;
    m_isCancel = false;
    m_downloading = true;
    m_WBLibUrl.clear();
    m_appendUrl.clear();
    m_readConfigUrls.clear();
    m_fileList.clear();
    m_host.showProgressView();
    downloadClassInfo();
}

void CommonClassListController::downloadClassInfo()
{
    const QString lesson = downloadLessonId();
    // The lesson id names the lesson's folder: one safe name, or nothing is stored.
    if (!DownloadLogic::isSafeSegment(lesson)) {
        systemErrorFunc(refusedName(lesson));
        return;
    }
    const QString url = CommonHelper::makeSetupServerPath(SystemParams::ServiceId(), lesson, false);
    m_readConfigUrls << url;
    loadUrlRequest(
        url, progressMessage(MessageResource::CLASS_INFORMATION()), lesson + QStringLiteral("/setting.kvf"),
        [this](const QByteArray& body) {
            const QString text = platform::ShiftJis::decode(body);
            m_WBLibUrl = KvfText::quotedValue(text, QStringLiteral("WBLib"), true);
            m_appendUrl = KvfText::quotedValue(text, QStringLiteral("appendConfig"), true);
            downloadAppendInfo();
        },
        [this](const QString& error) { systemErrorFunc(error); }, platform::HttpLimits::text());
}

void CommonClassListController::downloadAppendInfo()
{
    if (m_appendUrl.isEmpty() || m_readConfigUrls.contains(m_appendUrl) || m_appendCount > kMaxAppendedFiles) {
        downloadClassLog();
        return;
    }
    const int number = m_appendCount;
    m_readConfigUrls << m_appendUrl;
    loadUrlRequest(
        m_appendUrl, progressMessage(MessageResource::CLASS_ADDITIONAL_INFORMATION() + QString::number(number)),
        downloadLessonId() + QStringLiteral("/append") + QString::number(number) + QStringLiteral(".kvf"),
        [this](const QByteArray& body) {
            const QString text = platform::ShiftJis::decode(body);
            const QString base = KvfText::quotedValue(text, QStringLiteral("WBLib"), true);
            if (!base.isEmpty())
                m_WBLibUrl = base;
            m_appendUrl = KvfText::quotedValue(text, QStringLiteral("appendConfig"), true);
            ++m_appendCount;
            downloadAppendInfo();
        },
        [this](const QString& error) { systemErrorFunc(error); }, platform::HttpLimits::text());
}

void CommonClassListController::downloadClassLog()
{
    if (m_WBLibUrl.isEmpty()) {
        breakFunc();
        return;
    }
    loadUrlRequest(
        m_WBLibUrl + Const::PATH_LEC_LOG, progressMessage(MessageResource::CLASS_LOG()),
        downloadLessonId() + u'/' + Const::PATH_LEC_LOG, [this](const QByteArray&) { downloadQTSMT(); },
        [this](const QString& error) { systemErrorFunc(error); }, platform::HttpLimits::text());
}

void CommonClassListController::downloadQTSMT()
{
    loadUrlRequest(
        m_WBLibUrl + Const::PATH_LEC_QTSMT, progressMessage(MessageResource::CLASS_STARTING_INFORMATION()),
        downloadLessonId() + u'/' + Const::PATH_LEC_QTSMT, [this](const QByteArray&) { downloadMovieInfo(); },
        [this](const QString& error) { systemErrorFunc(error); }, platform::HttpLimits::text());
}

void CommonClassListController::downloadMovieInfo()
{
    loadUrlRequest(
        m_WBLibUrl + Const::PATH_MOVIES_SETTING, progressMessage(MessageResource::CLASS_MOVIE_INFORMATION()),
        downloadLessonId() + u'/' + Const::PATH_MOVIES_SETTING,
        [this](const QByteArray& body) {
            m_fileList = KvfText::blocks(platform::ShiftJis::decode(body), QStringLiteral("files"), true);
            downloadMovieFiles(0);
        },
        // Without a movie list the lesson has its one video under its own id.
        [this](const QString&) { downloadMovie(); }, platform::HttpLimits::text());
}

void CommonClassListController::downloadMovieFiles(int index)
{
    for (; index < m_fileList.size(); ++index) {
        const QString name = blockValue(m_fileList.at(index), QStringLiteral("name"));
        const QString file = name + QStringLiteral(".flv");
        if (file.contains(QStringLiteral(".swf")))
            continue;
        if (!DownloadLogic::isSafeSegment(name) || !DownloadLogic::isSafeSegment(file)) {
            systemErrorFunc(refusedName(name));
            return;
        }
        m_host.showProgressView();
        const QString message = StringHelper::replaceParamMsg(MessageResource::MSG_PROG_DOWNLOAD_MOV(),
                                                              {index + 1, int(m_fileList.size())});
        const QString path = downloadLessonId() + u'/' + Const::PATH_MOVIES + file;
        streamUrlRequest(
            m_WBLibUrl + Const::PATH_MOVIES + urlSegment(file), message, path,
            [this, index] { downloadMovieFiles(index + 1); },
            // Once more from the content base itself; a second failure ends the download.
            [this, index, file, message, path](const QString&) {
                streamUrlRequest(
                    m_WBLibUrl + urlSegment(file), message, path, [this, index] { downloadMovieFiles(index + 1); },
                    [this](const QString& error) { systemErrorFunc(error); });
            });
        return;
    }
    downloadFileInfo();
}

void CommonClassListController::downloadMovie()
{
    const QString file = downloadLessonId() + QStringLiteral(".flv");
    streamUrlRequest(
        m_WBLibUrl + urlSegment(file), progressMessage(MessageResource::CLASS_MOVIE_INFORMATION()),
        downloadLessonId() + u'/' + Const::PATH_MOVIES + file, [this] { downloadFileInfo(); },
        [this](const QString& error) { systemErrorFunc(error); });
}

void CommonClassListController::downloadFileInfo()
{
    loadUrlRequest(
        m_WBLibUrl + Const::PATH_FILES_SETTING, progressMessage(MessageResource::FILE_INFORMATION()),
        downloadLessonId() + u'/' + Const::PATH_FILES_SETTING,
        [this](const QByteArray& body) {
            m_fileList = KvfText::blocks(platform::ShiftJis::decode(body), QStringLiteral("files"), true);
            downloadFiles(0);
        },
        [this](const QString& error) { systemErrorFunc(error); }, platform::HttpLimits::text());
}

void CommonClassListController::downloadFiles(int index)
{
    for (; index < m_fileList.size(); ++index) {
        const QString file = blockValue(m_fileList.at(index), QStringLiteral("fileName"));
        if (file.contains(QStringLiteral(".swf")))
            continue;
        if (!DownloadLogic::isSafeSegment(file)) {
            systemErrorFunc(refusedName(file));
            return;
        }
        const QString path = downloadLessonId() + u'/' + Const::PATH_FILES + file;
        loadUrlRequest(
            m_WBLibUrl + Const::PATH_FILES + urlSegment(file),
            StringHelper::replaceParamMsg(MessageResource::MSG_PROG_DOWNLOAD_IMG(), {index + 1, int(m_fileList.size())}),
            QString(),
            [this, index, file, path](const QByteArray& body) {
                const QImage picture = QImage::fromData(body);
                if (picture.isNull()) {
                    systemErrorFunc(QStringLiteral("not a picture: \"%1\"").arg(file));
                    return;
                }
                if (stored([&] { m_downloadLogic.saveImageData(path, picture); },
                           [this](const QString& problem) { systemErrorFunc(problem); }))
                    downloadFiles(index + 1);
            },
            [this](const QString& error) { systemErrorFunc(error); }, platform::HttpLimits::picture());
        return;
    }
    downloadFinish();
}

void CommonClassListController::downloadFinish()
{
    m_downloading = false;
    endTransfer();
    // The list as it is now: another screen may have stored a lesson since this one read it.
    m_downloadLogic.getDownloadList();
    m_downloadLogic.saveDownloadList(SystemParams::ServiceId(), m_menuInfo);
    m_host.hideProgressView();
    m_host.showAlert(MessageResource::MSG_COMP_DOWNLOAD(), QString(), {});
    m_classLogic->sendDownloadLogMessage(true, downloadLessonId());
    reloadMenu();
}

void CommonClassListController::cancelFunc()
{
    if (!m_downloading)
        return;
    m_isCancel = true;
    clearDownloadInfo();
    m_classLogic->sendDownloadLogMessage(false, downloadLessonId());
    m_host.showAlert(MessageResource::MSG_CANCEL_DOWNLOAD(), QString(), {});
}

void CommonClassListController::breakFunc()
{
    clearDownloadInfo();
    m_classLogic->sendDownloadLogMessage(false, downloadLessonId());
    m_host.showAlert(MessageResource::MSG_BREAK_DOWNLOAD(), QString(), {});
}

void CommonClassListController::systemErrorFunc(const QString& error)
{
    clearDownloadInfo();
    m_classLogic->sendDownloadLogMessage(false, downloadLessonId());
    m_host.showAlert(MessageResource::MSG_ERROR_DOWNLOAD() + u'\n' + error, QString(), {});
}

void CommonClassListController::clearDownloadInfo()
{
    m_downloading = false;
    endTransfer();
    m_host.setProgressCancel({});
    m_host.hideProgressView();
    m_downloadLogic.deleteDirectory(downloadLessonId());
}

void CommonClassListController::endTransfer()
{
    m_transfer.reset();
    if (m_streamFile) {
        m_streamFile->close();
        m_streamFile.reset();
    }
}

void CommonClassListController::downloadProgress(qint64 received, qint64 total)
{
    // The bar counts in kibibytes once a file is too large for its 32-bit figures.
    while (total > std::numeric_limits<int>::max()) {
        total >>= 10;
        received >>= 10;
    }
    m_host.setProgressValues(total > 0 ? int(total) : 0, int(qMin<qint64>(received, std::numeric_limits<int>::max())));
}

void CommonClassListController::loadUrlRequest(const QString& url, const QString& message,
                                               const QString& storagePath, BytesFunc complete, ErrorFunc error,
                                               const platform::HttpLimits& limits)
{
    transfer(url, message, storagePath, false, std::move(complete), std::move(error), limits);
}

void CommonClassListController::streamUrlRequest(const QString& url, const QString& message,
                                                 const QString& storagePath, std::function<void()> complete,
                                                 ErrorFunc error)
{
    transfer(
        url, message, storagePath, true, [complete = std::move(complete)](const QByteArray&) { complete(); },
        std::move(error), platform::HttpLimits::download());
}

void CommonClassListController::transfer(const QString& url, const QString& message, const QString& storagePath,
                                         bool streamed, BytesFunc complete, ErrorFunc error,
                                         const platform::HttpLimits& limits)
{
    if (!alive() || m_isCancel || !m_downloading)
        return;
    endTransfer();
    m_host.setProgressValues(0, 0);
    m_host.setProgressMessage(message);
    m_host.setProgressCancel(guard([this] { cancelFunc(); }));
    if (streamed) {
        // A new file each time: the second try of a video must not follow the bytes of
        // the first.
        QString path;
        if (!stored([&] { path = m_downloadLogic.getFile(storagePath); }, error))
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        m_streamFile = std::make_unique<QFile>(path);
        if (!m_streamFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const QString problem = m_streamFile->errorString();
            m_streamFile.reset();
            error(problem);
            return;
        }
    }
    // Every callback asks first whether the download still runs: a cancel or the
    // screen's removal ends it at once.
    const auto running = [this] { return alive() && !m_isCancel && m_downloading; };
    platform::HttpCallbacks callbacks;
    callbacks.head = [this, running, error](const platform::HttpHead& head) {
        if (!running() || head.status < 400)
            return;
        endTransfer();
        error(QStringLiteral("HTTP status %1").arg(head.status));
    };
    callbacks.progress = [this, running](qint64 received, qint64 total) {
        if (running())
            downloadProgress(received, total);
    };
    if (streamed) {
        callbacks.chunk = [this, running, error](const QByteArray& piece) {
            if (!running() || !m_streamFile)
                return;
            if (m_streamFile->write(piece) != piece.size()) {
                const QString problem = m_streamFile->errorString();
                endTransfer();
                error(problem);
            }
        };
    }
    callbacks.body = [this, running, storagePath, streamed, complete, error](const QByteArray& body) {
        if (!running())
            return;
        m_transfer.release()->deleteLater();
        if (streamed) {
            const bool flushed = m_streamFile && m_streamFile->flush();
            const QString problem = m_streamFile ? m_streamFile->errorString() : QString();
            endTransfer();
            if (!flushed) {
                error(problem);
                return;
            }
        } else if (!storagePath.isEmpty() && !stored([&] { m_downloadLogic.saveData(storagePath, body); }, error)) {
            return;
        }
        complete(body);
    };
    callbacks.failure = [this, running, error](const platform::HttpFailure& failure) {
        if (!running())
            return;
        m_transfer.release()->deleteLater();
        endTransfer();
        error(failure.message.isEmpty() ? QStringLiteral("transfer error %1").arg(failure.code) : failure.message);
    };
    m_transfer = platform::HttpClient::get(QUrl(url), std::move(callbacks), limits);
}
