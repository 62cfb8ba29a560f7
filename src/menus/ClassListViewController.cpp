#include "menus/ClassListViewController.h"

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

ClassListViewController::ClassListViewController(IClassListHost& host, QObject* parent)
    : CommonClassListController(host, lessonViewFor({MenuType::MENU_KIND_KOUSHI}), Const::OS_TYPE_ANDROID, parent)
{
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

void ClassListViewController::closeCallout(const QString& data)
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

QStringList BuyLessonListViewController::exclusionMenuTypes() const
{
    return {MenuType::MENU_KIND_KOUSHI};
}

void BuyLessonListViewController::serviceCommitted(const QVariantMap& service)
{
    if (service.isEmpty() || isRemoved())
        return;
    SystemParams::setLoadMenu(LOAD_MENU_BUY);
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

void BuyLessonListViewController::closeCallout(const QString& data)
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
