#include "menus/ClassListViewController.h"

#include "menus/MenuScreenHost.h"
#include "platform/ui/AppWindow.h"
#include "shell/views/ViewHelper.h"

#include "shell/login/MenuScreens.h"
#include "shell/core/MenuType.h"
#include "shell/text/MessageResource.h"
#include "shell/core/SystemParams.h"

namespace {

QVariantMap entry(const QString& data, const QString& label)
{
    return {{QStringLiteral("data"), data}, {QStringLiteral("label"), label}};
}

} // namespace

ClassListViewController::ClassListViewController(IClassListHost& host, ILivePreviewHost* preview, QObject* parent)
    : CommonClassListController(host, lessonViewFor({MenuType::MENU_KIND_KOUSHI}), Const::OS_TYPE_ANDROID, parent)
{
    if (preview)
        m_preview = std::make_unique<LivePreview>(*preview);
}

ClassListViewController::~ClassListViewController()
{
    if (m_preview)
        m_preview->remove();
}

void ClassListViewController::registerViews()
{
    ViewHelper::registerView(MenuScreens::ClassListView,
                             QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Menus/ClassListView.qml")),
                             [] { return makeMenuScreenController<ClassListViewController>(); });
    ViewHelper::registerView(MenuScreens::BuyLessonListView,
                             QUrl(QStringLiteral("qrc:/qt/qml/Sorvanti/Menus/BuyLessonListView.qml")),
                             [] { return makeMenuScreenController<BuyLessonListViewController>(); });
}

void ClassListViewController::creationCompleteHandler()
{
    CommonClassListController::creationCompleteHandler();
    // The stage set-up: the screen has the stage's size; the mask is fixed by the preview
    // rectangle.
    if (QQuickItem* screen = view())
        screen->setSize(QSizeF(1280, 700));
}

void ClassListViewController::deactivateEvent()
{
    CommonClassListController::deactivateEvent();
    if (m_preview && !isRemoved())
        m_preview->deactivate();
}

void ClassListViewController::removingEvent()
{
    const bool first = !isRemoved();
    CommonClassListController::removingEvent();
    if (m_preview && first)
        m_preview->remove();
}

void ClassListViewController::setMenuInfo()
{
    if (isRemoved())
        return;
    CommonClassListController::setMenuInfo();
    if (m_preview)
        m_preview->configure(menuViewInfo(), isActive() && view() && view()->isVisible());
}

void ClassListViewController::stageVideoState(bool available)
{
    if (m_preview && !isRemoved())
        m_preview->videoPlaneState(available);
}

int ClassListViewController::calloutHeight() const
{
    // The callout's header and 60 pixels per entry.
    return 42 + 60 * int(configCalloutEntries().size());
}

QStringList ClassListViewController::exclusionMenuTypes() const
{
    return {MenuType::MENU_KIND_KOUSHI};
}

void ClassListViewController::buyLesson_clickHandler()
{
    if (!checkMakeEcUrl(SystemParams::ServiceId())) {
        errorNotGetEcUrl();
        return;
    }
    host().gotoNextView(MenuScreens::BuyLessonListView, {}, std::nullopt);
}

QVariantList ClassListViewController::configCalloutEntries()
{
    return {entry(QStringLiteral("logout"), MessageResource::LOGOUT()),
            entry(QStringLiteral("loginSetting"), MessageResource::LOGIN_SETTING()),
            entry(QStringLiteral("about"), MessageResource::ABOUT_THIS_APPLICATION())};
}

void ClassListViewController::configCallout_closeHandler(const QString& data)
{
    if (data == u"logout")
        host().gotoFirstView();
    else if (data == u"loginSetting")
        host().showLoginSettingDialog();
    else if (data == u"about")
        host().showAboutDialog();
}

void ClassListViewController::errorFunc()
{
    host().gotoPrevView();
}

BuyLessonListViewController::BuyLessonListViewController(IClassListHost& host, QObject* parent)
    : CommonClassListController(host, LESSON_VIEW, Const::OS_TYPE_ANDROID, parent)
{
}

BuyLessonListViewController::~BuyLessonListViewController()
{
    if (m_backKeyWatch != 0 && ViewHelper::window())
        ViewHelper::window()->unwatchBackKey(m_backKeyWatch);
}

void BuyLessonListViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonClassListController::initialized(view, id);
    if (platform::AppWindow* window = ViewHelper::window()) {
        m_backKeyWatch = window->watchBackKey(this, [this](platform::AppWindow::BackKeyEvent& event) {
            // Taken already, by an open gear callout.
            if (isRemoved() || event.prevented)
                return;
            event.preventDefault();
            backKeyHandler();
        });
    }
}

QStringList BuyLessonListViewController::exclusionMenuTypes() const
{
    return {MenuType::MENU_KIND_KOUSHI};
}

void BuyLessonListViewController::serviceCommitted(const QVariantMap& service)
{
    if (service.isEmpty() || isRemoved())
        return;
    SystemParams::setLoadMenu(LOAD_MENU_BUY);
    closeCallout();
    const QString id = service.value(QStringLiteral("id")).toString();
    SystemParams::setServiceId(id);
    if (!checkMakeEcUrl(id)) {
        host().setScreenButtonVisible(false);
        errorNotGetEcUrl();
        host().setMenuRows({});
        return;
    }
    host().setScreenButtonVisible(true);
    if (isActiveFlg())
        reloadMenu();
}

void BuyLessonListViewController::classList_clickHandler()
{
    SystemParams::setLoadMenu(QStringLiteral(""));
    host().gotoPrevView();
}

void BuyLessonListViewController::backKeyHandler()
{
    classList_clickHandler();
}

QVariantList BuyLessonListViewController::configCalloutEntries()
{
    return {entry(QStringLiteral("logout"), MessageResource::LOGOUT()),
            entry(QStringLiteral("about"), MessageResource::ABOUT_THIS_APPLICATION())};
}

void BuyLessonListViewController::configCallout_closeHandler(const QString& data)
{
    if (data == u"logout")
        host().gotoFirstView();
    else if (data == u"about")
        host().showAboutDialog();
}

void BuyLessonListViewController::errorFunc()
{
    classList_clickHandler();
}
