#include "shell/views/AboutViewController.h"

#include "shell/core/CommonHelper.h"

AboutViewController::AboutViewController(QObject* parent)
    : CommonSubViewController(parent)
{
}

void AboutViewController::initialized(QQuickItem* view, const QString& id)
{
    CommonSubViewController::initialized(view, id);
    onCreationComplete([this] { creationCompleteHandler(); });
}

void AboutViewController::creationCompleteHandler()
{
    if (QObject* version = control(QStringLiteral("lblVersion")))
        platform::Controls::set(version, "text",
                                platform::Controls::get(version, "text").toString() + CommonHelper::getAppVersion());
}

void AboutViewController::btnClose_clickHandler()
{
    fromView([this] {
        closePopUp();
    });
}
