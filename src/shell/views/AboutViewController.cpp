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
    fitMainToLine();
    if (QObject* title = control(QStringLiteral("lblTitle")))
        title->setProperty("width", view()->width() - 20);
    if (QObject* version = control(QStringLiteral("lblVersion")))
        version->setProperty("text", version->property("text").toString() + CommonHelper::getAppVersion());
}

void AboutViewController::btnClose_clickHandler()
{
    closePopUp();
}
